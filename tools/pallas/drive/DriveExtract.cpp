// Writing extracted entries beneath the target folder (DriveExtract.h).
#include "drive/DriveExtract.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Tool.h"

namespace pallas {

namespace {

// Writes entries beneath one target folder, creating the folders their names call for and never
// following a symbolic link below that folder. FolderOf walks a name's folders one by one from the
// root descriptor and caches each open descriptor, so Check and Write address files relative to a
// folder already verified. Check creates nothing, so a caller can run it over all names before the
// first Write. Write fills a temporary file in the final folder and renames it into place once all
// bytes are written.
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const size_t kMaxOpenFolders = 256;

[[noreturn]] void RefuseLink(const std::string& name, const std::string& step)
{
    throw ToolError(Format("refusing to extract '%s': '%s' in the target folder is a symbolic link, "
                           "which extraction does not follow",
                           name.c_str(), step.c_str()));
}

// Opens the folder `part` inside `parent`, making it when `make`: -1 when it
// is missing and not to be made. Refuses links and files.
int OpenFolder(int parent, const std::string& part, const std::string& name, const std::string& step,
               bool make)
{
    // The first pass may find the folder missing and make it; the second opens it with the same
    // flags, so whatever now stands there is still checked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = openat(parent, part.c_str(), kFolderFlags);
        if (fd >= 0)
            return fd;
        // Saved because the fstatat below may overwrite errno.
        const int error = errno;
        struct stat info;
        if (fstatat(parent, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode))
                RefuseLink(name, step);
            throw ToolError(Format("cannot extract '%s': '%s' is not a folder", name.c_str(), step.c_str()));
        }
        if (error != ENOENT)
            throw ToolError(Format("cannot open folder %s: %s", step.c_str(), std::strerror(error)));
        if (!make)
            return -1;
        // EEXIST means another process made something here in the meantime; the next pass finds
        // out what.
        if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST)
            throw ToolError(Format("cannot make folder %s: %s", step.c_str(), std::strerror(errno)));
    }
    throw ToolError(Format("cannot open folder %s", step.c_str()));
}

std::string Leaf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

ExtractTarget::ExtractTarget(const std::string& folder) : folder_(folder)
{
    // The target itself is the user's choice: a link there is followed.
    root_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0 && errno == ENOENT) {
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw ToolError(Format("cannot make folder %s: %s", folder.c_str(), std::strerror(errno)));
        root_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (root_ < 0)
        throw ToolError(Format("cannot open folder %s: %s", folder.c_str(), std::strerror(errno)));
}

ExtractTarget::~ExtractTarget()
{
    for (const auto& folder : folders_)
        close(folder.second);
    if (root_ >= 0)
        close(root_);
}

std::string ExtractTarget::Shown(const std::string& name) const
{
    return folder_ + "/" + name;
}

// Returns a descriptor that stays owned by this object, so callers must not close it; a later call
// may close it when the cache is emptied. Returns -1 only when `make` is false and a folder is
// missing.
int ExtractTarget::FolderOf(const std::string& name, bool make)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return root_;
    const std::string path = name.substr(0, slash);
    const auto cached = folders_.find(path);
    if (cached != folders_.end())
        return cached->second;
    // Folders opened before are reused, up to a bound that keeps far below
    // the limit of open files.
    if (folders_.size() >= kMaxOpenFolders) {
        // Done before the walk starts, so no descriptor the walk relies on is closed under it.
        for (const auto& folder : folders_)
            close(folder.second);
        folders_.clear();
    }
    // Step by step from the target.
    int parent = root_;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        // The cache key is the whole path from the target, not the single part. For "a/b/c.txt",
        // path is "a/b": the first turn opens "a" under the root, the second opens "b" under that
        // and stores it as "a/b".
        const std::string step = path.substr(0, end);
        const auto open = folders_.find(step);
        int fd;
        if (open != folders_.end()) {
            fd = open->second;
        } else {
            fd = OpenFolder(parent, path.substr(start, end - start), name, step, make);
            if (fd < 0)
                return -1;
            folders_.emplace(step, fd);
        }
        parent = fd;
        start = end + 1;
    }
    return parent;
}

void ExtractTarget::Check(const std::string& name)
{
    const int folder = FolderOf(name, false);
    if (folder < 0)
        return;  // made fresh when written: nothing there to follow
    struct stat info;
    if (fstatat(folder, Leaf(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        RefuseLink(name, name);
}

void ExtractTarget::Write(const std::string& name, const std::function<void(const Writer&)>& fill)
{
    const int folder = FolderOf(name, true);
    const std::string leaf = Leaf(name);
    // The name is refused if a link took its place since Check; renameat
    // below replaces whatever is there without following it in any case.
    struct stat info;
    if (fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        RefuseLink(name, name);
    static unsigned serial = 0;
    // Cutting the leaf to 200 bytes leaves room for the suffix within the usual 255-byte limit on
    // file names. The process id and serial keep names apart between runs and within one.
    const std::string temp =
        "." + leaf.substr(0, 200) + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const int fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw ToolError(Format("cannot write %s: %s", Shown(name).c_str(), std::strerror(errno)));
    int error = 0;
    try {
        // After a failed write, later pieces are ignored and the error is reported once `fill`
        // returns. A short write continues with the remainder.
        fill([&](const unsigned char* data, size_t size) {
            while (size > 0 && error == 0) {
                const ssize_t n = write(fd, data, size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                data += n;
                size -= static_cast<size_t>(n);
            }
        });
    } catch (...) {
        close(fd);
        unlinkat(folder, temp.c_str(), 0);
        throw;
    }
    // Some file systems report a write failure only at close, so that also prevents the rename; an
    // earlier error is kept.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlinkat(folder, temp.c_str(), 0);
        throw ToolError(Format("cannot write %s: %s", Shown(name).c_str(), std::strerror(error)));
    }
}

}  // namespace pallas
