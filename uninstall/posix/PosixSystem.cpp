// POSIX mapping of the uninstall program's system services.
#include "PosixSystem.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../WindowsCommandLine.h"

extern char** environ;

namespace
{

constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;

std::string WithSlashes(std::string path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// Reads at most `limit` bytes of a regular file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::vector<char> bytes(limit);
    std::size_t used = 0;
    while (ok && used < limit)
    {
        const ssize_t got = read(fd, bytes.data() + used, limit - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    if (ok)
        content.assign(bytes.data(), used);
    return ok;
}

// A folder listing that reports "." and ".." first whatever order readdir()
// uses, as the uninstall logic relies on that convention.
class PosixFolderListing : public UninstallFolderListing
{
public:
    explicit PosixFolderListing(DIR* folder)
        : m_folder(folder)
    {
    }

    ~PosixFolderListing() override
    {
        closedir(m_folder);
    }

    PosixFolderListing(const PosixFolderListing&) = delete;
    PosixFolderListing& operator=(const PosixFolderListing&) = delete;

    bool Next(UninstallFolderEntry& entry) override
    {
        if (m_dotsReported < 2)
        {
            entry.name = m_dotsReported == 0 ? "." : "..";
            entry.attributes = kUninstallAttributeDirectory;
            ++m_dotsReported;
            return true;
        }
        for (;;)
        {
            const dirent* found = readdir(m_folder);
            if (!found)
                return false;
            if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
                continue;
            entry.name = found->d_name;
            entry.attributes = Attributes(found->d_name);
            return true;
        }
    }

private:
    std::uint32_t Attributes(const char* name) const
    {
        struct stat info{};
        if (fstatat(dirfd(m_folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return kAttributeArchive;
        if (S_ISDIR(info.st_mode))
            return kUninstallAttributeDirectory;
        if (!S_ISLNK(info.st_mode))
            return kAttributeArchive;
        struct stat target{};
        const bool toFolder = fstatat(dirfd(m_folder), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        return kAttributeReparsePoint | (toFolder ? kUninstallAttributeDirectory : 0);
    }

    DIR* m_folder;
    int m_dotsReported = 0;
};

}  // namespace

PosixSystem::PosixSystem(const char* registryRoot, const char* driveC, int inputFd, int outputFd)
    : m_registryRoot(registryRoot)
    , m_driveC(driveC)
    , m_dialog(inputFd, outputFd)
{
}

char PosixSystem::PathSeparator() const
{
    return '/';
}

int PosixSystem::RunDialog()
{
    return m_dialog.DoModal();
}

bool PosixSystem::ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                                   std::uint32_t* size)
{
    const std::string path =
        m_registryRoot + "/HKEY_LOCAL_MACHINE/" + WithSlashes(keyPath) + "/" + valueName;
    // One byte more than fits tells a value that is too long.
    std::string text;
    if (!ReadSmallFile(path, static_cast<std::size_t>(*size) + 1, text))
        return false;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.size() + 1 > *size)
        return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *size = static_cast<std::uint32_t>(text.size() + 1);
    return true;
}

std::unique_ptr<UninstallFolderListing> PosixSystem::ListFolder(const char* pattern)
{
    std::string folder = pattern;
    if (folder.size() < 2 || folder.compare(folder.size() - 2, 2, "/*") != 0)
        return nullptr;
    folder.resize(folder.size() - 1);
    DIR* opened = opendir(folder.c_str());
    if (!opened)
        return nullptr;
    return std::make_unique<PosixFolderListing>(opened);
}

bool PosixSystem::DeleteFileAt(const char* path)
{
    struct stat info{};
    if (lstat(path, &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(path) == 0;
}

bool PosixSystem::RemoveFolder(const char* path)
{
    return rmdir(path) == 0;
}

bool PosixSystem::StartProgram(const char* commandLine, int /*showState*/)
{
    const std::vector<std::string> words = SplitWindowsCommandLine(commandLine);
    if (words.empty())
        return false;
    const std::string program = ProgramPathOnDriveC(words[0]);
    if (program.empty())
        return false;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < words.size(); ++i)
        argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

std::string PosixSystem::ProgramPathOnDriveC(const std::string& windowsPath) const
{
    if (windowsPath.size() < 4 || (windowsPath[0] != 'C' && windowsPath[0] != 'c') ||
        windowsPath.compare(1, 2, ":\\") != 0)
        return std::string();
    return m_driveC + "/" + WithSlashes(windowsPath.substr(3));
}
