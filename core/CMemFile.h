// A stream over memory, with the same operations and exceptions as a disk
// file, so that drives, images and animations are read from and written to
// memory exactly as to disk.
//
// Three forms:
//  - CMemFile(growBy): an empty stream on memory it allocates and grows
//    itself (by at least `growBy` bytes at a time); the stream owns it.
//  - CMemFile(buffer, size): a writable stream over a caller's buffer of
//    `size` bytes, all of which are its content. It never grows: a write past
//    the buffer's end throws diskFull. The buffer stays the caller's.
//  - CMemFile(const buffer, size): the same, read-only: a write throws
//    accessDenied.
// After Close every operation throws (invalid handle); the content remains
// readable through GetData until the stream is destroyed.
#pragma once

#include "core/CFile.h"

class PALLAS_API CMemFile : public CFile {
public:
    explicit CMemFile(uint32_t growBy = 1024);
    CMemFile(void* buffer, uint32_t size);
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

    // The content: GetLength() bytes.
    const unsigned char* GetData() const { return data_; }
    // Hands the memory to the caller (free it with free() when the stream
    // owned it) and leaves the stream closed and empty.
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
