// POSIX system services of the platform layer.
#include "core/internal/PLFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PLFileSystem {

int OpenFile(const char* name, bool write, bool create, bool truncate, long* error)
{
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    if (truncate)
        flags |= O_TRUNC;
    int fd;
    do {
        fd = ::open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseFile(int handle)
{
    ::close(handle);
}

long long ReadAt(int handle, void* buffer, size_t count, uint64_t offset, long* error)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(handle, static_cast<char*>(buffer) + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

long long WriteAt(int handle, const void* buffer, size_t count, uint64_t offset, long* error)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(handle, static_cast<const char*>(buffer) + done, count - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long long>(done);
}

long long Length(int handle, long* error)
{
    struct stat info;
    if (::fstat(handle, &info) != 0) {
        *error = errno;
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

long Truncate(int handle, uint64_t length)
{
    return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

long Sync(int handle)
{
    return ::fsync(handle) == 0 ? 0 : errno;
}

// flock, not fcntl record locks: a flock lock belongs to one open file, so a
// second open in the same process is refused too, and closing another
// descriptor of the file does not drop it.
long LockExclusive(int handle)
{
    int result;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

void Unlock(int handle)
{
    ::flock(handle, LOCK_UN);
}

// Open-file-description locks: they belong to one open of the file, not to
// the process, so two opens in one process see each other's locks and
// closing another descriptor of the file drops nothing. They are separate
// from the flock write lock above. Emscripten's headers name them, but its
// file systems answer the lock calls with an error, which would make every
// range look held and stop all reuse of space: a WebAssembly program is one
// process, whose own readers the drive keeps in memory, so it takes the
// branch without system locks.
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)
namespace {

long RangeLock(int handle, short type, uint64_t offset, uint64_t length)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = ::fcntl(handle, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

}  // namespace

long LockShared(int handle, uint64_t offset, uint64_t length)
{
    return RangeLock(handle, F_RDLCK, offset, length);
}

void UnlockShared(int handle, uint64_t offset, uint64_t length)
{
    RangeLock(handle, F_UNLCK, offset, length);
}

bool SharedLocksMerge()
{
    return true;
}

bool RangeLockedElsewhere(int handle, uint64_t offset, uint64_t length, uint64_t* heldStart, uint64_t* heldLength)
{
    *heldStart = offset;
    *heldLength = length;
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = ::fcntl(handle, F_OFD_GETLK, &lock);
    } while (result != 0 && errno == EINTR);
    // A failing query cannot prove the range free.
    if (result != 0)
        return true;
    if (lock.l_type == F_UNLCK)
        return false;
    if (lock.l_start >= 0 && lock.l_len > 0) {
        *heldStart = static_cast<uint64_t>(lock.l_start);
        *heldLength = static_cast<uint64_t>(lock.l_len);
    }
    return true;
}
#else
long LockShared(int, uint64_t, uint64_t)
{
    return 0;
}

void UnlockShared(int, uint64_t, uint64_t) {}

bool SharedLocksMerge()
{
    return false;
}

bool RangeLockedElsewhere(int, uint64_t, uint64_t, uint64_t*, uint64_t*)
{
    return false;
}
#endif

// Errors that say a file system cannot do something at all (hard links on
// FAT, which refuses them with EPERM, and in Emscripten's file system, with
// EMLINK even for a file of one link; flushing a folder on some network and
// emulated file systems), as opposed to a failure of this attempt.
bool IsUnsupported(long error)
{
    return error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EINVAL || error == EISDIR || error == EBADF;
}

long SyncFolderOf(const char* name)
{
    const std::string path(name);
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return IsUnsupported(errno) ? 0 : errno;
    long result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot flush a folder has nothing more to flush.
    if (IsUnsupported(result))
        result = 0;
    return result;
}

// Writes `bytes` at the start of the new file `fd` and flushes them; on a
// failure closes and removes the file (`path`) and returns the error.
long FillNewFile(int fd, const std::string& path, const void* bytes, size_t count)
{
    long error = 0;
    if (WriteAt(fd, bytes, count, 0, &error) >= 0 && ::fsync(fd) == 0)
        return 0;
    if (error == 0)
        error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
}

mode_t UsualFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Creates `name` with `bytes` where the file system has no hard links:
// O_EXCL still lets only one creator make it; a crash before the bytes are
// flushed leaves a short file, which opens as a damaged archive.
long CreateWholeInPlace(const char* name, const void* bytes, size_t count)
{
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, UsualFileMode());
    if (fd < 0)
        return errno;
    if (const long error = FillNewFile(fd, name, bytes, count))
        return error;
    ::close(fd);
    return SyncFolderOf(name);
}

long CreateWhole(const char* name, const void* bytes, size_t count)
{
    std::string temp = std::string(name) + ".new-XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0)
        return errno;
    if (const long error = FillNewFile(fd, temp, bytes, count))
        return error;
    // mkstemp makes the file private; an archive gets the usual permissions.
    ::fchmod(fd, UsualFileMode());
    ::close(fd);
    // link refuses an existing name: of two creators, one wins whole.
    const long linked = ::link(temp.c_str(), name) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    if (IsUnsupported(linked))
        return CreateWholeInPlace(name, bytes, count);
    if (linked != 0)
        return linked;
    return SyncFolderOf(name);
}

bool IsAlreadyExists(long error)
{
    return error == EEXIST;
}

bool IsFileAtName(int handle, const char* name)
{
    struct stat open;
    struct stat named;
    if (::fstat(handle, &open) != 0 || ::stat(name, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

ErrorClass Classify(long error)
{
    switch (error) {
    case ENOENT:
        return kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kBadPath;
    case EMFILE:
    case ENFILE:
        return kTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kAccessDenied;
    case EBADF:
        return kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kDiskFull;
    case EIO:
        return kHardIO;
    case EINVAL:
    case ESPIPE:
        return kBadSeek;
    default:
        return kOther;
    }
}

long SeekErrorCode()
{
    return EINVAL;
}

long TooLargeErrorCode()
{
    return EFBIG;
}

bool IsLockConflict(long error)
{
    return error == EWOULDBLOCK || error == EAGAIN;
}

namespace {

// strerror_r comes in two forms: the XSI one returns 0 and fills the buffer,
// the GNU one returns the text.
[[maybe_unused]] const char* PickErrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* PickErrorText(const char* result, const char*)
{
    return result;
}

}  // namespace

bool ErrorText(long error, char* buffer, size_t size)
{
    if (size == 0)
        return false;
    buffer[0] = '\0';
    char text[256] = "";
    const char* found = PickErrorText(::strerror_r(static_cast<int>(error), text, sizeof text), text);
    if (found == nullptr || *found == '\0')
        return false;
    std::strncpy(buffer, found, size - 1);
    buffer[size - 1] = '\0';
    return true;
}

}  // namespace PLFileSystem
