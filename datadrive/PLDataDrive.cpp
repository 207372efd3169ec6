// One open data-drive archive and the file operations inside it.
#include "datadrive/PLDataDrive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/CFile.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/PLDataFile.h"
#include "datadrive/internal/PLDataDirectory.h"
#include "datadrive/internal/PLDataDriveIO.h"

namespace {

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}

uint64_t DirectoryBytes(uint32_t entries)
{
    return static_cast<uint64_t>(entries) * DD_ENTRY_SIZE + DD_TRAILER_SIZE;
}

// The archive's name made absolute when it is opened, so that a later
// change of the current folder does not make it name another file.
std::string AbsolutePath(const char* name)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? std::string(name) : absolute.string();
}

[[noreturn]] void ThrowTooLarge()
{
    CFileException::ThrowOsError(PLFileSystem::TooLargeErrorCode());
}

}  // namespace

PLDataDrive::PLDataDrive(int nOpenFiles)
    : m_pszName(nullptr),
      m_header(),
      m_bOwnFile(false),
      m_pFile(nullptr),
      m_nBase(0),
      m_dwMode(0),
      m_nFilesOpen(0),
      m_bDirty(false),
      directory_(new PLDataDirectory),
      lastError_(DD_OK),
      commitOnClose_(false)
{
    m_openFiles.SetSize(nOpenFiles > 0 ? nOpenFiles : 0);
    Release();
}

PLDataDrive::~PLDataDrive()
{
    try {
        Close();
    } catch (...) {
        // A destructor never throws: the save failed, the drive is closed.
    }
}

uint64_t PLDataDrive::Limit()
{
    return static_cast<uint64_t>(INT32_MAX);
}

dd_Header PLDataDrive::GetHeader() const
{
    Guard guard(mutex_);
    return session_.committed;
}

int PLDataDrive::GetNumberOfDamagedEntries() const
{
    Guard guard(mutex_);
    return session_.damaged;
}

int PLDataDrive::ReadArchiveHeader(CFile* file, dd_Header* header)
{
    dd_Header read;
    if (file == nullptr || !PLDataDriveIO::ReadHeader(file, read))
        return 0;
    if (header != nullptr)
        *header = read;
    return 1;
}

int PLDataDrive::GetLastError() const
{
    Guard guard(mutex_);
    return lastError_;
}

const char* PLDataDrive::ErrorText(int code)
{
    switch (code) {
    case DD_OK:
        return "no error";
    case DD_ERROR_NOT_OPEN:
        return "the drive is not open";
    case DD_ERROR_NO_CREATE:
        return "the drive was opened without the right to create files";
    case DD_ERROR_READ_ONLY:
        return "the archive is read-only";
    case DD_ERROR_LOCKED:
        return "another program or drive is writing to the archive";
    case DD_ERROR_CHANGED:
        return "another writer changed the archive while this drive had unsaved changes";
    case DD_ERROR_BUSY:
        return "a file of the drive is being written, or the file is open";
    case DD_ERROR_BAD_NAME:
        return "names have 1 to 127 characters";
    case DD_ERROR_NOT_FOUND:
        return "no such file in the archive";
    case DD_ERROR_FULL:
        return "the archive would pass its limit of 2147483647 bytes";
    default:
        return "unknown error";
    }
}

void PLDataDrive::SetCommitOnClose(int on)
{
    Guard guard(mutex_);
    commitOnClose_ = on != 0;
}

int PLDataDrive::GetCommitOnClose() const
{
    Guard guard(mutex_);
    return commitOnClose_ ? 1 : 0;
}

void PLDataDrive::CommitWhenClosed(PLDataFile* file)
{
    Guard guard(mutex_);
    if (file != nullptr && Writer() == file)
        session_.writer.commit = true;
}

int PLDataDrive::Refuse(int code)
{
    lastError_ = code;
    return 0;
}

// ---------------------------------------------------------------------------
// Opening and closing

int PLDataDrive::Create(const char* name)
{
    Guard guard(mutex_);
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
    session_.path = AbsolutePath(name);
    CFile* file = new CFile;
    m_pFile = file;
    m_bOwnFile = true;
    // The file is emptied only once its write lock is held: another
    // writer's archive is never cut short.
    if (!file->Open(name, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                              CFile::shareDenyNone)) {
        Release();
        return 0;
    }
    try {
        if (!file->LockExclusive()) {
            Release();
            return Refuse(DD_ERROR_LOCKED);
        }
        session_.writeLocked = true;
        file->SetLength(0);
    } catch (...) {
        Release();
        throw;
    }
    return CreateStream(file);
}

int PLDataDrive::Create(CFile* file)
{
    Guard guard(mutex_);
    Close();
    if (file == nullptr)
        return 0;
    m_pFile = file;
    m_bOwnFile = false;
    return CreateStream(file);
}

// Writes a new archive's header at the stream's position. A stream that
// fails leaves the drive closed (releasing what it made) and throws on.
int PLDataDrive::CreateStream(CFile* file)
{
    try {
        m_nBase = file->GetPosition();
        session_.streamEnd = file->GetLength();
        m_header = PLDataDriveIO::NewHeader();
        PLDataDriveIO::WriteHeader(file, m_nBase, m_header);
    } catch (...) {
        Release();
        throw;
    }
    NoteWritten(static_cast<uint64_t>(m_nBase) + DD_HEADER_SIZE);
    session_.committed = m_header;
    m_dwMode = 2;
    m_bDirty = true;
    return 1;
}

int PLDataDrive::Open(const char* name, uint32_t mode)
{
    Guard guard(mutex_);
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
    session_.path = AbsolutePath(name);
    CFile* file = new CFile;
    m_pFile = file;
    m_bOwnFile = true;
    if (!file->Open(name, CFile::modeReadWrite | CFile::shareDenyNone)) {
        if (!file->Open(name, CFile::modeRead | CFile::shareDenyNone)) {
            Release();
            return 0;
        }
        session_.readOnly = true;
    }
    return OpenOrRelease(file, mode);
}

int PLDataDrive::Open(CFile* file, uint32_t mode)
{
    Guard guard(mutex_);
    Close();
    if (file == nullptr)
        return 0;
    m_pFile = file;
    m_bOwnFile = false;
    return OpenOrRelease(file, mode);
}

// A failed open, refused or thrown, leaves nothing behind.
int PLDataDrive::OpenOrRelease(CFile* file, uint32_t mode)
{
    try {
        if (OpenStream(file, mode))
            return 1;
    } catch (...) {
        Release();
        throw;
    }
    Release();
    return 0;
}

// Reads the header and directory at the stream's position. On 0 the caller
// releases what was taken.
int PLDataDrive::OpenStream(CFile* file, uint32_t mode)
{
    m_nBase = file->GetPosition();
    session_.streamEnd = file->GetLength();
    if (!PLDataDriveIO::ReadHeader(file, m_header))
        return 0;
    // The directory must lie inside the stream before its size is trusted.
    if (!PLDataDriveIO::DirectoryFits(m_header, Available()))
        return 0;
    if (m_header.numEntries > 0) {
        std::vector<dd_FileEntry> entries;
        try {
            entries.resize(m_header.numEntries);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        uint32_t unterminated = 0;
        if (!PLDataDriveIO::ReadDirectory(file, m_nBase, m_header, entries.data(), &unterminated))
            return 0;
        directory_->Replace(entries, {});
        session_.damaged = directory_->CountDamage(Available(), unterminated);
    }
    session_.committed = m_header;
    NoteCommitted();
    m_bDirty = false;
    session_.structural = false;
    m_dwMode = mode;
    return 1;
}

int PLDataDrive::Close()
{
    Guard guard(mutex_);
    if (!IsOpen()) {
        Release();
        return 1;
    }
    // The directory is written once, below, not when the last writer closes.
    session_.updatePending = false;
    FileCloseAll();
    try {
        Update();
    } catch (...) {
        Release();
        throw;
    }
    Release();
    return 1;
}

int PLDataDrive::Discard()
{
    Guard guard(mutex_);
    if (IsOpen()) {
        PLDataFile* writer = Writer();
        if (writer != nullptr)
            FileDiscard(writer);
        session_.updatePending = false;
        m_bDirty = false;
        FileCloseAll();
    }
    Release();
    return 1;
}

// Frees everything the drive holds and leaves it closed, without writing.
// Closing the drive's own stream gives back its write lock.
void PLDataDrive::Release()
{
    // Streams still listed (only after a failure) forget the drive.
    for (int i = 0; i < m_nFilesOpen; ++i)
        static_cast<PLDataFile*>(m_openFiles[i])->ClearState();
    for (int i = 0; i < m_openFiles.GetSize(); ++i)
        m_openFiles[i] = nullptr;
    m_nFilesOpen = 0;
    directory_->Clear();
    if (m_bOwnFile)
        delete m_pFile;
    m_pFile = nullptr;
    m_bOwnFile = false;
    m_nBase = 0;
    m_dwMode = 0;
    m_bDirty = false;
    // A closed drive's header: the signature, nothing else.
    m_header = PLDataDriveIO::NewHeader();
    m_header.dirOffset = 0;
    session_ = Session();
    session_.committed = m_header;
    delete[] m_pszName;
    m_pszName = nullptr;
}

int PLDataDrive::Update()
{
    Guard guard(mutex_);
    if (!IsOpen())
        return 1;
    if (Writer() != nullptr) {
        // The directory's place is where the writer's data is going.
        if (m_bDirty && m_header.numEntries > 0)
            session_.updatePending = true;
        return 1;
    }
    if (m_header.numEntries > 0 && m_bDirty)
        WriteDirectoryNow();
    EndChange();
    return 1;
}

// The commit: the directory and trailer where nothing live lies, a flush,
// the header, a flush. Until the header lands the archive is as before.
void PLDataDrive::WriteDirectoryNow()
{
    if (directory_->Sort())
        session_.structural = true;
    const uint32_t count = m_header.numEntries;
    // Only erased flags changed: the directory is rewritten where it is,
    // differing from the live one in those flags alone.
    const bool inPlace = !session_.structural && session_.committed.numEntries == count &&
                         session_.committed.dirOffset == m_header.dirOffset;
    const uint64_t at = inPlace ? session_.committed.dirOffset : PlaceDirectory(count);
    const uint64_t end = m_nBase + at + DirectoryBytes(count);
    if (end > Limit())
        ThrowTooLarge();
    PLDataDriveIO::WriteDirectory(m_pFile, m_nBase + at, directory_->Order());
    NoteWritten(end);
    m_pFile->Flush();
    dd_Header header = m_header;
    header.dirOffset = static_cast<uint32_t>(at);
    PLDataDriveIO::WriteHeader(m_pFile, m_nBase, header);
    m_pFile->Flush();
    m_header = header;
    session_.committed = header;
    NoteCommitted();
    m_bDirty = false;
    session_.structural = false;
    session_.updatePending = false;
}

uint64_t PLDataDrive::LiveEnd() const
{
    if (session_.committed.numEntries == 0)
        return 0;
    return session_.committed.dirOffset + DirectoryBytes(session_.committed.numEntries);
}

uint32_t PLDataDrive::DataStart() const
{
    // Past the live directory, what the committed header reaches, and what
    // was written since. Fits() has kept every position within 31 bits.
    uint64_t start = std::max<uint64_t>(LiveEnd(), m_header.dirOffset);
    if (session_.committedEnd > DD_HEADER_SIZE)
        start = std::max(start, session_.committedEnd);
    return static_cast<uint32_t>(start);
}

// True when data ending at `dataEnd` (from the archive start) leaves room
// for a directory of `entries` entries within the limit.
bool PLDataDrive::Fits(uint64_t dataEnd, uint32_t entries) const
{
    return m_nBase + dataEnd + DirectoryBytes(entries) <= Limit();
}

uint64_t PLDataDrive::Available() const
{
    return session_.streamEnd > m_nBase ? session_.streamEnd - m_nBase : 0;
}

void PLDataDrive::NoteWritten(uint64_t end)
{
    if (end > session_.streamEnd)
        session_.streamEnd = end;
}

// ---------------------------------------------------------------------------
// The write lock

bool PLDataDrive::BeginChange()
{
    if (session_.writeLocked || !m_bOwnFile)
        return true;
    try {
        if (!m_pFile->LockExclusive()) {
            Refuse(DD_ERROR_LOCKED);
            return false;
        }
        session_.writeLocked = true;
        // Compacting replaces the archive by a new file under its name: a
        // change goes there, never into the replaced copy.
        if (!m_pFile->IsFileAtName(session_.path.c_str()))
            return FollowReplacedArchive();
        if (Reload())
            return true;
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
    Refuse(DD_ERROR_CHANGED);
    return false;
}

// The archive's name now names another file (pallas drive compact renamed
// a new archive into place). A drive with nothing open and nothing unsaved
// opens that file instead, under its lock; otherwise the change is refused.
bool PLDataDrive::FollowReplacedArchive()
{
    EndChange();
    int refusal = DD_OK;
    CFile* fresh = nullptr;
    if (m_nFilesOpen > 0 || (m_bDirty && m_header.numEntries > 0)) {
        refusal = DD_ERROR_CHANGED;
    } else {
        fresh = new CFile;
        if (!fresh->Open(session_.path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone))
            refusal = DD_ERROR_CHANGED;
        else if (!fresh->LockExclusive())
            refusal = DD_ERROR_LOCKED;
    }
    if (refusal != DD_OK) {
        delete fresh;
        Refuse(refusal);
        return false;
    }
    delete m_pFile;  // closing it gives back its lock
    m_pFile = fresh;
    session_.writeLocked = true;
    if (!OpenStream(fresh, m_dwMode)) {
        Release();
        Refuse(DD_ERROR_NOT_OPEN);
        return false;
    }
    return true;
}

// Gives the lock back once nothing uncommitted is left.
void PLDataDrive::EndChange()
{
    if (!session_.writeLocked || m_bDirty || Writer() != nullptr)
        return;
    m_pFile->UnlockExclusive();
    session_.writeLocked = false;
}

// Under the lock: when another writer has committed since the directory was
// read, read it again; open streams keep their files by name. False when
// that cannot be done without losing this drive's own unsaved changes, or
// when a file open here is gone from the archive (it was rewritten whole).
bool PLDataDrive::Reload()
{
    // Positional reads: the stream's read buffer may hold what this drive
    // read before the other writer's commit.
    dd_Header onDisk;
    unsigned char raw[DD_HEADER_SIZE];
    const uint64_t length = m_pFile->GetLength();
    if (m_pFile->ReadAt(m_nBase, raw, sizeof raw) != sizeof raw ||
        !PLDataDriveIO::DecodeHeader(raw, onDisk))
        return false;
    if (onDisk.dirOffset == session_.committed.dirOffset && onDisk.numEntries == session_.committed.numEntries)
        return true;
    if (m_bDirty && m_header.numEntries > 0)
        return false;
    const uint64_t available = length > m_nBase ? length - m_nBase : 0;
    if (!PLDataDriveIO::DirectoryFits(onDisk, available))
        return false;
    const uint32_t count = onDisk.numEntries;
    const uint32_t bytes = count * DD_ENTRY_SIZE;  // DirectoryFits kept it within the stream
    std::vector<dd_FileEntry> entries(count);
    if (count > 0 &&
        m_pFile->ReadAt(static_cast<uint64_t>(m_nBase) + onDisk.dirOffset, entries.data(), bytes) != bytes)
        return false;
    const uint32_t unterminated = PLDataDriveIO::DecodeDirectory(entries.data(), count);
    // Open streams keep their entries, by name, in the same places.
    std::vector<const char*> needed;
    for (int i = 0; i < m_nFilesOpen; ++i)
        needed.push_back(static_cast<PLDataFile*>(m_openFiles[i])->m_pEntry->name);
    if (!directory_->Replace(entries, needed))
        return false;
    m_header = onDisk;
    session_.committed = onDisk;
    session_.streamEnd = length;
    session_.damaged = directory_->CountDamage(Available(), unterminated);
    NoteCommitted();
    return true;
}

// ---------------------------------------------------------------------------
// Directory

dd_FileEntry* PLDataDrive::FindFilename(const char* name)
{
    Guard guard(mutex_);
    return directory_->Find(name);
}

dd_FileEntry* PLDataDrive::GetEntry(int index)
{
    Guard guard(mutex_);
    if (index < 0 || static_cast<uint32_t>(index) >= directory_->Count())
        return nullptr;
    return directory_->At(static_cast<uint32_t>(index));
}

int PLDataDrive::GetNumberOfEntries() const
{
    Guard guard(mutex_);
    return static_cast<int>(m_header.numEntries);
}

int PLDataDrive::GetNumberOfFilesOpen() const
{
    Guard guard(mutex_);
    return m_nFilesOpen;
}

// ---------------------------------------------------------------------------
// Files

PLDataFile* PLDataDrive::Writer() const
{
    for (int i = 0; i < m_nFilesOpen; ++i) {
        PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
        if (file->m_nMode == PLDataFile::kModeWrite)
            return file;
    }
    return nullptr;
}

void PLDataDrive::AddOpenFile(PLDataFile* file)
{
    m_openFiles.SetAtGrow(m_nFilesOpen, file);
    ++m_nFilesOpen;
}

int PLDataDrive::FileCreate(const char* name, PLDataFile* file, const dd_FileTime* time)
{
    Guard guard(mutex_);
    if (!IsOpen() || file == nullptr || file->m_bOpen)
        return Refuse(DD_ERROR_NOT_OPEN);
    if ((m_dwMode & 2) == 0)
        return Refuse(DD_ERROR_NO_CREATE);
    if (session_.readOnly)
        return Refuse(DD_ERROR_READ_ONLY);
    if (name == nullptr || std::strlen(name) > DD_MAX_NAME)
        return Refuse(DD_ERROR_BAD_NAME);
    if (Writer() != nullptr)
        return Refuse(DD_ERROR_BUSY);
    if (!BeginChange())
        return 0;
    dd_FileEntry* entry = directory_->Find(name);
    uint64_t room = 0;
    const uint32_t start = PlaceData(entry != nullptr ? entry->size : 0, &room);
    if (!Fits(start, m_header.numEntries + (entry == nullptr ? 1 : 0))) {
        EndChange();
        return Refuse(DD_ERROR_FULL);
    }
    session_.writer = WriterUndo();
    session_.writer.room = room;
    session_.writer.dirty = m_bDirty;
    session_.writer.structural = session_.structural;
    if (entry == nullptr) {
        entry = directory_->Append(name);
        if (entry == nullptr) {
            EndChange();
            return Refuse(DD_ERROR_FULL);
        }
        ++m_header.numEntries;
        session_.writer.wasNew = true;
    } else {
        session_.writer.previous = *entry;
    }
    PLDataDriveIO::InitEntry(*entry, name, start, time);
    file->OpenIn(this, entry, PLDataFile::kModeWrite);
    AddOpenFile(file);
    m_bDirty = true;
    session_.structural = true;
    return 1;
}

int PLDataDrive::FileOpen(const char* name, PLDataFile* file)
{
    Guard guard(mutex_);
    if (!IsOpen() || name == nullptr || file == nullptr || file->m_bOpen)
        return 0;
    PLDataFile* writer = Writer();
    if (writer != nullptr && PLDataDriveIO::CompareNames(writer->m_pEntry->name, name) == 0)
        return 0;
    dd_FileEntry* entry = directory_->Find(name);
    if (entry == nullptr || entry->erased)
        return 0;
    file->OpenIn(this, entry, PLDataFile::kModeRead);
    AddOpenFile(file);
    return 1;
}

// A file whose write failed is taken back: a new entry goes, a reused one
// gets its old contents back, and the directory is as dirty as before.
void PLDataDrive::UndoFailedWriter(PLDataFile* file)
{
    if (session_.writer.wasNew) {
        // The new entry is still the last one: nothing sorts while a file
        // is being written.
        --m_header.numEntries;
        directory_->RemoveLast();
    } else {
        *file->m_pEntry = session_.writer.previous;
    }
    m_bDirty = session_.writer.dirty;
    session_.structural = session_.writer.structural;
}

int PLDataDrive::FileClose(PLDataFile* file)
{
    Guard guard(mutex_);
    int index = -1;
    for (int i = 0; i < m_nFilesOpen; ++i)
        if (m_openFiles[i] == file) {
            index = i;
            break;
        }
    if (index < 0)
        return 0;
    const bool writer = file->m_nMode == PLDataFile::kModeWrite;
    const bool failed = writer && session_.writer.failed;
    if (failed)
        UndoFailedWriter(file);
    else if (writer)
        // The size is the highest position the writer reached.
        NoteDataEnd(static_cast<uint64_t>(file->m_pEntry->offset) + file->m_pEntry->size);
    for (int i = index; i + 1 < m_nFilesOpen; ++i)
        m_openFiles[i] = m_openFiles[i + 1];
    --m_nFilesOpen;
    m_openFiles[m_nFilesOpen] = nullptr;
    if (writer) {
        const bool commit = !failed && (commitOnClose_ || session_.writer.commit);
        session_.writer = WriterUndo();
        if (session_.updatePending || commit)
            Update();
        else
            EndChange();
    }
    return 1;
}

int PLDataDrive::FileDiscard(PLDataFile* file)
{
    Guard guard(mutex_);
    if (file == nullptr || Writer() != file)
        return 0;
    session_.writer.failed = true;
    file->Close();
    return 1;
}

void PLDataDrive::FileCloseAll()
{
    Guard guard(mutex_);
    while (m_nFilesOpen > 0) {
        PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[0]);
        file->Close();
        // A stream that did not take itself out (it names another drive) is
        // taken out here, so that the loop ends.
        if (m_nFilesOpen > 0 && m_openFiles[0] == file) {
            FileClose(file);
            file->ClearState();
        }
    }
}

int PLDataDrive::FileErase(const char* name)
{
    Guard guard(mutex_);
    if (!IsOpen())
        return Refuse(DD_ERROR_NOT_OPEN);
    if (session_.readOnly)
        return Refuse(DD_ERROR_READ_ONLY);
    if (!BeginChange())
        return 0;
    dd_FileEntry* entry = directory_->Find(name);
    if (entry == nullptr || entry->erased) {
        EndChange();
        return Refuse(DD_ERROR_NOT_FOUND);
    }
    for (int i = 0; i < m_nFilesOpen; ++i) {
        const PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
        if (PLDataDriveIO::CompareNames(file->m_pEntry->name, name) == 0) {
            EndChange();
            return Refuse(DD_ERROR_BUSY);
        }
    }
    entry->erased = 1;
    m_bDirty = true;
    if (commitOnClose_)
        Update();
    return 1;
}

// ---------------------------------------------------------------------------
// The streams' reads and writes

uint32_t PLDataDrive::EntrySize(const PLDataFile* file) const
{
    Guard guard(mutex_);
    if (file->m_nMode == PLDataFile::kModeWrite)
        return file->m_pEntry->size;
    return PLDataDriveIO::DataInside(*file->m_pEntry, Available()) ? file->m_pEntry->size : 0;
}

uint32_t PLDataDrive::ReadEntry(PLDataFile* file, void* buffer, uint32_t count)
{
    uint64_t at;
    CFile* archive;
    {
        Guard guard(mutex_);
        if (file->m_nMode != PLDataFile::kModeRead)
            return 0;
        const uint32_t size =
            PLDataDriveIO::DataInside(*file->m_pEntry, Available()) ? file->m_pEntry->size : 0;
        if (file->m_nPosition >= size)
            return 0;
        if (count > size - file->m_nPosition)
            count = size - file->m_nPosition;
        at = static_cast<uint64_t>(m_nBase) + file->m_pEntry->offset + file->m_nPosition;
        archive = m_pFile;
        if (!m_bOwnFile) {
            // A caller's stream has one position: reads take turns.
            PLDataDriveIO::SeekTo(archive, at);
            const uint32_t done = archive->Read(buffer, count);
            file->m_nPosition += done;
            return done;
        }
    }
    // The drive's own disk file: a positional read, beside other threads.
    // The entry's data is live in this drive: no writer of the drive puts
    // anything there while it is, so the read needs no lock.
    const uint32_t done = archive->ReadAt(at, buffer, count);
    file->m_nPosition += done;
    return done;
}

void PLDataDrive::WriteEntry(PLDataFile* file, const void* buffer, uint32_t count)
{
    Guard guard(mutex_);
    if (file->m_nMode != PLDataFile::kModeWrite || count == 0)
        return;
    if (session_.writer.failed)
        CFileException::ThrowOsError(session_.writer.osError);
    dd_FileEntry& entry = *file->m_pEntry;
    const uint64_t end = static_cast<uint64_t>(file->m_nPosition) + count;
    const uint64_t size = end > entry.size ? end : entry.size;
    // A file placed in dead space that outgrows it moves first (MoveWriter,
    // below), at worst to the end of the data area.
    const bool moves = size > session_.writer.room;
    if (!Fits(static_cast<uint64_t>(moves ? DataStart() : entry.offset) + size, m_header.numEntries)) {
        // Refused before a byte goes out; the file will not be committed.
        session_.writer.failed = true;
        session_.writer.osError = PLFileSystem::TooLargeErrorCode();
        ThrowTooLarge();
    }
    uint64_t start = 0;
    try {
        if (moves)
            MoveWriter(entry, size);
        start = static_cast<uint64_t>(m_nBase) + entry.offset + file->m_nPosition;
        PLDataDriveIO::SeekTo(m_pFile, start);
        m_pFile->Write(buffer, count);
    } catch (const CFileException& e) {
        session_.writer.failed = true;
        session_.writer.osError = e.m_lOsError;
        throw;
    } catch (...) {
        session_.writer.failed = true;
        session_.writer.osError = -1;
        throw;
    }
    NoteWritten(start + count);
    file->m_nPosition = static_cast<uint32_t>(end);
    entry.size = static_cast<uint32_t>(size);
}
