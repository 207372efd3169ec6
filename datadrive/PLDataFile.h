/// \file
/// A file stream over a file inside a data drive, or over a plain disk file.
///
/// A PLDataFile is opened by a virtual name, drive name '>' file name, through
/// a data-drive manager (the default one unless another is attached), and is
/// then read like any CFile: every loader of the library accepts it. With the
/// create flag (CFile::modeCreate) the file is created, or replaced, for
/// writing; a missing drive is then created as a new archive named after the
/// manager's first search path and the drive part. With SetDiskFileOpen(1) a
/// plain disk file of the whole name is tried first.
///
/// Positions stay within [0, size]: there is no seeking past the end. Read,
/// Write, Seek and GetPosition on a closed stream throw CFileException for
/// operating-system error 6 (invalid handle).
///
/// A write that fails (disk full, I/O error, the archive's size limit) throws,
/// and so does every later write of the stream: the file is then not stored
/// when the stream closes (a replaced file keeps its old contents).
///
/// Closed means kept: a stream opened for writing by a virtual name commits
/// its drive when it closes, so when Close returns the file is in the
/// archive on disk (its data, a new directory, then the header, each
/// flushed); a failed write commits nothing. An archive the create flag makes
/// is made whole (its header written beside it and linked into place, which
/// fails when the name exists: two processes creating it share one archive)
/// and its folder is flushed.
///
/// A stream opened for reading reads the version of the file it opened,
/// whole, whatever is replaced or committed meanwhile (PLDataDrive.h); open
/// it again to read a newer version.
///
/// Threads: a stream belongs to one thread at a time; several threads may
/// each read their own stream of one drive, beside one thread writing, and
/// may open streams through one shared manager (the default one included).
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>

#include "core/CFile.h"
#include "core/PLExport.h"
#include "datadrive/PLDataDriveFormat.h"

class PLDataDrive;
class PLDataDriveManager;

/// A file stream over a file inside a data drive (opened by a virtual name,
/// drive '>' file), or over a plain disk file. See the top of this header.
class PALLAS_API PLDataFile : public CFile {
public:
    /// A closed stream that will ask the default manager of this moment
    /// (PLDataDriveManager::GetInstance) for its drives.
    PLDataFile();
    /// Closes the stream; never throws (a failing commit at close is dropped:
    /// the archive keeps its committed state).
    ~PLDataFile() override;
    PLDataFile(const PLDataFile&) = delete;
    PLDataFile& operator=(const PLDataFile&) = delete;

    /// \return the position inside the file; throws CFileException (error 6)
    ///         on a closed stream.
    uint32_t GetPosition() const override;
    /// Opens a file by its virtual name: for reading, or with
    /// CFile::modeCreate created (or replaced) for writing, its drive made
    /// when missing. A stream opened for writing this way commits its drive
    /// when it closes. An open stream is closed first.
    /// \param name "drive>file", or a file of the default drive; not kept.
    /// \param flags CFile open flags; only modeCreate matters in a drive.
    /// \param error never filled.
    /// \return 1 if the stream is now open, else 0.
    int Open(const char* name, unsigned int flags, CFileException* error = nullptr) override;
    /// \return null: streams are not duplicated.
    CFile* Duplicate() const override;
    /// Moves the position within [0, size].
    /// \param offset the distance.
    /// \param from CFile::begin, current or end.
    /// \return the new position, or -1 (position unchanged) outside [0, size];
    ///          throws CFileException on a closed stream.
    int32_t Seek(int32_t offset, unsigned int from) override;
    /// Does nothing: files in drives are written front to back.
    /// \param length ignored.
    void SetLength(uint32_t length) override;
    /// \return the file's size (0 for a file whose data lies outside its
    ///         archive), or the disk file's length.
    uint32_t GetLength() const override;
    /// Reads from the position on.
    /// \param buffer receives up to `count` bytes; the caller's.
    /// \param count the most to read.
    /// \return the bytes read (0 at the end, or on a stream open for
    ///          writing); throws CFileException on a closed stream or when the
    ///          archive's stream fails.
    uint32_t Read(void* buffer, uint32_t count) override;
    /// Writes at the position; on a stream open for reading nothing happens.
    /// A failing write throws CFileException, and so does every later one:
    /// the file is then not stored when the stream closes.
    /// \param buffer the bytes; the caller's.
    /// \param count how many.
    void Write(const void* buffer, uint32_t count) override;
    /// Does nothing.
    void Abort() override;
    /// Does nothing: a file in a drive reaches the disk when it is committed.
    void Flush() override;
    /// Closes the stream. A file being written is recorded in its drive, and
    /// committed (on disk when Close returns) when the stream was opened by a
    /// virtual name or its drive commits at close; a failed commit throws
    /// CFileException and leaves the archive as it was.
    void Close() override;

    /// \return the drive the stream is open in (owned by it or its
    ///         manager), or null for a disk file or a closed stream.
    PLDataDrive* GetParent() { return m_pParent; }
    /// Makes `manager` the one Open asks for drives.
    /// \param manager kept, not owned; it must outlive the stream's opens.
    /// \return 1, or 0 for null (the manager stays unchanged).
    int AttachDataDriveManager(PLDataDriveManager* manager);
    /// Forgets the manager: from then on Open finds no drives.
    void DetachDataDriveManager();
    /// Makes Open of every stream try the name as a plain disk file first.
    /// \param on non-zero to try disk files first.
    static void SetDiskFileOpen(int on);

    PL_DECLARE_DYNCREATE(PLDataFile)

protected:
    friend class PLDataDrive;

    enum { kModeClosed = 0, kModeRead = 1, kModeWrite = 2 };

    /// \return true when the stream is open on a file inside a drive (not a
    ///         disk file, not closed).
    bool InDrive() const { return m_bOpen && m_pParent != nullptr; }
    /// Throws CFileException for operating-system error 6 (invalid handle)
    /// when the stream is closed; returns otherwise.
    void ThrowIfClosed() const;
    /// The length the stream sees (only for a stream open in a drive).
    /// \return a reader: the size of the version it opened, 0 when that
    ///         version's data lies outside the archive's stream; a writer:
    ///         the bytes written so far.
    uint32_t ReadableSize() const;
    /// Marks the stream closed: no entry, no drive, position 0. Leaves the
    /// drive's list of open streams and the disk file alone.
    void ClearState();
    /// The drive's FileCreate and FileOpen: the stream is open on `entry` of
    /// `drive`, at position 0, for reading or writing.
    /// \param drive the drive, kept; not owned.
    /// \param entry the file's record in the drive's directory, kept; owned
    ///        by the drive.
    /// \param mode kModeRead or kModeWrite.
    void OpenIn(PLDataDrive* drive, dd_FileEntry* entry, uint32_t mode);
    /// As OpenIn above, for a version of the file other than what `entry`
    /// says now (a reader of a file being replaced reads the committed one).
    /// \param drive the drive, kept; not owned.
    /// \param entry the file's record in the drive's directory, kept.
    /// \param mode kModeRead or kModeWrite.
    /// \param offset where the version's data starts, from the archive's start.
    /// \param length the version's size (0 for a writer).
    void OpenIn(PLDataDrive* drive, dd_FileEntry* entry, uint32_t mode, uint32_t offset, uint32_t length);

    int32_t m_bOpen;                 ///< non-zero while the stream is open, in a drive or on a disk file
    dd_FileEntry* m_pEntry;          ///< the file's record in its drive's directory (the drive's), or null
    uint32_t m_nPosition;            ///< the position inside a file in a drive
    uint32_t m_nMode;                ///< kModeClosed, kModeRead or kModeWrite for a file in a drive
    PLDataDrive* m_pParent;          ///< the drive the stream is open in (not owned), or null
    PLDataDriveManager* m_pManager;  ///< the manager Open asks for drives (not owned), or null

private:
    static int m_bUseDiskFileOpen;
    // The version the stream reads or writes: where its data starts in the
    // archive and how long it is. A reader's never change while it is open.
    uint32_t dataOffset_;
    uint32_t length_;
};
