// The uninstall program's application object: it asks the user, finds the
// installation folder through the product's uninstall registry entry, deletes
// the saved images and data files there and starts the installer's own
// uninstaller. Everything it does to the system goes through UninstallSystem.
//
// When the installation folder cannot be determined (the registry value is
// missing, is not a text, does not fit the 200-byte buffer, or has 14
// characters or fewer) nothing is deleted and only the uninstaller is
// started: removing the product is still what the user asked for.
#pragma once

#include <cstddef>
#include <string>

#include "UninstallSystem.h"

// Local-machine registry key and value that hold the full path of this
// program, as the installer wrote it.
constexpr const char* kUninstallRegistryKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tin Garden";
constexpr const char* kUninstallRegistryValue = "UninstallString";
constexpr std::size_t kUninstallStringBufferSize = 200;

// A separator and the program's file name "Uninstall.EXE": what is dropped
// from the uninstall string to leave the installation folder.
constexpr std::size_t kUninstallProgramNameLength = 14;

// The installer's uninstaller with the product's uninstall log. The blanks at
// both ends and the one inside the quotes belong to it.
constexpr const char* kUninstallerCommandLine =
    " C:\\WINDOWS\\IsUninst.exe -f\"C:\\Windows\\TinGarden.isu \" ";

// Dialog result of the YES button, and the show state for the uninstaller
// (shown in its current size and position).
constexpr int kUninstallDialogYes = 1;
constexpr int kUninstallShowState = 5;

class UninstallApp
{
public:
    explicit UninstallApp(UninstallSystem& system);

    // The start-up operation: dialog, then on YES the deletions and the start
    // of the uninstaller. Returns false, as the program ends after it.
    bool InitInstance();

    // Deletes every file in `folder` and, at any depth, in its sub-folders
    // whose attribute word is exactly the directory attribute and whose names
    // are longer than two characters. Folders stay; failures are ignored; a
    // folder that cannot be listed is left at once.
    void DeleteFolderContents(const char* folder);

    // The installation folder named by `size` bytes of a registry value, or
    // an empty string when it cannot be determined.
    static std::string InstallFolderFromUninstallString(const char* value, std::size_t size);

private:
    std::string ReadInstallFolder();
    void DeleteSavedImagesAndData(const std::string& installFolder);
    std::string Join(const std::string& folder, const char* name) const;

    UninstallSystem& system_;
};
