// The few system services of the platform layer, behind one small interface
// so that each system's version lives in its own folder (core/posix/...).
// Internal to the library.
#pragma once

#if !defined(PALLAS_INTERNAL_CORE)
#  error "core/internal/ is the library's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstddef>
#include <cstdint>

namespace PLFileSystem {

// A handle, or -1 with the system's error code in *error.
int OpenFile(const char* name, bool write, bool create, bool truncate, long* error);
void CloseFile(int handle);
// Bytes transferred, or -1 with the system's error code in *error.
long long ReadAt(int handle, void* buffer, size_t count, uint64_t offset, long* error);
long long WriteAt(int handle, const void* buffer, size_t count, uint64_t offset, long* error);
// The file's length, or -1 with the error code in *error.
long long Length(int handle, long* error);
// Returns 0, or the error code.
long Truncate(int handle, uint64_t length);
long Sync(int handle);
// Takes the file's exclusive advisory write lock without waiting: 0 when
// taken, the system's code when another open of the file (in this process or
// another) holds it, or another error. The lock never blocks readers: on
// Windows, whose locks are mandatory, it covers one byte far past any data.
long LockExclusive(int handle);
void Unlock(int handle);

// Readers' byte-range locks: a shared lock announces to every other open of
// the file (in this process or another) that a range is being read, so that
// a writer leaves it alone. They never block a reader and never wait.
// Open-file-description locks on Linux, LockFileEx on Windows; where neither
// exists they do nothing (0, and RangeLockedElsewhere says false).
//
// Takes a shared lock on [offset, offset + length): 0, or the system's code
// (IsLockConflict tells a writer's passing test from a failure).
long LockShared(int handle, uint64_t offset, uint64_t length);
// Gives back a shared lock taken with exactly that offset and length. Where
// locks of one open merge (Linux), this also frees the bytes the range
// shares with another lock of the same open: the caller takes that one again.
void UnlockShared(int handle, uint64_t offset, uint64_t length);
// True when the locks of one open merge (see UnlockShared).
bool SharedLocksMerge();
// True when another open of the file holds a lock on a byte of the range.
// On Windows the open's own shared locks count too. *heldStart and
// *heldLength receive one such lock's range where the system tells it
// (Linux), else the range asked about.
bool RangeLockedElsewhere(int handle, uint64_t offset, uint64_t length, uint64_t* heldStart, uint64_t* heldLength);

// Makes the file `name` with exactly `bytes`, only if no file of that name
// exists: the bytes go to a temporary file beside it, are flushed to disk,
// and the temporary is then linked (POSIX) or moved (Windows) to `name`,
// which the system refuses when `name` exists. So another process sees
// either no file or the whole of it, never an empty one. Returns 0 when this
// call made the file, or the system's code (IsAlreadyExists tells when
// another opener made it first). The folder is flushed after the link.
long CreateWhole(const char* name, const void* bytes, size_t count);
bool IsAlreadyExists(long error);
// True when the open file `handle` is still the file that `name` names (it
// was not replaced by a rename or removed).
bool IsFileAtName(int handle, const char* name);
// Flushes the folder that holds `name` to disk, so that a file just created
// or renamed there survives a crash of the system. 0, or the error code
// (Windows keeps names on disk itself: always 0 there).
long SyncFolderOf(const char* name);

// Error codes of the system that the platform layer maps to exception causes.
enum ErrorClass {
    kOther,
    kNotFound,
    kBadPath,
    kTooManyOpen,
    kAccessDenied,
    kInvalidHandle,
    kDiskFull,
    kHardIO,
    kBadSeek,
    kIsDirectory
};
ErrorClass Classify(long error);
// The code the system uses for an invalid seek.
long SeekErrorCode();
// The code for a file that would grow past what it can address.
long TooLargeErrorCode();
// True when `error` says that another opener holds the lock.
bool IsLockConflict(long error);

// The system's own text for an error code, without a line end, in `buffer`
// (always terminated); false when the system has none.
bool ErrorText(long error, char* buffer, size_t size);

}  // namespace PLFileSystem
