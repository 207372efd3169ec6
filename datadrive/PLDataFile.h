// A file stream over a file inside a data drive, or over a plain disk file.
//
// A PLDataFile is opened by a virtual name, drive name '>' file name, through
// a data-drive manager (the default one unless another is attached), and is
// then read like any CFile: every loader of the library accepts it. With the
// create flag (CFile::modeCreate) the file is created, or replaced, for
// writing; a missing drive is then created as a new archive named after the
// manager's first search path and the drive part. With SetDiskFileOpen(1) a
// plain disk file of the whole name is tried first.
//
// Positions stay within [0, size]: there is no seeking past the end. Read,
// Write, Seek and GetPosition on a closed stream throw CFileException for
// operating-system error 6 (invalid handle).
//
// A write that fails (disk full, I/O error, the archive's size limit) throws,
// and so does every later write of the stream: the file is then not stored
// when the stream closes (a replaced file keeps its old contents).
//
// Closed means kept: a stream opened for writing by a virtual name commits
// its drive when it closes, so when Close returns the file is in the
// archive on disk (its data, a new directory, then the header, each
// flushed); a failed write commits nothing. An archive the create flag makes
// is made whole (its header written beside it and linked into place, which
// fails when the name exists: two processes creating it share one archive)
// and its folder is flushed.
//
// Threads: a stream belongs to one thread at a time; several threads may
// each read their own stream of one drive, beside one thread writing, and
// may open streams through one shared manager (the default one included).
//
// Where the behaviour is a choice of this library, docs/behaviour.md says
// what it does.
#pragma once

#include <cstdint>

#include "core/CFile.h"
#include "core/PLExport.h"
#include "datadrive/PLDataDriveFormat.h"

class PLDataDrive;
class PLDataDriveManager;

class PALLAS_API PLDataFile : public CFile {
public:
    PLDataFile();
    ~PLDataFile() override;
    PLDataFile(const PLDataFile&) = delete;
    PLDataFile& operator=(const PLDataFile&) = delete;

    uint32_t GetPosition() const override;
    // 1 if the stream is now open, else 0. `error` is never filled.
    int Open(const char* name, unsigned int flags, CFileException* error = nullptr) override;
    // Streams are not duplicated: null.
    CFile* Duplicate() const override;
    // The new position, or -1 (position unchanged) outside [0, size].
    int32_t Seek(int32_t offset, unsigned int from) override;
    // Does nothing: files in drives are written front to back.
    void SetLength(uint32_t length) override;
    uint32_t GetLength() const override;
    uint32_t Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    // Abort and Flush do nothing.
    void Abort() override;
    void Flush() override;
    void Close() override;

    PLDataDrive* GetParent() { return m_pParent; }
    // Null leaves the manager unchanged and returns 0; otherwise 1.
    int AttachDataDriveManager(PLDataDriveManager* manager);
    // From then on Open finds no drives.
    void DetachDataDriveManager();
    static void SetDiskFileOpen(int on);

    PL_DECLARE_DYNCREATE(PLDataFile)

protected:
    friend class PLDataDrive;

    enum { kModeClosed = 0, kModeRead = 1, kModeWrite = 2 };

    bool InDrive() const { return m_bOpen && m_pParent != nullptr; }
    void ThrowIfClosed() const;
    // The length the stream sees: the entry's size (a reader sees 0 when the
    // entry's data lies outside the archive's stream).
    uint32_t ReadableSize() const;
    void ClearState();
    // The drive's FileCreate and FileOpen: the stream is open on `entry` of
    // `drive`, at position 0, for reading or writing (`mode`).
    void OpenIn(PLDataDrive* drive, dd_FileEntry* entry, uint32_t mode);

    int32_t m_bOpen;
    dd_FileEntry* m_pEntry;
    uint32_t m_nPosition;
    uint32_t m_nMode;
    PLDataDrive* m_pParent;
    PLDataDriveManager* m_pManager;

private:
    static int m_bUseDiskFileOpen;
};
