// The uninstall program's start-up sequence and folder clean-up.
#include "UninstallApp.h"

#include <cstring>

UninstallApp::UninstallApp(UninstallSystem& system) : system_(system)
{
}

bool UninstallApp::InitInstance()
{
    if (system_.RunDialog() != kUninstallDialogYes)
        return false;

    const std::string installFolder = ReadInstallFolder();
    if (!installFolder.empty())
        DeleteSavedImagesAndData(installFolder);

    // The uninstaller removes the product even when nothing of ours could be
    // deleted; whether it started is not examined.
    system_.StartProgram(kUninstallerCommandLine, kUninstallShowState);
    return false;
}

void UninstallApp::DeleteFolderContents(const char* folder)
{
    const std::string folderPath = folder;
    const std::string pattern = Join(folderPath, "*");
    std::unique_ptr<UninstallFolderListing> listing = system_.ListFolder(pattern.c_str());
    if (!listing)
        return;

    // The platform lists the folder's own "." and ".." first.
    UninstallFolderEntry entry;
    for (int skipped = 0; skipped < 2; ++skipped)
    {
        if (!listing->Next(entry))
            return;
    }

    while (listing->Next(entry))
    {
        const std::string path = Join(folderPath, entry.name.c_str());
        if (entry.attributes == kUninstallAttributeDirectory && entry.name.size() > 2)
            DeleteFolderContents(path.c_str());
        // Fails for every folder, so emptied sub-folders stay in place.
        system_.DeleteFileAt(path.c_str());
    }
}

std::string UninstallApp::InstallFolderFromUninstallString(const char* value, std::size_t size)
{
    const void* terminator = std::memchr(value, '\0', size);
    const std::size_t length =
        terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - value) : size;
    // A text that fills the whole buffer has no room for its terminator.
    if (length == size && size >= kUninstallStringBufferSize)
        return std::string();
    if (length <= kUninstallProgramNameLength)
        return std::string();
    return std::string(value, length - kUninstallProgramNameLength);
}

std::string UninstallApp::ReadInstallFolder()
{
    char buffer[kUninstallStringBufferSize];
    std::uint32_t size = sizeof(buffer);
    if (!system_.ReadRegistryText(kUninstallRegistryKey, kUninstallRegistryValue, buffer, &size))
        return std::string();
    if (size > sizeof(buffer))
        return std::string();
    return InstallFolderFromUninstallString(buffer, size);
}

void UninstallApp::DeleteSavedImagesAndData(const std::string& installFolder)
{
    const std::string imagesFolder = Join(installFolder, "Images");
    const std::string dataFolder = Join(installFolder, "Data");

    system_.DeleteFileAt(Join(imagesFolder, "direct.dat").c_str());
    system_.DeleteFileAt(Join(installFolder, "ScribbleBox.log").c_str());

    DeleteFolderContents(imagesFolder.c_str());
    DeleteFolderContents(dataFolder.c_str());

    // Emptied just above; the only folder the program removes.
    system_.RemoveFolder(Join(imagesFolder, "4q-trwk").c_str());
}

std::string UninstallApp::Join(const std::string& folder, const char* name) const
{
    std::string path = folder;
    path += system_.PathSeparator();
    path += name;
    return path;
}
