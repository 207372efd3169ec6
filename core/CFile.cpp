// Disk file streams and file exceptions.
#include "core/CFile.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/internal/PLFileSystem.h"

// ---------------------------------------------------------------------------
// CFileException

CFileException::CFileException(int cause, long osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
{
}

// Translates a system error code into one of the portable causes, by way of the kinds PLFileSystem
// sorts codes into.
int CFileException::OsErrorToCause(long osError)
{
    // Tested before Classify because this code is the library's own, and the system may use the
    // same number for something else.
    if (osError == PL_ERROR_INVALID_HANDLE)
        return invalidFile;
    switch (PLFileSystem::Classify(osError)) {
    case PLFileSystem::kNotFound:
        return fileNotFound;
    case PLFileSystem::kBadPath:
        return badPath;
    case PLFileSystem::kTooManyOpen:
        return tooManyOpenFiles;
    // Trying to open a directory as a file is reported as a refusal, since there is no separate
    // cause for it.
    case PLFileSystem::kAccessDenied:
    case PLFileSystem::kIsDirectory:
        return accessDenied;
    case PLFileSystem::kInvalidHandle:
        return invalidFile;
    case PLFileSystem::kDiskFull:
        return diskFull;
    case PLFileSystem::kHardIO:
        return hardIO;
    case PLFileSystem::kBadSeek:
        return badSeek;
    // Leaves the switch for the generic cause below.
    case PLFileSystem::kOther:
        break;
    }
    return genericException;
}

// The cause is the index into the table, so the texts must stand in the order of the enum. The
// assertion checks only their number, not their order.
const char* CFileException::CauseText(int cause)
{
    static const char* const texts[] = {
        "no error",
        "file error",
        "file not found",
        "bad path",
        "too many open files",
        "access denied",
        "invalid file",
        "cannot remove the current directory",
        "directory full",
        "seek outside the file",
        "hardware I/O error",
        "sharing violation",
        "lock violation",
        "disk full",
        "end of file reached",
    };
    static_assert(sizeof texts / sizeof texts[0] == endOfFile + 1, "one text per cause");
    if (cause < none || cause > endOfFile)
        return "unknown file error";
    return texts[cause];
}

// Puts together the cause, the reason in brackets and the file name, leaving out what is not
// known. A read on a closed stream without a name gives "invalid file (the stream is not open)".
CString CFileException::Describe() const
{
    CString text(CauseText(m_cause));
    // -1 (and 0) mean that no system call failed: the library found the
    // fault itself. Code 6 is the library's own for a closed stream.
    char system[256];
    if (m_lOsError == PL_ERROR_INVALID_HANDLE) {
        text += " (the stream is not open)";
    } else if (m_lOsError > 0 && PLFileSystem::ErrorText(m_lOsError, system, sizeof system)) {
        text += " (";
        text += system;
        text += ")";
    }
    if (!m_strFileName.IsEmpty()) {
        text += ": ";
        text += m_strFileName;
    }
    return text;
}

// Does not return. Seek and LockExclusive rely on that where no value follows the call.
void CFileException::ThrowOsError(long osError, const char* fileName)
{
    throw CFileException(OsErrorToCause(osError), osError, fileName);
}

// ---------------------------------------------------------------------------
// CFile

PL_IMPLEMENT_DYNCREATE(CFile, CObject, 0xFFFF)

CFile::CFile()
    : m_hFile(hFileNull), position_(0), readBuffer_(nullptr), bufferStart_(0), bufferLength_(0)
{
}

// Abort closes the handle but keeps the buffer's memory for a later Open, so it is freed here.
CFile::~CFile()
{
    Abort();
    std::free(readBuffer_);
}

void CFile::ThrowIfClosed() const
{
    if (m_hFile == hFileNull)
        CFileException::ThrowOsError(PL_ERROR_INVALID_HANDLE, m_strFileName);
}

// Forgets the contents but keeps the memory. With a length of 0 the range test in Read fails for
// every position, so the next read goes to the file.
void CFile::DropReadBuffer()
{
    bufferLength_ = 0;
}

// Reports failure by returning 0 and filling in error if one was passed, without throwing. A file
// that is still open is closed first, even if the new name then fails.
int CFile::Open(const char* fileName, unsigned int openFlags, CFileException* error)
{
    if (m_hFile != hFileNull)
        Abort();
    if (fileName == nullptr || *fileName == '\0') {
        if (error != nullptr)
            *error = CFileException(CFileException::badPath, -1, fileName);
        return 0;
    }
    const bool write = (openFlags & (modeWrite | modeReadWrite)) != 0;
    const bool create = (openFlags & modeCreate) != 0;
    // Existing contents are cut only when modeCreate is given without modeNoTruncate;
    // modeNoTruncate has no effect by itself.
    const bool truncate = create && (openFlags & modeNoTruncate) == 0;
    long osError = 0;
    const int handle = PLFileSystem::OpenFile(fileName, write, create, truncate, &osError);
    if (handle < 0) {
        if (error != nullptr)
            *error = CFileException(CFileException::OsErrorToCause(osError), osError, fileName);
        return 0;
    }
    m_hFile = handle;
    m_strFileName = fileName;
    position_ = 0;
    DropReadBuffer();
    return 1;
}

CFile* CFile::Duplicate() const
{
    return nullptr;
}

uint32_t CFile::GetPosition() const
{
    ThrowIfClosed();
    return position_;
}

CString CFile::GetFileName() const
{
    // "gfx/walk.anm" gives "walk.anm"; a name without a slash is returned whole.
    int slash = m_strFileName.ReverseFind('/');
#if defined(_WIN32)
    // Windows names separate their folders with either slash.
    const int backslash = m_strFileName.ReverseFind('\\');
    if (backslash > slash)
        slash = backslash;
#endif
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    // Only the last extension goes: "walk.v2.anm" gives "walk.v2", and ".cfg" gives an empty
    // title.
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

// Changes only the stored name, which the name getters and later exceptions use; the open handle
// stays on the same file.
void CFile::SetFilePath(const char* path)
{
    m_strFileName = path;
}

// Only position_ changes, since reads and writes pass their position to the system themselves. The
// read buffer is kept, so a seek back into its range costs no disk access. A target beyond the end
// of the file is accepted.
int32_t CFile::Seek(int32_t offset, unsigned int from)
{
    ThrowIfClosed();
    int64_t base;
    switch (from) {
    case begin:
        base = 0;
        break;
    case current:
        base = position_;
        break;
    case end:
        base = GetLength();
        break;
    default:
        CFileException::ThrowOsError(PLFileSystem::SeekErrorCode(), m_strFileName);
    }
    // Added in 64 bits so that the sum cannot wrap. From position 100 an offset of -150 gives -50,
    // which throws and leaves the position at 100; the upper limit is what the signed result can
    // hold.
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        CFileException::ThrowOsError(PLFileSystem::SeekErrorCode(), m_strFileName);
    position_ = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}

void CFile::SetLength(uint32_t length)
{
    ThrowIfClosed();
    // The buffer may hold bytes beyond the new end. The position is not moved, even if it now lies
    // past that end.
    DropReadBuffer();
    if (long osError = PLFileSystem::Truncate(m_hFile, length))
        CFileException::ThrowOsError(osError, m_strFileName);
}

uint32_t CFile::GetLength() const
{
    ThrowIfClosed();
    long osError = 0;
    const long long length = PLFileSystem::Length(m_hFile, &osError);
    if (length < 0)
        CFileException::ThrowOsError(osError, m_strFileName);
    // A longer file is reported as UINT32_MAX, because a plain cast would wrap to a small number.
    return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

// Takes what it can from the buffer, then makes at most one read from the file. The result is
// smaller than count when the file ends first, and 0 at its end.
uint32_t CFile::Read(void* buffer, uint32_t count)
{
    ThrowIfClosed();
    if (count == 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    // Serve what the buffer already holds at the position.
    if (position_ >= bufferStart_ && position_ - bufferStart_ < bufferLength_) {
        // With 200 bytes buffered from 1000 on and the position at 1150, the offset is 150 and 50
        // bytes are left. A request for 80 gets those 50 here and the other 30 below.
        const uint32_t offset = position_ - bufferStart_;
        const uint32_t available = bufferLength_ - offset;
        const uint32_t n = count < available ? count : available;
        std::memcpy(out, readBuffer_ + offset, n);
        done = n;
        position_ += n;
    }
    if (done == count)
        return done;
    long osError = 0;
    const uint32_t rest = count - done;
    // The buffer is left as it is and still answers for its own range.
    if (rest >= kReadBufferSize) {
        // Large reads go straight to the caller's memory.
        const long long n = PLFileSystem::ReadAt(m_hFile, out + done, rest, position_, &osError);
        if (n < 0)
            CFileException::ThrowOsError(osError, m_strFileName);
        position_ += static_cast<uint32_t>(n);
        return done + static_cast<uint32_t>(n);
    }
    // Allocated at the first small read, so a stream that only writes or reads in large pieces
    // never pays for it.
    if (readBuffer_ == nullptr) {
        readBuffer_ = static_cast<unsigned char*>(std::malloc(kReadBufferSize));
        if (readBuffer_ == nullptr)
            throw std::bad_alloc();
    }
    // Asks for a full buffer although fewer bytes are wanted, so the small reads that follow are
    // served from memory.
    const long long n = PLFileSystem::ReadAt(m_hFile, readBuffer_, kReadBufferSize, position_, &osError);
    if (n < 0) {
        // The failed read may have overwritten part of the buffer, so its old range can no longer
        // be served.
        DropReadBuffer();
        CFileException::ThrowOsError(osError, m_strFileName);
    }
    bufferStart_ = position_;
    bufferLength_ = static_cast<uint32_t>(n);
    // Near the end of the file the buffer may hold less than was asked for.
    const uint32_t take = rest < bufferLength_ ? rest : bufferLength_;
    std::memcpy(out + done, readBuffer_, take);
    position_ += take;
    return done + take;
}

void CFile::Write(const void* buffer, uint32_t count)
{
    ThrowIfClosed();
    if (count == 0)
        return;
    // The buffer could cover the bytes about to change, and a later read would return the old
    // ones. Writes themselves are not buffered.
    DropReadBuffer();
    long osError = 0;
    const long long n = PLFileSystem::WriteAt(m_hFile, buffer, count, position_, &osError);
    if (n < 0)
        CFileException::ThrowOsError(osError, m_strFileName);
    position_ += count;
}

// Leaves the stream's position and buffer alone, which is why it can be const. The 64-bit position
// also reaches parts of a file that Seek cannot.
uint32_t CFile::ReadAt(uint64_t position, void* buffer, uint32_t count) const
{
    ThrowIfClosed();
    long osError = 0;
    const long long n = PLFileSystem::ReadAt(m_hFile, buffer, count, position, &osError);
    if (n < 0)
        CFileException::ThrowOsError(osError, m_strFileName);
    return static_cast<uint32_t>(n);
}

// Returns 1 with the lock held and 0 when another holder is in the way; any other failure throws.
int CFile::LockExclusive()
{
    ThrowIfClosed();
    const long osError = PLFileSystem::LockExclusive(m_hFile);
    if (osError == 0)
        return 1;
    if (PLFileSystem::IsLockConflict(osError))
        return 0;
    CFileException::ThrowOsError(osError, m_strFileName);
}

// A closed stream or a null name gives false without asking the system.
bool CFile::IsFileAtName(const char* name) const
{
    return m_hFile != hFileNull && name != nullptr && PLFileSystem::IsFileAtName(m_hFile, name);
}

void CFile::UnlockExclusive()
{
    if (m_hFile != hFileNull)
        PLFileSystem::Unlock(m_hFile);
}

// A result of 1 means only that nobody refused, not that a lock is in place.
int CFile::LockSharedRange(uint64_t position, uint64_t count)
{
    if (m_hFile == hFileNull)
        return 0;
    // A system without such locks (an old kernel) cannot announce readers;
    // only a lock held elsewhere refuses.
    return PLFileSystem::IsLockConflict(PLFileSystem::LockShared(m_hFile, position, count)) ? 0 : 1;
}

void CFile::UnlockSharedRange(uint64_t position, uint64_t count)
{
    if (m_hFile != hFileNull)
        PLFileSystem::UnlockShared(m_hFile, position, count);
}

bool CFile::SharedRangesMerge()
{
    return PLFileSystem::SharedLocksMerge();
}

bool CFile::IsRangeLockedElsewhere(uint64_t position, uint64_t count, uint64_t* heldStart,
                                   uint64_t* heldCount) const
{
    // Preset to the range asked about, so the caller gets sensible values even from a closed
    // stream, for which the system is not asked. Either output pointer may be null.
    uint64_t start = position;
    uint64_t length = count;
    const bool held = m_hFile != hFileNull && PLFileSystem::RangeLockedElsewhere(m_hFile, position, count, &start, &length);
    if (heldStart != nullptr)
        *heldStart = start;
    if (heldCount != nullptr)
        *heldCount = length;
    return held;
}

// This and UnlockRange are empty, so calling them locks nothing; the locks that reach the system
// are LockExclusive and LockSharedRange.
void CFile::LockRange(uint32_t, uint32_t) {}

void CFile::UnlockRange(uint32_t, uint32_t) {}

// Brings the stream back to its unopened state. The handle is cleared after closing, so a second
// call, such as the destructor's after Close, does not close it again. The name goes too, so later
// errors carry none.
void CFile::Abort()
{
    if (m_hFile != hFileNull) {
        PLFileSystem::CloseFile(m_hFile);
        m_hFile = hFileNull;
    }
    m_strFileName.Empty();
    position_ = 0;
    DropReadBuffer();
}

// Write holds nothing back, so all that is left is to have the system sync the file. A closed
// stream is passed over in silence, where Read and Write would throw.
void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (long osError = PLFileSystem::Sync(m_hFile))
        CFileException::ThrowOsError(osError, m_strFileName);
}

void CFile::Close()
{
    // Needs no flush first, since no written data waits in the stream.
    Abort();
}

// Gives no direct access to the buffer: the result is 0 and the output pointers are not touched.
uint32_t CFile::GetBufferPtr(unsigned int, uint32_t, void**, void**)
{
    return 0;
}
