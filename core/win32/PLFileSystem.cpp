// Win32 system services of the platform layer.
//
// The library's handle is an int; a Win32 file handle fits in one because
// 64-bit Windows keeps kernel handles within 32 bits so that 32- and 64-bit
// processes can share them. INVALID_HANDLE_VALUE is -1, the closed handle.
#include "core/internal/PLFileSystem.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace PLFileSystem {

namespace {

HANDLE ToHandle(int handle)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

// The largest single transfer: ReadFile and WriteFile count in 32 bits.
constexpr size_t kMaxChunk = 0x40000000;

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

int OpenFile(const char* name, bool write, bool create, bool truncate, long* error)
{
    const DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    // Other openers may read, write and delete, as they may on POSIX systems.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if (create)
        disposition = truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open: it fails
    // with ERROR_ACCESS_DENIED, as a directory opened as a file fails on POSIX.
    const HANDLE file = ::CreateFileA(name, access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = static_cast<long>(::GetLastError());
        return -1;
    }
    return static_cast<int>(reinterpret_cast<intptr_t>(file));
}

void CloseFile(int handle)
{
    ::CloseHandle(ToHandle(handle));
}

long long ReadAt(int handle, void* buffer, size_t count, uint64_t offset, long* error)
{
    size_t done = 0;
    while (done < count) {
        const size_t rest = count - done;
        const DWORD want = static_cast<DWORD>(rest < kMaxChunk ? rest : kMaxChunk);
        OVERLAPPED where = At(offset + done);
        DWORD got = 0;
        if (!::ReadFile(ToHandle(handle), static_cast<char*>(buffer) + done, want, &got, &where)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF)  // an offset at or past the end
                break;
            *error = static_cast<long>(code);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

long long WriteAt(int handle, const void* buffer, size_t count, uint64_t offset, long* error)
{
    size_t done = 0;
    while (done < count) {
        const size_t rest = count - done;
        const DWORD want = static_cast<DWORD>(rest < kMaxChunk ? rest : kMaxChunk);
        OVERLAPPED where = At(offset + done);
        DWORD put = 0;
        if (!::WriteFile(ToHandle(handle), static_cast<const char*>(buffer) + done, want, &put, &where)) {
            *error = static_cast<long>(::GetLastError());
            return -1;
        }
        done += put;
    }
    return static_cast<long long>(done);
}

long long Length(int handle, long* error)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(ToHandle(handle), &size)) {
        *error = static_cast<long>(::GetLastError());
        return -1;
    }
    return static_cast<long long>(size.QuadPart);
}

long Truncate(int handle, uint64_t length)
{
    // Reads and writes give their offsets explicitly, so moving the file
    // pointer here disturbs nothing.
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFilePointerEx(ToHandle(handle), target, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(ToHandle(handle)))
        return static_cast<long>(::GetLastError());
    return 0;
}

long Sync(int handle)
{
    if (::FlushFileBuffers(ToHandle(handle)))
        return 0;
    // A handle opened for reading only is refused, yet nothing written
    // through it waits: a success, as fsync gives on POSIX systems.
    const DWORD code = ::GetLastError();
    return code == ERROR_ACCESS_DENIED ? 0 : static_cast<long>(code);
}

namespace {

// Windows locks are mandatory: a locked range cannot be read through other
// handles. The write lock therefore covers one byte far past any archive, so
// that readers are never blocked.
OVERLAPPED LockByte()
{
    return At(0x7FFFFFFF00000000ull);
}

}  // namespace

long LockExclusive(int handle)
{
    OVERLAPPED where = LockByte();
    if (::LockFileEx(ToHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where))
        return 0;
    return static_cast<long>(::GetLastError());
}

void Unlock(int handle)
{
    OVERLAPPED where = LockByte();
    ::UnlockFileEx(ToHandle(handle), 0, 1, 0, &where);
}

long LockShared(int handle, uint64_t offset, uint64_t length)
{
    OVERLAPPED where = At(offset);
    if (::LockFileEx(ToHandle(handle), LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                     static_cast<DWORD>(length >> 32), &where))
        return 0;
    return static_cast<long>(::GetLastError());
}

void UnlockShared(int handle, uint64_t offset, uint64_t length)
{
    OVERLAPPED where = At(offset);
    ::UnlockFileEx(ToHandle(handle), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &where);
}

bool SharedLocksMerge()
{
    return false;
}

// Windows has no query of locks: an exclusive lock that fails at once says
// the range is held; one that is taken is given back at once. A reader that
// meets it in between retries its shared lock.
bool RangeLockedElsewhere(int handle, uint64_t offset, uint64_t length, uint64_t* heldStart, uint64_t* heldLength)
{
    *heldStart = offset;
    *heldLength = length;
    OVERLAPPED where = At(offset);
    const DWORD low = static_cast<DWORD>(length);
    const DWORD high = static_cast<DWORD>(length >> 32);
    if (!::LockFileEx(ToHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high,
                      &where))
        return true;
    where = At(offset);
    ::UnlockFileEx(ToHandle(handle), 0, low, high, &where);
    return false;
}

long SyncFolderOf(const char*)
{
    return 0;
}

long CreateWhole(const char* name, const void* bytes, size_t count)
{
    // A unique temporary beside the target: the target's name, the process
    // and a counter.
    static volatile LONG counter = 0;
    char temp[MAX_PATH + 64];
    const int length = std::snprintf(temp, sizeof temp, "%s.new-%lu-%ld", name,
                                     static_cast<unsigned long>(::GetCurrentProcessId()),
                                     static_cast<long>(::InterlockedIncrement(&counter)));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof temp)
        return ERROR_FILENAME_EXCED_RANGE;
    long error = 0;
    const int handle = OpenFile(temp, true, true, true, &error);
    if (handle < 0)
        return error;
    if (WriteAt(handle, bytes, count, 0, &error) < 0 || (error = Sync(handle)) != 0) {
        CloseFile(handle);
        ::DeleteFileA(temp);
        return error;
    }
    CloseFile(handle);
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    if (!::MoveFileExA(temp, name, MOVEFILE_WRITE_THROUGH)) {
        error = static_cast<long>(::GetLastError());
        ::DeleteFileA(temp);
        return error;
    }
    return 0;
}

bool IsAlreadyExists(long error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool IsFileAtName(int handle, const char* name)
{
    BY_HANDLE_FILE_INFORMATION open;
    BY_HANDLE_FILE_INFORMATION named;
    if (!::GetFileInformationByHandle(ToHandle(handle), &open))
        return false;
    const HANDLE other = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    const bool read = ::GetFileInformationByHandle(other, &named) != 0;
    ::CloseHandle(other);
    return read && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

ErrorClass Classify(long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
        return kBadPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return kTooManyOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:  // another opener holds the file
    case ERROR_LOCK_VIOLATION:
        return kAccessDenied;
    case ERROR_INVALID_HANDLE:
        return kInvalidHandle;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return kDiskFull;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return kHardIO;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        return kBadSeek;
    default:
        return kOther;
    }
}

long SeekErrorCode()
{
    return ERROR_NEGATIVE_SEEK;
}

long TooLargeErrorCode()
{
    return ERROR_FILE_TOO_LARGE;
}

bool IsLockConflict(long error)
{
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
}

bool ErrorText(long error, char* buffer, size_t size)
{
    if (size == 0)
        return false;
    buffer[0] = '\0';
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, buffer, static_cast<DWORD>(size), nullptr);
    // The system ends its texts with a full stop and a line end.
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                          buffer[length - 1] == '.' || buffer[length - 1] == ' '))
        buffer[--length] = '\0';
    return length > 0;
}

}  // namespace PLFileSystem
