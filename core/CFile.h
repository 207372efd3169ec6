/// \file
/// File streams and file exceptions.
///
/// CFile is the stream every loader and saver of the library reads and writes
/// through. It works on a disk file; CMemFile (core/CMemFile.h) and the data
/// drives' PLDataFile derive from it, so a loader never knows where its bytes
/// come from.
///
/// Positions and lengths are 32-bit, as in every file format of the library.
/// Every failure of the system throws CFileException carrying the system's
/// error code; Open alone reports failure by its result.
///
/// Reads are served from a small buffer so that readers that take one byte at
/// a time (the token reader) do not make a system call per byte; a write, a
/// seek past the buffer or a change of length keeps the buffer exact.
#pragma once

#include <cstdint>

#include "core/CObject.h"
#include "core/CString.h"
#include "core/PLExport.h"

/// Error codes of the system that the library passes itself.
enum {
    PL_ERROR_INVALID_HANDLE = 6  ///< an operation on a closed data-drive stream
};

/// The exception every failing CFile operation but Open throws, by value:
/// catch it as `const CFileException&`.
class PALLAS_API CFileException {
public:
    /// What went wrong, independent of the system.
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

    /// \param cause a Cause
    /// \param osError the system's error code, -1 when there is none
    /// \param fileName the file's name, copied; null when unknown
    CFileException(int cause = none, long osError = -1, const char* fileName = nullptr);

    /// Throws a file exception for an operating-system error code and an
    /// optional file name. Code 6 (PL_ERROR_INVALID_HANDLE) is the one the
    /// data-drive streams use for an operation on a closed stream.
    /// \param osError the system's error code (errno, or GetLastError on Windows)
    /// \param fileName the file's name, copied; or null
    [[noreturn]] static void ThrowOsError(long osError, const char* fileName = nullptr);
    /// \param osError the system's error code
    /// \return the Cause that best describes it (genericException when none fits)
    static int OsErrorToCause(long osError);
    /// \param cause a Cause
    /// \return a short text for it ("file not found", "disk full"); never null,
    ///         static storage
    static const char* CauseText(int cause);
    /// The exception as one line for a message: the cause's text, the
    /// system's own text for the error code when the system reported one,
    /// and the file's name when known, as in
    /// "access denied (Permission denied): saves/slot1.pli". Code 6 on a
    /// data-drive stream reads "invalid file (the stream is not open)".
    /// \return the line
    CString Describe() const;

    int m_cause;            ///< a Cause
    long m_lOsError;        ///< the system's error code, -1 when none
    CString m_strFileName;  ///< the file's name, empty when unknown
};

/// A file stream on a disk file; the base of CMemFile and PLDataFile, and
/// what every loader and saver of the library reads and writes through.
///
/// Every failure of the system throws CFileException; Open alone reports
/// failure by its result. Positions and lengths are 32-bit.
class PALLAS_API CFile : public CObject {
public:
    /// Open's flags: one access mode, share bits (accepted and ignored) and
    /// modeCreate / modeNoTruncate.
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
    /// Where Seek counts from.
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    /// m_hFile of a closed stream.
    enum { hFileNull = -1 };

    /// A closed stream.
    CFile();
    /// Closes the file when open, without throwing.
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    /// \return the position, in bytes from the start; throws when closed
    virtual uint32_t GetPosition() const;
    /// \return the file's name without its folder, as opened
    virtual CString GetFileName() const;
    /// \return the file's name without folder and extension
    virtual CString GetFileTitle() const;
    /// \return the path the file was opened by
    virtual CString GetFilePath() const;
    /// Sets the path GetFilePath reports; the open file does not change.
    /// \param path the new path, copied
    virtual void SetFilePath(const char* path);

    /// Opens a disk file. Never throws. The share bits are accepted and
    /// ignored; a directory does not open.
    /// \param fileName the file's path
    /// \param openFlags OpenFlags: modeRead, modeWrite or modeReadWrite,
    ///        with modeCreate (create or truncate) and modeNoTruncate
    /// \param[out] error when given and the open fails, receives the cause,
    ///        the system's error code and the name; the caller's object
    /// \return non-zero on success, 0 on failure
    virtual int Open(const char* fileName, unsigned int openFlags, CFileException* error = nullptr);
    /// A second stream on the same file, which disk files do not offer.
    /// \return null
    virtual CFile* Duplicate() const;
    /// Moves the position. A position before the start throws (badSeek);
    /// one past the end is allowed, as with disk files.
    /// \param offset bytes from `from`, may be negative
    /// \param from a SeekPosition: begin (0), current (1) or end (2)
    /// \return the new position
    virtual int32_t Seek(int32_t offset, unsigned int from);
    /// Cuts or extends the file; throws when the system fails.
    /// \param length the new length in bytes
    virtual void SetLength(uint32_t length);
    /// \return the file's length in bytes
    virtual uint32_t GetLength() const;
    /// Reads at the position and moves it on; throws when the system fails.
    /// \param[out] buffer receives the bytes; the caller's, `count` bytes long
    /// \param count bytes wanted
    /// \return the bytes read; fewer than `count` only at the end of the file
    virtual uint32_t Read(void* buffer, uint32_t count);
    /// Writes at the position and moves it on. When the system cannot take
    /// every byte it throws CFileException with the system's cause (diskFull
    /// for a full disk).
    /// \param buffer the bytes, the caller's
    /// \param count how many
    virtual void Write(const void* buffer, uint32_t count);
    /// Byte-range locks are not used by the library; does nothing (the
    /// whole-file lock is LockExclusive).
    /// \param position the range's first byte
    /// \param count its length
    virtual void LockRange(uint32_t position, uint32_t count);
    /// Does nothing, as LockRange.
    /// \param position the range's first byte
    /// \param count its length
    virtual void UnlockRange(uint32_t position, uint32_t count);
    /// Closes without throwing.
    virtual void Abort();
    /// Makes the written bytes durable on disk (fsync, FlushFileBuffers);
    /// throws when the system fails. Does nothing on a closed stream.
    virtual void Flush();
    /// Closes the file, as Abort; never throws.
    virtual void Close();
    /// Direct buffer access, which disk files do not offer.
    /// \param command the access wanted
    /// \param count bytes wanted
    /// \param[out] start not written
    /// \param[out] max not written
    /// \return 0
    virtual uint32_t GetBufferPtr(unsigned int command, uint32_t count = 0, void** start = nullptr,
                                  void** max = nullptr);

    /// Moves to the start.
    void SeekToBegin() { Seek(0, begin); }
    /// Moves to the end.
    /// \return the new position, the length
    uint32_t SeekToEnd() { return static_cast<uint32_t>(Seek(0, end)); }

    /// \return true while a disk file is open
    bool IsOpen() const { return m_hFile != hFileNull; }

    /// Reads at an absolute position of the disk file, leaving the stream's
    /// position and buffer alone: several threads may read one open disk
    /// file this way at once. Only for disk files: derived streams keep
    /// their bytes elsewhere. Throws CFileException when the system fails.
    /// \param position the first byte's offset
    /// \param[out] buffer receives the bytes; the caller's
    /// \param count bytes wanted
    /// \return the bytes read; fewer only at the end
    uint32_t ReadAt(uint64_t position, void* buffer, uint32_t count) const;
    /// Takes the disk file's exclusive advisory write lock without waiting.
    /// Readers are never blocked by it; closing releases it. Throws for
    /// failures other than a lock held elsewhere.
    /// \return 1 when taken, 0 when another open of the file holds it
    int LockExclusive();
    /// Gives back the lock LockExclusive took.
    void UnlockExclusive();
    /// Takes a shared lock on a byte range without waiting: it tells other
    /// opens of the file (in any process) that the range is being read.
    /// Readers are never blocked by it; closing releases it.
    /// \param position the range's first byte
    /// \param count its length, at least 1
    /// \return 1 when taken (or the system has no such locks), 0 when a
    ///         conflicting lock is held at this moment or the stream is closed
    int LockSharedRange(uint64_t position, uint64_t count);
    /// Gives back a lock LockSharedRange took with the same range. On
    /// systems whose locks of one open merge (Linux), the bytes this range
    /// shares with another range locked through this stream are freed too
    /// (SharedRangesMerge): lock that range again.
    /// \param position the range's first byte
    /// \param count its length
    void UnlockSharedRange(uint64_t position, uint64_t count);
    /// \return true when the ranges locked through one stream merge, so
    ///         that UnlockSharedRange frees every byte of its range.
    static bool SharedRangesMerge();
    /// \param position the range's first byte
    /// \param count its length, at least 1
    /// \param[out] heldStart when not null and the range is held: where one
    ///        lock that holds it starts, where the system tells it (Linux),
    ///        else `position`
    /// \param[out] heldCount likewise, that lock's length, or `count`
    /// \return true when another open of the file holds a lock on a byte of
    ///         the range (on Windows this stream's own shared locks count
    ///         too); false for a closed stream.
    bool IsRangeLockedElsewhere(uint64_t position, uint64_t count, uint64_t* heldStart = nullptr,
                                uint64_t* heldCount = nullptr) const;
    /// True when the open disk file is still the file that `name` names:
    /// false once another file was renamed over that name, or the name was
    /// removed. False for a closed stream. Compares the open file's identity
    /// (device and file number) with that of the file at `name`.
    /// \param name a path; not kept. Null gives false.
    /// \return true when the name leads to the open file; false when it
    ///         does not, when the name cannot be looked up, or when the stream
    ///         is closed.
    bool IsFileAtName(const char* name) const;

    PL_DECLARE_DYNCREATE(CFile)

protected:
    int m_hFile;            ///< the system's handle, hFileNull when closed
    CString m_strFileName;  ///< the path the file was opened by

private:
    enum { kReadBufferSize = 4096 };
    void DropReadBuffer();
    void ThrowIfClosed() const;

    uint32_t position_;
    unsigned char* readBuffer_;
    uint32_t bufferStart_;
    uint32_t bufferLength_;
};
