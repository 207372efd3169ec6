/// \file
/// One open data-drive archive: its header and whole directory in memory,
/// the stream it lives in, and the PLDataFile streams open in it.
///
/// A drive is created or opened by file name (it then owns its stream) or on
/// a stream the caller opened, at that stream's current position, so an
/// archive may sit inside a larger file or in memory (CMemFile). The
/// directory reaches the archive through Update, which Close and the
/// destructor call, or, with SetCommitOnClose(1) (the manager's drives), at
/// every file's close and every erase; a stream opened by a virtual name
/// commits at its close whatever the drive's setting.
///
/// What is stored is never lost. The header is the one pointer to the
/// committed state, and nothing it reaches is overwritten: new data and a new
/// directory go into dead space that the committed state no longer uses
/// (replaced files, erased files, old directories) and that no reader holds,
/// or after the archive's end, always with the directory past every file's
/// data, and the header is written last, with a flush to disk before and
/// after it. So an archive saved into again and again stays bounded. An
/// archive without dead space keeps the classic layout (data back to back,
/// then the directory). A change that only erases files flips their flags
/// in place (one byte differs per file) unless a reader elsewhere holds the
/// directory; the directory is then written anew. A crash at any instant
/// leaves the state before the change or after it.
///
/// A reader gets whole versions. A stream opened for reading reads the
/// file as it was when it opened, to its end, whatever is replaced, erased
/// or committed meanwhile, in this drive or by another program: its range
/// is held (in memory, and, for drives opened by name, by a shared lock on
/// the range that every other open of the archive respects; see
/// CFile::LockSharedRange) until it closes, and no writer puts anything
/// there. A drive opened by name also holds its directory while it is the
/// one it read. A file that is being replaced opens as its committed
/// version. Space a reader holds is not reused while it is held: with
/// readers open, an archive may grow by at most what they hold, plus the
/// room their holes cost the placement of new data.
///
/// A drive opened by name sees other programs' commits: FileOpen and
/// FindFilename first read the 12-byte header and, when another writer
/// committed since, take the new directory (CheckForChanges does only
/// that). GetGeneration counts the directories the drive has taken, its own
/// commits included, so a game can tell when to load its files again.
///
/// A write that fails (disk full, I/O error, the archive's limit) throws on
/// and the file being written is not committed: a new name does not appear,
/// a replaced file keeps its old contents. The archive's offsets are 32-bit
/// and stream positions signed 32-bit: a write that would take the archive
/// past 2^31 - 1 bytes (directory and trailer included) is refused before a
/// byte goes out (CFileException, cause diskFull, the system's "file too
/// large" code).
///
/// One writer, readers never blocked: a drive opened by name takes its
/// archive's exclusive advisory lock at its first change (FileCreate,
/// FileErase, Create) and gives it back once the change is committed (or at
/// Close). A second writer, in this process or another, is refused (0, and
/// GetLastError says DD_ERROR_LOCKED). A drive whose archive changed on disk
/// since it read its directory reads it again when it takes the lock.
/// Readers take no write lock. A drive whose file could only be opened
/// read-only refuses FileCreate and FileErase at once (DD_ERROR_READ_ONLY).
/// A drive on a caller's stream takes no lock and notices no other
/// writer: the caller coordinates its writers.
///
/// Threads: a drive may be used from several threads at once. Any number of
/// threads may read, each through its own PLDataFile, beside one thread that
/// writes (FileCreate, writes, Update, FileErase); the directory and the table
/// of open streams are guarded by the drive's mutex, and reads of an archive
/// the drive opened by name are positional reads that share no stream
/// position. Entry pointers handed out (FindFilename, GetEntry) stay valid
/// until the drive closes, but what they point at changes when a file is
/// replaced or the drive takes another writer's directory, and GetEntry's
/// order changes then too; with a writer, read what you need through
/// PLDataFile instead. A PLDataFile itself belongs to one thread at a time.
/// Create, Open and Close must not run while other threads use the drive.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/PLExport.h"
#include "datadrive/PLDataDriveFormat.h"

class CFile;
class PLDataDirectory;
class PLDataDriveSpace;
class PLDataFile;

/// Why the last refused operation of a drive was refused (PLDataDrive::GetLastError).
enum PLDataDriveError {
    DD_OK = 0,           ///< nothing was refused
    DD_ERROR_NOT_OPEN,   ///< the drive is closed, or the stream given is unusable
    DD_ERROR_NO_CREATE,  ///< the drive's mode does not allow creating files
    DD_ERROR_READ_ONLY,  ///< the archive could only be opened read-only
    DD_ERROR_LOCKED,     ///< another writer holds the archive
    DD_ERROR_CHANGED,    ///< another writer changed or replaced the archive under unsaved changes
    DD_ERROR_BUSY,       ///< a file of the drive is being written, or the name is open
    DD_ERROR_BAD_NAME,   ///< null, or longer than 127 characters
    DD_ERROR_NOT_FOUND,  ///< no such file, or it is erased
    DD_ERROR_FULL        ///< the archive cannot address more (2^31 - 1 bytes)
};

/// How an open archive's bytes are used (PLDataDrive::GetSpaceSummary).
struct PLDataDriveSpaceSummary {
    uint64_t archiveBytes;    ///< the archive's length, from its start
    uint64_t dataArea;        ///< bytes between the header and the directory's offset
    uint64_t fileBytes;       ///< the live files' data
    int32_t files;            ///< live entries
    uint64_t erasedBytes;     ///< the erased entries' data
    int32_t erasedFiles;      ///< erased entries
    uint64_t directoryBytes;  ///< the committed directory and its trailer (0 without entries)
    uint64_t deadBytes;       ///< bytes that neither the header, the directory nor any entry's data takes
    uint64_t heldBytes;       ///< bytes this drive's readers hold
};

/// One open data-drive archive: its header and directory in memory, the
/// stream it lives in, and the PLDataFile streams open in it. See the top of
/// this header for the commit points, the write lock and threads.
class PALLAS_API PLDataDrive {
public:
    /// A closed drive.
    /// \param nOpenFiles slots the table of open streams starts with (it grows).
    explicit PLDataDrive(int nOpenFiles = 20);
    /// Closes the drive (writing its directory if it changed); never throws:
    /// a failing save is dropped and the archive keeps its committed state.
    ~PLDataDrive();
    PLDataDrive(const PLDataDrive&) = delete;
    PLDataDrive& operator=(const PLDataDrive&) = delete;

    /// Makes a new archive file (an existing file is emptied, unless another
    /// writer holds it). The drive owns the stream it opens.
    /// \param name the file's name; copied.
    /// \return 1, or 0 when the file cannot be created (GetLastError says
    ///         DD_ERROR_LOCKED when another writer holds it).
    int Create(const char* name);
    /// Writes a new archive at the current position of the caller's stream.
    /// \param file the caller's stream; it stays the caller's (never closed
    ///        or destroyed by the drive) and must outlive the drive's use of it.
    /// \return 1, or 0 for a null stream.
    int Create(CFile* file);
    /// Opens an archive file, read-write or else read-only. The drive owns
    /// the stream it opens.
    /// \param name the file's name; copied.
    /// \param mode bit value 2 allows creating files; the other bits are kept.
    /// \return 1, or 0 when it cannot be opened or is not a valid archive.
    int Open(const char* name, uint32_t mode);
    /// Reads the archive that starts at the current position of the caller's
    /// stream.
    /// \param file the caller's stream; it stays the caller's.
    /// \param mode as for Open by name.
    /// \return 1, or 0 when it is not a valid archive (the stream stays open).
    int Open(CFile* file, uint32_t mode);
    /// Closes the streams open in the drive, writes the directory if it
    /// changed and releases everything; the drive is closed afterwards even
    /// when the write throws (CFileException).
    /// \return 1.
    int Close();
    /// Writes the directory and header when they changed (deferred while a
    /// file is being written, until it closes).
    /// \return 1; a failing write throws CFileException and the drive stays dirty.
    int Update();
    /// Closed means kept: with `on` non-zero every change commits as it is
    /// made, by the same protocol as Update. A stream being written commits
    /// when it closes (when PLDataFile::Close returns, the file is in the
    /// archive), FileErase commits before it returns, and a failed or
    /// discarded write commits nothing. 0, the default for drives made
    /// directly, keeps the commit points Update, Close and destruction.
    /// Drives that a manager opens have it on.
    /// \param on non-zero to commit every change as it is made.
    void SetCommitOnClose(int on);
    /// \return 1 when every change commits as it is made (SetCommitOnClose), else 0.
    int GetCommitOnClose() const;
    /// Closes the drive without writing: the changes since the last commit
    /// are dropped and the archive keeps its stored state. Streams still open
    /// are closed first (a file being written is not stored).
    /// \return 1.
    int Discard();

    /// Looks a name up, case-insensitively.
    /// \param name the name; null finds nothing.
    /// \return the entry (erased or not), owned by the drive and valid until
    ///         it closes, or null.
    dd_FileEntry* FindFilename(const char* name);
    /// \param index 0 to GetNumberOfEntries() - 1.
    /// \return entry `index` in the directory's present order (owned by the
    ///         drive, valid until it closes), or null for any other index.
    dd_FileEntry* GetEntry(int index);
    /// \return the number of entries, erased ones included.
    int GetNumberOfEntries() const;
    /// \return the number of PLDataFile streams open in the drive.
    int GetNumberOfFilesOpen() const;
    /// \return the name the drive was created or opened with (owned by the
    ///         drive), or null for a drive on a caller's stream or a closed drive.
    const char* GetName() const { return m_pszName; }
    /// \return the archive's stream (owned by the drive when it was opened
    ///         by name), or null while the drive is closed.
    CFile* GetFile() const { return m_pFile; }

    /// Creates or replaces a file and opens a stream on it for writing; one
    /// writer per drive. Where the drive commits it: see SetCommitOnClose.
    /// \param name 1 to 127 characters; an existing entry of that name (any
    ///        letter case, erased or not) is reused.
    /// \param file a closed stream; the caller keeps owning it, and it is
    ///        listed in the drive until it closes.
    /// \param time the creation time to store, or null for now; copied.
    /// \return 1, or 0 with the reason in GetLastError.
    int FileCreate(const char* name, PLDataFile* file, const dd_FileTime* time);
    /// Opens a stream on a stored file for reading.
    /// \param name the file's name, any letter case.
    /// \param file a closed stream; the caller keeps owning it.
    /// \return 1, or 0 when the name is missing, erased or being written.
    int FileOpen(const char* name, PLDataFile* file);
    /// Takes a stream out of the drive (PLDataFile::Close calls it). A stream
    /// being written records its file, and commits it when the drive or the
    /// stream commits at close.
    /// \param file the stream.
    /// \return 1, or 0 if it is not open in this drive.
    int FileClose(PLDataFile* file);
    /// Closes every stream open in the drive.
    void FileCloseAll();
    /// Closes the drive's writer without storing what it wrote: a new name
    /// does not appear, a replaced file keeps its old contents.
    /// \param file the stream open for writing in this drive.
    /// \return 1, or 0 if it is not this drive's writer.
    int FileDiscard(PLDataFile* file);
    /// Marks a file erased (committed at once when SetCommitOnClose is on).
    /// \param name the file's name, any letter case.
    /// \return 1, or 0 if it is missing, erased or open (reason in GetLastError).
    int FileErase(const char* name);

    /// \return why the last refused FileCreate, FileErase or Create was
    ///         refused: a PLDataDriveError code.
    int GetLastError() const;
    /// \param code a PLDataDriveError code.
    /// \return a short English text, static (never freed).
    static const char* ErrorText(int code);
    /// \return true when the archive could only be opened read-only.
    bool IsReadOnly() const { return session_.readOnly; }
    /// \return the highest stream position (archive start included) that an
    ///         archive may reach: the stream's positions are signed 32-bit.
    static uint64_t Limit();
    /// \param entries a number of directory entries.
    /// \return the bytes a directory of that many entries takes, its
    ///         trailer included.
    static uint64_t DirectorySize(uint64_t entries);
    /// \return the header as the archive holds it (its committed state).
    dd_Header GetHeader() const;
    /// \return the number of entries whose data lies outside the archive, or
    ///         whose stored name had no terminator in its field: signs of a
    ///         damaged archive (such entries read as empty files, their names
    ///         cut to 127 characters).
    int GetNumberOfDamagedEntries() const;
    /// Reads an archive header at the stream's position: the one reader of
    /// headers for tools.
    /// \param file the stream; the caller's.
    /// \param header receives the header when it is one; may be null.
    /// \return 1 when it has the "DDRV" signature, 0 when the stream ends
    ///         first or holds something else.
    static int ReadArchiveHeader(CFile* file, dd_Header* header);

    /// Reads the archive's header (one 12-byte read) and, when another
    /// writer committed since the drive read its directory, takes the new
    /// directory. FileOpen and FindFilename do this first. Streams already
    /// open keep the version they opened. Nothing is read for a drive on a
    /// caller's stream, or while this drive holds the write lock.
    /// \return 1 when a new directory was taken, 0 when nothing changed or
    ///         the header cannot be read (the drive keeps what it has).
    int CheckForChanges();
    /// \return how many directories the drive has taken since it opened:
    ///         its own commits and other writers' (CheckForChanges). A game
    ///         that remembers it knows when to load its files again.
    uint32_t GetGeneration() const;
    /// \return how the archive's bytes are used, as the committed directory
    ///         says (all zero for a closed drive).
    PLDataDriveSpaceSummary GetSpaceSummary() const;

private:
    friend class PLDataFile;
    typedef std::lock_guard<std::recursive_mutex> Guard;
    typedef std::pair<uint64_t, uint64_t> Range;
    // Ranges as hash keys: an open looks its range up among thousands of
    // closed readers' (lingering), and a hash touches far less memory than
    // a tree does.
    struct RangeHash {
        size_t operator()(const Range& range) const
        {
            return std::hash<uint64_t>()(range.first * 0x9E3779B97F4A7C15ull ^ range.second);
        }
    };

    // A stream open in the drive: a reader holds its version's bytes.
    struct StreamRecord {
        PLDataFile* file;
        dd_FileEntry* entry;  // its record in the directory (for names)
        bool writer;
        Range held;           // empty for a writer or an empty file
    };

    bool IsOpen() const { return m_pFile != nullptr; }
    // The writer `file` commits the drive when it closes, whatever the
    // drive's own setting (streams opened by a virtual name).
    void CommitWhenClosed(PLDataFile* file);
    int CreateStream(CFile* file);
    int OpenStream(CFile* file, uint32_t mode);
    int OpenOrRelease(CFile* file, uint32_t mode);
    void Release();
    PLDataFile* Writer() const { return session_.writer.file; }
    int FindOpen(const PLDataFile* file) const;
    void WriteDirectoryNow();
    void Commit(uint64_t at);
    // Where the live directory and trailer end (0 when none is written).
    uint64_t LiveEnd() const;
    // Where new data goes when no dead space takes it: the end of the data
    // area, past the live directory, or past the stream's end when a
    // reader holds something beyond the data area.
    uint64_t OpenEnd() const;
    // Notes the committed state in the space bookkeeping.
    void NoteCommitted();
    // Where a new file goes (`expected` bytes, the size of the file it
    // replaces, pick the place) and how far it may grow there.
    uint64_t PlaceData(uint32_t expected, uint64_t* room) const;
    uint64_t PlaceDirectory(uint32_t count) const;
    // Copies what the writer wrote so far to a place where it can grow to
    // `size` bytes and more: a gap of twice that, else the open end.
    void MoveWriter(dd_FileEntry& entry, uint64_t size);
    // The end of data written moves past `end`.
    void NoteDataEnd(uint64_t end);
    // The test for ranges that other opens of the archive hold.
    std::function<bool(uint64_t, uint64_t, std::pair<uint64_t, uint64_t>*)> Elsewhere() const;
    bool Fits(uint64_t dataEnd, uint32_t entries) const;
    int Refuse(int code);
    // Takes the write lock (drives opened by name) and rereads a directory
    // that another writer changed. False, with the reason, when refused.
    bool BeginChange();
    void EndChange();
    bool Reload();
    bool FollowReplacedArchive();
    // Readers: a range held against every writer, in memory and (drives
    // opened by name) by a shared lock. False when the lock cannot be taken.
    bool Hold(const Range& range);
    void LetGo(const Range& range);
    // A closed reader's range: its lock stays while the range is live.
    void Linger(const Range& range);
    // Lets go of lingering ranges that the committed state no longer uses.
    void PruneLingering();
    // Gives back the shared lock on `range` (and, where locks merge, takes
    // again those of the other ranges held that overlap it).
    void UnlockRange(const Range& range);
    // Holds the committed directory while no write lock keeps writers out.
    void HoldDirectory();
    void LetGoDirectory();
    // True when another open of the archive may take a commit while this
    // drive looks (a drive opened by name without the write lock).
    bool SharesWriters() const { return m_bOwnFile && !session_.writeLocked; }
    // Reads the header (positional) into `header`; false when it cannot.
    bool ReadCommittedHeader(dd_Header& header) const;
    // Takes the directory `seen` leads to, holding it while it is read;
    // false when the archive changes all the time or is damaged.
    bool TakeDirectory(dd_Header seen);
    // The stream's positional reads and writes.
    uint32_t ReadData(uint64_t at, void* buffer, uint32_t count);
    void WriteData(PLDataFile* file, uint32_t position, const void* buffer, uint32_t count);
    void UndoFailedWriter();
    // Bytes of the stream from the archive start on, as far as the drive
    // knows them: the stream's length at opening, extended by every write of
    // the drive (kept here so that reads need no query of the stream).
    uint64_t Available() const;
    void NoteWritten(uint64_t end);

    // The file being written, to take back if one of its writes fails.
    struct WriterUndo {
        PLDataFile* file = nullptr;
        dd_FileEntry* entry = nullptr;
        dd_FileEntry previous = dd_FileEntry();  // the entry before it was reused
        bool wasNew = false;      // the entry was appended for this file
        bool dirty = false;       // m_bDirty and structural before
        bool structural = false;
        bool failed = false;      // a write failed: the file is not committed
        bool commit = false;      // commit when it closes (CommitWhenClosed)
        long osError = 0;         // and the error to report again
        uint64_t room = 0;        // the size it may reach where it was placed
    };
    // What an open archive holds beside the members above; Release starts
    // it afresh in one assignment.
    struct Session {
        // Update was asked for while a stream was being written.
        bool updatePending = false;
        // The stream's known length; see Available.
        uint64_t streamEnd = 0;
        // The header as the archive holds it: what readers see.
        dd_Header committed = {{0, 0, 0, 0}, 0, 0};
        // The directory changed beyond erased flags since the last commit.
        bool structural = false;
        bool readOnly = false;
        bool writeLocked = false;
        int damaged = 0;
        WriterUndo writer = WriterUndo();
        // The committed directory this drive holds (HoldDirectory), or empty.
        Range heldDirectory = Range(0, 0);
        // Ranges of closed readers whose lock is kept while they are live
        // data of the committed state, so that opening them again takes
        // no lock (Linger).
        std::unordered_set<Range, RangeHash> lingering;
        // The archive's file name made absolute (drives opened by name).
        std::string path;
    };

    char* m_pszName;
    dd_Header m_header;
    bool m_bOwnFile;
    CFile* m_pFile;
    uint32_t m_nBase;
    uint32_t m_dwMode;
    bool m_bDirty;
    std::vector<StreamRecord> open_;
    // The entries (the directory in memory), their order and name index.
    std::unique_ptr<PLDataDirectory> directory_;
    // Committed ranges, readers' holds, gaps and placement.
    std::unique_ptr<PLDataDriveSpace> space_;
    Session session_;
    int lastError_;
    uint32_t generation_;
    // SetCommitOnClose.
    bool commitOnClose_;
    mutable std::recursive_mutex mutex_;
};
