// File streams and file exceptions.
//
// CFile is the stream every loader and saver of the library reads and writes
// through. It works on a disk file; CMemFile (core/CMemFile.h) and the data
// drives' PLDataFile derive from it, so a loader never knows where its bytes
// come from.
//
// Positions and lengths are 32-bit, as in every file format of the library.
// Every failure of the system throws CFileException carrying the system's
// error code; Open alone reports failure by its result.
//
// Reads are served from a small buffer so that readers that take one byte at
// a time (the token reader) do not make a system call per byte; a write, a
// seek past the buffer or a change of length keeps the buffer exact.
#pragma once

#include <cstdint>

#include "core/CObject.h"
#include "core/CString.h"
#include "core/PLExport.h"

// Error codes of the system that the library passes itself.
enum { PL_ERROR_INVALID_HANDLE = 6 };

class PALLAS_API CFileException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(int cause = none, long osError = -1, const char* fileName = nullptr);

    // Throws a file exception for an operating-system error code and an
    // optional file name. Code 6 (PL_ERROR_INVALID_HANDLE) is the one the
    // data-drive streams use for an operation on a closed stream.
    [[noreturn]] static void ThrowOsError(long osError, const char* fileName = nullptr);
    // The cause that best describes an operating-system error code.
    static int OsErrorToCause(long osError);
    // A short text for a cause ("file not found", "disk full").
    static const char* CauseText(int cause);
    // The exception as one line for a message: the cause's text, the
    // system's own text for the error code when the system reported one,
    // and the file's name when known, as in
    // "access denied (Permission denied): saves/slot1.pli". Code 6 on a
    // data-drive stream reads "invalid file (the stream is not open)".
    CString Describe() const;

    int m_cause;
    long m_lOsError;
    CString m_strFileName;
};

class PALLAS_API CFile : public CObject {
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    enum { hFileNull = -1 };

    CFile();
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual uint32_t GetPosition() const;
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(const char* path);

    // Non-zero on success, 0 on failure; never throws. The share bits are
    // accepted and ignored; a directory does not open. On failure `error`
    // (when given) receives the cause and the system's error code.
    virtual int Open(const char* fileName, unsigned int openFlags, CFileException* error = nullptr);
    virtual CFile* Duplicate() const;
    // Moves to `offset` from the start (0), the position (1) or the end (2)
    // and returns the new position. A position before the start throws
    // (badSeek); one past the end is allowed, as with disk files.
    virtual int32_t Seek(int32_t offset, unsigned int from);
    virtual void SetLength(uint32_t length);
    virtual uint32_t GetLength() const;
    // The bytes read; fewer than `count` only at the end of the file.
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual void Write(const void* buffer, uint32_t count);
    virtual void LockRange(uint32_t position, uint32_t count);
    virtual void UnlockRange(uint32_t position, uint32_t count);
    // Closes without throwing.
    virtual void Abort();
    virtual void Flush();
    virtual void Close();
    // Direct buffer access is not offered by disk files; returns 0.
    virtual uint32_t GetBufferPtr(unsigned int command, uint32_t count = 0, void** start = nullptr,
                                  void** max = nullptr);

    void SeekToBegin() { Seek(0, begin); }
    uint32_t SeekToEnd() { return static_cast<uint32_t>(Seek(0, end)); }

    bool IsOpen() const { return m_hFile != hFileNull; }

    // Reads up to `count` bytes at an absolute position of the disk file,
    // leaving the stream's position and buffer alone: several threads may
    // read one open disk file this way at once. The bytes read (fewer only
    // at the end); throws CFileException when the system fails. Only for
    // disk files: derived streams keep their bytes elsewhere.
    uint32_t ReadAt(uint64_t position, void* buffer, uint32_t count) const;
    // The disk file's exclusive advisory write lock, taken without waiting:
    // 1 when taken, 0 when another open of the file holds it; throws for
    // other failures. Readers are never blocked by it. Closing releases it.
    int LockExclusive();
    void UnlockExclusive();
    /// True when the open disk file is still the file that `name` names:
    /// false once another file was renamed over that name, or the name was
    /// removed. False for a closed stream.
    bool IsFileAtName(const char* name) const;

    PL_DECLARE_DYNCREATE(CFile)

protected:
    int m_hFile;
    CString m_strFileName;

private:
    enum { kReadBufferSize = 4096 };
    void DropReadBuffer();
    void ThrowIfClosed() const;

    uint32_t position_;
    unsigned char* readBuffer_;
    uint32_t bufferStart_;
    uint32_t bufferLength_;
};
