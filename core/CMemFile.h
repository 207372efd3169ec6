/// \file
/// A stream over memory, with the same operations and exceptions as a disk
/// file, so that drives, images and animations are read from and written to
/// memory exactly as to disk.
///
/// Three forms:
///  - CMemFile(growBy): an empty stream on memory it allocates and grows
///    itself (by at least `growBy` bytes at a time); the stream owns it.
///  - CMemFile(buffer, size): a writable stream over a caller's buffer of
///    `size` bytes, all of which are its content. It never grows: a write past
///    the buffer's end throws diskFull. The buffer stays the caller's.
///  - CMemFile(const buffer, size): the same, read-only: a write throws
///    accessDenied.
/// After Close every operation throws (invalid handle); the content remains
/// readable through GetData until the stream is destroyed.
#pragma once

#include "core/CFile.h"

/// A stream over memory with the operations and exceptions of a disk file.
class PALLAS_API CMemFile : public CFile {
public:
    /// An empty, open stream on memory it allocates, grows and owns.
    /// \param growBy the least number of bytes it grows by at a time
    explicit CMemFile(uint32_t growBy = 1024);
    /// An open, writable stream over the caller's buffer, whose `size` bytes
    /// are all its content. It never grows: a write past the end throws
    /// diskFull. The buffer stays the caller's and must outlive the stream.
    /// \param buffer the caller's memory
    /// \param size its length in bytes
    CMemFile(void* buffer, uint32_t size);
    /// As CMemFile(void*, uint32_t), read-only: a write throws accessDenied.
    /// \param buffer the caller's memory
    /// \param size its length in bytes
    CMemFile(const void* buffer, uint32_t size);
    ~CMemFile() override;

    uint32_t GetPosition() const override;
    int Open(const char* fileName, unsigned int openFlags, CFileException* error = nullptr) override;
    int32_t Seek(int32_t offset, unsigned int from) override;
    void SetLength(uint32_t length) override;
    uint32_t GetLength() const override;
    uint32_t Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    void Abort() override;
    void Flush() override;
    void Close() override;

    /// \return the content, GetLength() bytes; the stream keeps it, valid
    ///         until the stream grows, detaches or is destroyed
    const unsigned char* GetData() const { return data_; }
    /// Hands the memory to the caller and leaves the stream closed and empty.
    /// \return the memory: the caller frees it with `free` when the stream
    ///         owned it; a caller's buffer stays the caller's
    unsigned char* Detach();

private:
    void ThrowIfClosed() const;
    void Reserve(uint64_t needed);

    unsigned char* data_;
    uint32_t length_;
    uint32_t capacity_;
    uint32_t position_;
    uint32_t growBy_;
    bool owns_;
    bool writable_;
    bool open_;
};
