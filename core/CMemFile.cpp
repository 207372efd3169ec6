// Memory streams.
#include "core/CMemFile.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Keeps a stream's bytes in one memory block, with a position, a length in use and a capacity. The
// stream either owns a block it can grow or borrows the caller's at fixed size, optionally
// read-only. Write and SetLength go through Reserve before touching bytes, so growth and its
// failures are decided there. Closing only clears open_; the bytes stay until the destructor or
// Detach.
CMemFile::CMemFile(uint32_t growBy)
    : data_(nullptr), length_(0), capacity_(0), position_(0), growBy_(growBy > 0 ? growBy : 1024),
      owns_(true), writable_(true), open_(true)
{
}

CMemFile::CMemFile(void* buffer, uint32_t size)
    : data_(static_cast<unsigned char*>(buffer)), length_(size), capacity_(size), position_(0),
      growBy_(0), owns_(false), writable_(true), open_(true)
{
}

CMemFile::CMemFile(const void* buffer, uint32_t size)
    : data_(static_cast<unsigned char*>(const_cast<void*>(buffer))), length_(size),
      capacity_(size), position_(0), growBy_(0), owns_(false), writable_(false), open_(true)
{
}

CMemFile::~CMemFile()
{
    if (owns_)
        std::free(data_);
}

void CMemFile::ThrowIfClosed() const
{
    if (!open_)
        CFileException::ThrowOsError(PL_ERROR_INVALID_HANDLE);
}

int CMemFile::Open(const char*, unsigned int, CFileException* error)
{
    // A memory stream has no name to open.
    if (error != nullptr)
        *error = CFileException(CFileException::genericException);
    return 0;
}

uint32_t CMemFile::GetPosition() const
{
    ThrowIfClosed();
    return position_;
}

int32_t CMemFile::Seek(int32_t offset, unsigned int from)
{
    ThrowIfClosed();
    int64_t base = 0;
    if (from == current)
        base = position_;
    else if (from == end)
        base = length_;
    else if (from != begin)
        throw CFileException(CFileException::badSeek);
    // The sum is 64-bit so it cannot wrap before the check: position 10 with offset -11 gives -1
    // and throws, leaving position_ unchanged.
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        throw CFileException(CFileException::badSeek);
    position_ = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}

// Ensures capacity for needed bytes, or throws diskFull with the stream unchanged. A borrowed
// buffer cannot be reallocated, so it throws as soon as its size is exceeded.
void CMemFile::Reserve(uint64_t needed)
{
    if (needed <= capacity_)
        return;
    if (!owns_)
        throw CFileException(CFileException::diskFull);
    if (needed > UINT32_MAX)
        throw CFileException(CFileException::diskFull);
    // Grow geometrically so that many small writes stay linear overall.
    uint64_t capacity = capacity_ + (capacity_ / 2 > growBy_ ? capacity_ / 2 : growBy_);
    // With growBy_ 1024, an empty stream needing 10 bytes gets 1024, and a full 4096 grows to
    // 6144; a larger request gets exactly its size.
    if (capacity < needed)
        capacity = needed;
    if (capacity > UINT32_MAX)
        capacity = UINT32_MAX;
    // A failed realloc leaves the old block valid, so data_ is replaced only after the null check.
    void* grown = std::realloc(data_, static_cast<size_t>(capacity));
    if (grown == nullptr)
        throw CFileException(CFileException::diskFull);
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = static_cast<uint32_t>(capacity);
}

void CMemFile::SetLength(uint32_t length)
{
    ThrowIfClosed();
    if (!writable_)
        throw CFileException(CFileException::accessDenied);
    Reserve(length);
    // Bytes past length_ may be uninitialized or left from before a cut, so they are cleared
    // before becoming readable.
    if (length > length_)
        std::memset(data_ + length_, 0, length - length_);
    length_ = length;
}

uint32_t CMemFile::GetLength() const
{
    ThrowIfClosed();
    return length_;
}

uint32_t CMemFile::Read(void* buffer, uint32_t count)
{
    ThrowIfClosed();
    // This test also keeps the subtraction below from wrapping when the position lies past the
    // end.
    if (position_ >= length_ || count == 0)
        return 0;
    const uint32_t available = length_ - position_;
    const uint32_t n = count < available ? count : available;
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
}

void CMemFile::Write(const void* buffer, uint32_t count)
{
    ThrowIfClosed();
    if (!writable_)
        throw CFileException(CFileException::accessDenied);
    if (count == 0)
        return;
    const uint64_t end = static_cast<uint64_t>(position_) + count;
    // Reserving first means a throw leaves position and length as they were. With length 4 and
    // position 10, writing 2 bytes reserves 12, zeroes bytes 4 to 9 and ends at length 12.
    Reserve(end);
    // A write after a seek past the end leaves zeros in the gap, as on disk.
    if (position_ > length_)
        std::memset(data_ + length_, 0, position_ - length_);
    std::memcpy(data_ + position_, buffer, count);
    position_ = static_cast<uint32_t>(end);
    if (position_ > length_)
        length_ = position_;
}

void CMemFile::Abort()
{
    open_ = false;
}

void CMemFile::Flush()
{
    ThrowIfClosed();
}

void CMemFile::Close()
{
    open_ = false;
}

// Hands the block to the caller and leaves the stream closed and empty. It works after Close too,
// as open_ is not checked. An owned block comes from realloc, so it must be released with free; a
// borrowed one is simply the caller's own pointer.
unsigned char* CMemFile::Detach()
{
    unsigned char* data = data_;
    data_ = nullptr;
    length_ = capacity_ = position_ = 0;
    owns_ = true;
    open_ = false;
    return data;
}
