// POSIX mapping of the uninstall program's system services.
#include "PosixSystem.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    explicit PosixFolderListing(DIR* folder) : folder_(folder) {}

    ~PosixFolderListing() override { closedir(folder_); }

    PosixFolderListing(const PosixFolderListing&) = delete;
    PosixFolderListing& operator=(const PosixFolderListing&) = delete;

    bool Next(UninstallFolderEntry& entry) override
    {
        if (dotsReported_ < 2)
        {
            entry.name = dotsReported_ == 0 ? "." : "..";
            entry.attributes = kUninstallAttributeDirectory;
            ++dotsReported_;
            return true;
        }
        for (;;)
        {
            const dirent* found = readdir(folder_);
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
        if (fstatat(dirfd(folder_), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return kAttributeArchive;
        if (S_ISDIR(info.st_mode))
            return kUninstallAttributeDirectory;
        if (!S_ISLNK(info.st_mode))
            return kAttributeArchive;
        struct stat target{};
        const bool toFolder = fstatat(dirfd(folder_), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        return kAttributeReparsePoint | (toFolder ? kUninstallAttributeDirectory : 0);
    }

    DIR* folder_;
    int dotsReported_ = 0;
};

// A program that can be started: an executable regular file. Checked before
// starting it, because where programs run under an emulator the start itself
// succeeds and only the started child learns that the program is missing.
bool IsRunnableFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts argv[0] without waiting for it, as Windows does, and leaves no child
// of this process behind: an intermediate child starts the program and ends
// at once, so that this process collects it and the program belongs to the
// system from then on. A failed exec sends its errno back through a pipe that
// a successful one closes. Only async-signal-safe calls follow the fork.
bool StartDetached(const std::vector<char*>& argv)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle == 0)
    {
        close(report[0]);
        const pid_t program = fork();
        if (program == 0)
        {
            execv(argv[0], argv.data());
            const int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        if (program < 0)
        {
            const int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    bool started = middle > 0;
    if (started)
    {
        int error = 0;
        ssize_t got;
        do
            got = read(report[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        started = got == 0;
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    close(report[0]);
    return started;
}

}  // namespace

PosixSystem::PosixSystem(const char* registryRoot, const char* driveC, int inputFd, int outputFd)
    : registryRoot_(registryRoot), driveC_(driveC), dialog_(inputFd, outputFd)
{
}

char PosixSystem::PathSeparator() const
{
    return '/';
}

int PosixSystem::RunDialog()
{
    return dialog_.DoModal();
}

bool PosixSystem::ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                                   std::uint32_t* size)
{
    const std::string path = registryRoot_ + "/HKEY_LOCAL_MACHINE/" + WithSlashes(keyPath) + "/" + valueName;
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
    if (program.empty() || !IsRunnableFile(program))
        return false;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < words.size(); ++i)
        argv.push_back(const_cast<char*>(words[i].c_str()));
    argv.push_back(nullptr);
    return StartDetached(argv);
}

std::string PosixSystem::ProgramPathOnDriveC(const std::string& windowsPath) const
{
    if (windowsPath.size() < 4 || (windowsPath[0] != 'C' && windowsPath[0] != 'c') ||
        windowsPath.compare(1, 2, ":\\") != 0)
        return std::string();
    return driveC_ + "/" + WithSlashes(windowsPath.substr(3));
}
