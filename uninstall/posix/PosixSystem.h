// The uninstall program's system on POSIX machines, so that it can be tried
// on a development machine. Win32 services are mapped as follows:
// - The local-machine registry is a folder tree: the value `V` of key `K` is
//   the file <registry root>/HKEY_LOCAL_MACHINE/<K with "\" as "/">/V, whose
//   bytes (less one trailing newline) are the text.
// - Drive C: is a folder. A command line is split into words by the Win32
//   rules; its first word must be a path on drive C:, which names the program
//   <drive C>/<rest of the path with "\" as "/">. The program is spawned
//   directly with the remaining words as its arguments, never through a
//   shell, and is not waited for. StartProgram fails, starting nothing, when
//   that file is not an executable regular file or cannot be run. The
//   program is started through a short-lived intermediate child that this
//   process collects, so no zombie is left behind and the program runs on
//   after the uninstall program ends. The show state has no meaning here.
// - Listings report "." and ".." first, then the other entries in the order
//   of readdir(). Attribute words: 0x10 for a folder, 0x400 for a symbolic
//   link (with 0x10 added when it points to a folder, so links are never
//   followed) and 0x20 for anything else.
// - Paths are joined with "/"; deleting a file never deletes a folder.
#pragma once

#include <string>

#include "../UninstallSystem.h"
#include "TerminalDialog.h"

class PosixSystem : public UninstallSystem
{
public:
    // The dialog reads keys from `inputFd` and writes to `outputFd`.
    PosixSystem(const char* registryRoot, const char* driveC, int inputFd, int outputFd);

    char PathSeparator() const override;
    int RunDialog() override;
    bool ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                          std::uint32_t* size) override;
    std::unique_ptr<UninstallFolderListing> ListFolder(const char* pattern) override;
    bool DeleteFileAt(const char* path) override;
    bool RemoveFolder(const char* path) override;
    bool StartProgram(const char* commandLine, int showState) override;

    // The file that stands for a program path on drive C: ("C:\A\b.exe"), or
    // an empty string for a path elsewhere.
    std::string ProgramPathOnDriveC(const std::string& windowsPath) const;

private:
    std::string registryRoot_;
    std::string driveC_;
    TerminalDialog dialog_;
};
