// The uninstall program's system on Windows: the registry, file and process
// services of Win32 and the confirmation dialog.
//
// The registry value is looked up in the 32-bit view of the local-machine
// key first, where the product's 32-bit installer writes it, and then in the
// program's own view, so that a 64-bit build finds it either way.
#pragma once

#include <windows.h>

#include "../UninstallSystem.h"

class Win32System : public UninstallSystem
{
public:
    explicit Win32System(HINSTANCE instance);

    char PathSeparator() const override;
    int RunDialog() override;
    bool ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                          std::uint32_t* size) override;
    std::unique_ptr<UninstallFolderListing> ListFolder(const char* pattern) override;
    bool DeleteFileAt(const char* path) override;
    bool RemoveFolder(const char* path) override;
    bool StartProgram(const char* commandLine, int showState) override;

private:
    HINSTANCE instance_;
};
