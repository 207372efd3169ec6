// One open data-drive archive and the file operations inside it.
#include "datadrive/PLDataDrive.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "core/CFile.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/PLDataFile.h"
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

[[noreturn]] void ThrowTooLarge()
{
    CFileException::ThrowOsError(PLFileSystem::TooLargeErrorCode());
}

}  // namespace

PLDataDrive::PLDataDrive(int nOpenFiles)
    : m_pszName(nullptr),
      m_pEntries(nullptr),
      m_header(PLDataDriveIO::NewHeader()),
      m_nEntriesAllocated(0),
      m_bOwnFile(false),
      m_pFile(nullptr),
      m_nBase(0),
      m_dwMode(0),
      m_nFilesOpen(0),
      m_bDirty(false),
      m_bUpdatePending(false),
      m_nStreamEnd(0),
      m_committed(PLDataDriveIO::NewHeader()),
      m_bStructural(false),
      m_bReadOnly(false),
      m_bWriteLocked(false),
      m_nDamaged(0),
      m_nLastError(DD_OK),
      commitOnClose_(false),
      m_writer()
{
    m_header.dirOffset = 0;
    m_openFiles.SetSize(nOpenFiles > 0 ? nOpenFiles : 0);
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
    Guard guard(m_mutex);
    return m_committed;
}

int PLDataDrive::GetNumberOfDamagedEntries() const
{
    Guard guard(m_mutex);
    return m_nDamaged;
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

// Entries whose data lies outside the archive, plus the names the reader
// had to cut (`unterminated`).
void PLDataDrive::CountDamage(uint32_t unterminated)
{
    m_nDamaged = static_cast<int>(unterminated);
    for (uint32_t i = 0; i < m_header.numEntries; ++i)
        if (!PLDataDriveIO::DataInside(m_pEntries[i], Available()))
            ++m_nDamaged;
}

int PLDataDrive::GetLastError() const
{
    Guard guard(m_mutex);
    return m_nLastError;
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
    Guard guard(m_mutex);
    commitOnClose_ = on != 0;
}

int PLDataDrive::GetCommitOnClose() const
{
    Guard guard(m_mutex);
    return commitOnClose_ ? 1 : 0;
}

void PLDataDrive::CommitWhenClosed(PLDataFile* file)
{
    Guard guard(m_mutex);
    if (file != nullptr && Writer() == file)
        m_writer.commit = true;
}

int PLDataDrive::Refuse(int code)
{
    m_nLastError = code;
    return 0;
}

// ---------------------------------------------------------------------------
// Opening and closing

int PLDataDrive::Create(const char* name)
{
    Guard guard(m_mutex);
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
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
        m_bWriteLocked = true;
        file->SetLength(0);
    } catch (...) {
        Release();
        throw;
    }
    return CreateStream(file);
}

int PLDataDrive::Create(CFile* file)
{
    Guard guard(m_mutex);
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
        m_nStreamEnd = file->GetLength();
        m_header = PLDataDriveIO::NewHeader();
        m_nEntriesAllocated = 0;
        PLDataDriveIO::WriteHeader(file, m_nBase, m_header);
    } catch (...) {
        Release();
        throw;
    }
    NoteWritten(static_cast<uint64_t>(m_nBase) + DD_HEADER_SIZE);
    m_committed = m_header;
    m_dwMode = 2;
    m_bDirty = true;
    return 1;
}

int PLDataDrive::Open(const char* name, uint32_t mode)
{
    Guard guard(m_mutex);
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
    CFile* file = new CFile;
    m_pFile = file;
    m_bOwnFile = true;
    if (!file->Open(name, CFile::modeReadWrite | CFile::shareDenyNone)) {
        if (!file->Open(name, CFile::modeRead | CFile::shareDenyNone)) {
            Release();
            return 0;
        }
        m_bReadOnly = true;
    }
    return OpenOrRelease(file, mode);
}

int PLDataDrive::Open(CFile* file, uint32_t mode)
{
    Guard guard(m_mutex);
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
    m_nStreamEnd = file->GetLength();
    if (!PLDataDriveIO::ReadHeader(file, m_header))
        return 0;
    // The directory must lie inside the stream before its size is trusted.
    if (!PLDataDriveIO::DirectoryFits(m_header, Available()))
        return 0;
    if (m_header.numEntries > 0) {
        m_pEntries = new (std::nothrow) dd_FileEntry[m_header.numEntries];
        if (m_pEntries == nullptr)
            return 0;
        m_nEntriesAllocated = static_cast<int32_t>(m_header.numEntries);
        uint32_t unterminated = 0;
        if (!PLDataDriveIO::ReadDirectory(file, m_nBase, m_header, m_pEntries, &unterminated))
            return 0;
        CountDamage(unterminated);
    }
    RebuildIndex();
    m_committed = m_header;
    m_bDirty = false;
    m_bStructural = false;
    m_dwMode = mode;
    return 1;
}

int PLDataDrive::Close()
{
    Guard guard(m_mutex);
    if (!IsOpen()) {
        Release();
        return 1;
    }
    // The directory is written once, below, not when the last writer closes.
    m_bUpdatePending = false;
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
    Guard guard(m_mutex);
    if (IsOpen()) {
        PLDataFile* writer = Writer();
        if (writer != nullptr)
            FileDiscard(writer);
        m_bUpdatePending = false;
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
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nEntriesAllocated = 0;
    m_index.clear();
    m_header = PLDataDriveIO::NewHeader();
    m_header.dirOffset = 0;
    m_committed = m_header;
    if (m_bOwnFile)
        delete m_pFile;
    m_pFile = nullptr;
    m_bOwnFile = false;
    m_nBase = 0;
    m_dwMode = 0;
    m_bDirty = false;
    m_bStructural = false;
    m_bUpdatePending = false;
    m_bReadOnly = false;
    m_bWriteLocked = false;
    m_nDamaged = 0;
    m_nStreamEnd = 0;
    m_writer = WriterUndo();
    delete[] m_pszName;
    m_pszName = nullptr;
}

int PLDataDrive::Update()
{
    Guard guard(m_mutex);
    if (!IsOpen())
        return 1;
    if (Writer() != nullptr) {
        // The directory's place is where the writer's data is going.
        if (m_bDirty && m_header.numEntries > 0)
            m_bUpdatePending = true;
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
    SortDirectory();
    const uint32_t count = m_header.numEntries;
    // Only erased flags changed: the directory is rewritten where it is,
    // differing from the live one in those flags alone.
    const bool inPlace = !m_bStructural && m_committed.numEntries == count &&
                         m_committed.dirOffset == m_header.dirOffset;
    const uint64_t at = inPlace ? m_committed.dirOffset : DataStart();
    const uint64_t end = m_nBase + at + DirectoryBytes(count);
    if (end > Limit())
        ThrowTooLarge();
    PLDataDriveIO::WriteDirectory(m_pFile, m_nBase + at, m_pEntries, count);
    NoteWritten(end);
    m_pFile->Flush();
    dd_Header header = m_header;
    header.dirOffset = static_cast<uint32_t>(at);
    PLDataDriveIO::WriteHeader(m_pFile, m_nBase, header);
    m_pFile->Flush();
    m_header = header;
    m_committed = header;
    m_bDirty = false;
    m_bStructural = false;
    m_bUpdatePending = false;
}

void PLDataDrive::SortDirectory()
{
    if (m_header.numEntries < 2)
        return;
    std::vector<uint32_t> newIndex;
    if (!PLDataDriveIO::SortByName(m_pEntries, m_header.numEntries, newIndex))
        return;
    // Open streams follow their entries to their new places.
    for (int i = 0; i < m_nFilesOpen; ++i) {
        PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
        file->m_pEntry = m_pEntries + newIndex[static_cast<size_t>(file->m_pEntry - m_pEntries)];
    }
    m_bStructural = true;
    RebuildIndex();
}

uint64_t PLDataDrive::LiveEnd() const
{
    if (m_committed.numEntries == 0)
        return 0;
    return m_committed.dirOffset + DirectoryBytes(m_committed.numEntries);
}

uint32_t PLDataDrive::DataStart() const
{
    const uint64_t live = LiveEnd();
    // Fits() has kept every position within 31 bits.
    return static_cast<uint32_t>(live > m_header.dirOffset ? live : m_header.dirOffset);
}

// True when data ending at `dataEnd` (from the archive start) leaves room
// for a directory of `entries` entries within the limit.
bool PLDataDrive::Fits(uint64_t dataEnd, uint32_t entries) const
{
    return m_nBase + dataEnd + DirectoryBytes(entries) <= Limit();
}

uint64_t PLDataDrive::Available() const
{
    return m_nStreamEnd > m_nBase ? m_nStreamEnd - m_nBase : 0;
}

void PLDataDrive::NoteWritten(uint64_t end)
{
    if (end > m_nStreamEnd)
        m_nStreamEnd = end;
}

// ---------------------------------------------------------------------------
// The write lock

bool PLDataDrive::BeginChange()
{
    if (m_bWriteLocked || !m_bOwnFile)
        return true;
    try {
        if (!m_pFile->LockExclusive()) {
            Refuse(DD_ERROR_LOCKED);
            return false;
        }
        m_bWriteLocked = true;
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

// Gives the lock back once nothing uncommitted is left.
void PLDataDrive::EndChange()
{
    if (!m_bWriteLocked || m_bDirty || Writer() != nullptr)
        return;
    m_pFile->UnlockExclusive();
    m_bWriteLocked = false;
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
    if (onDisk.dirOffset == m_committed.dirOffset && onDisk.numEntries == m_committed.numEntries)
        return true;
    if (m_bDirty && m_header.numEntries > 0)
        return false;
    const uint64_t available = length > m_nBase ? length - m_nBase : 0;
    if (!PLDataDriveIO::DirectoryFits(onDisk, available))
        return false;
    const uint32_t count = onDisk.numEntries;
    const uint32_t bytes = count * DD_ENTRY_SIZE;  // DirectoryFits kept it within the stream
    dd_FileEntry* entries = new dd_FileEntry[count > 0 ? count : 1];
    if (m_pFile->ReadAt(static_cast<uint64_t>(m_nBase) + onDisk.dirOffset, entries, bytes) != bytes) {
        delete[] entries;
        return false;
    }
    const uint32_t unterminated = PLDataDriveIO::DecodeDirectory(entries, count);
    dd_FileEntry* const old = m_pEntries;
    const dd_Header oldHeader = m_header;
    m_pEntries = entries;
    m_header = onDisk;
    RebuildIndex();
    std::vector<dd_FileEntry*> moved(static_cast<size_t>(m_nFilesOpen));
    for (int i = 0; i < m_nFilesOpen; ++i) {
        moved[i] = Find(static_cast<PLDataFile*>(m_openFiles[i])->m_pEntry->name);
        if (moved[i] == nullptr) {
            m_pEntries = old;
            m_header = oldHeader;
            RebuildIndex();
            delete[] entries;
            return false;
        }
    }
    for (int i = 0; i < m_nFilesOpen; ++i)
        static_cast<PLDataFile*>(m_openFiles[i])->m_pEntry = moved[i];
    delete[] old;
    m_nEntriesAllocated = static_cast<int32_t>(count > 0 ? count : 1);
    m_committed = onDisk;
    m_nStreamEnd = length;
    CountDamage(unterminated);
    return true;
}

// ---------------------------------------------------------------------------
// Directory

void PLDataDrive::RebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_header.numEntries);
    for (uint32_t i = 0; i < m_header.numEntries; ++i)
        m_index.emplace(PLDataDriveIO::FoldName(m_pEntries[i].name), i);
}

dd_FileEntry* PLDataDrive::Find(const char* name)
{
    if (name == nullptr || m_header.numEntries == 0)
        return nullptr;
    const auto found = m_index.find(PLDataDriveIO::FoldName(name));
    return found == m_index.end() ? nullptr : &m_pEntries[found->second];
}

dd_FileEntry* PLDataDrive::FindFilename(const char* name)
{
    Guard guard(m_mutex);
    return Find(name);
}

dd_FileEntry* PLDataDrive::GetEntry(int index)
{
    Guard guard(m_mutex);
    if (index < 0 || static_cast<uint32_t>(index) >= m_header.numEntries)
        return nullptr;
    return &m_pEntries[index];
}

int PLDataDrive::GetNumberOfEntries() const
{
    Guard guard(m_mutex);
    return static_cast<int>(m_header.numEntries);
}

int PLDataDrive::GetNumberOfFilesOpen() const
{
    Guard guard(m_mutex);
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

// Grows the directory array geometrically: creating n files one by one
// copies O(n) entries in all.
bool PLDataDrive::GrowDirectory()
{
    const int64_t count = m_header.numEntries;
    int64_t room = count + DD_DIRECTORY_GROWTH;
    if (room < 2 * count)
        room = 2 * count;
    if (room > INT32_MAX / static_cast<int64_t>(sizeof(dd_FileEntry)))
        room = count + 1;
    if (room > INT32_MAX)
        return false;
    dd_FileEntry* grown = new (std::nothrow) dd_FileEntry[static_cast<size_t>(room)];
    if (grown == nullptr)
        return false;
    if (count > 0)
        std::memcpy(grown, m_pEntries, static_cast<size_t>(count) * sizeof(dd_FileEntry));
    // Open streams keep their entries, now in the new array.
    for (int i = 0; i < m_nFilesOpen; ++i) {
        PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
        file->m_pEntry = grown + (file->m_pEntry - m_pEntries);
    }
    delete[] m_pEntries;
    m_pEntries = grown;
    m_nEntriesAllocated = static_cast<int32_t>(room);
    return true;
}

void PLDataDrive::AddOpenFile(PLDataFile* file)
{
    m_openFiles.SetAtGrow(m_nFilesOpen, file);
    ++m_nFilesOpen;
}

int PLDataDrive::FileCreate(const char* name, PLDataFile* file, const dd_FileTime* time)
{
    Guard guard(m_mutex);
    if (!IsOpen() || file == nullptr || file->m_bOpen)
        return Refuse(DD_ERROR_NOT_OPEN);
    if ((m_dwMode & 2) == 0)
        return Refuse(DD_ERROR_NO_CREATE);
    if (m_bReadOnly)
        return Refuse(DD_ERROR_READ_ONLY);
    if (name == nullptr || std::strlen(name) > DD_MAX_NAME)
        return Refuse(DD_ERROR_BAD_NAME);
    if (Writer() != nullptr)
        return Refuse(DD_ERROR_BUSY);
    if (!BeginChange())
        return 0;
    dd_FileEntry* entry = Find(name);
    const uint32_t start = DataStart();
    if (!Fits(start, m_header.numEntries + (entry == nullptr ? 1 : 0))) {
        EndChange();
        return Refuse(DD_ERROR_FULL);
    }
    m_writer = WriterUndo();
    m_writer.dirty = m_bDirty;
    m_writer.structural = m_bStructural;
    if (entry == nullptr) {
        if (static_cast<int64_t>(m_header.numEntries) >= m_nEntriesAllocated && !GrowDirectory()) {
            EndChange();
            return Refuse(DD_ERROR_FULL);
        }
        entry = &m_pEntries[m_header.numEntries];
        m_index.emplace(PLDataDriveIO::FoldName(name), m_header.numEntries);
        ++m_header.numEntries;
        m_writer.wasNew = true;
    } else {
        m_writer.previous = *entry;
    }
    PLDataDriveIO::InitEntry(*entry, name, start, time);
    file->m_pParent = this;
    file->m_pEntry = entry;
    file->m_nPosition = 0;
    file->m_nMode = PLDataFile::kModeWrite;
    file->m_bOpen = 1;
    AddOpenFile(file);
    m_bDirty = true;
    m_bStructural = true;
    return 1;
}

int PLDataDrive::FileOpen(const char* name, PLDataFile* file)
{
    Guard guard(m_mutex);
    if (!IsOpen() || name == nullptr || file == nullptr || file->m_bOpen)
        return 0;
    PLDataFile* writer = Writer();
    if (writer != nullptr && PLDataDriveIO::CompareNames(writer->m_pEntry->name, name) == 0)
        return 0;
    dd_FileEntry* entry = Find(name);
    if (entry == nullptr || entry->erased)
        return 0;
    file->m_nMode = PLDataFile::kModeRead;
    file->m_bOpen = 1;
    file->m_pParent = this;
    file->m_pEntry = entry;
    file->m_nPosition = 0;
    AddOpenFile(file);
    return 1;
}

// A file whose write failed is taken back: a new entry goes, a reused one
// gets its old contents back, and the directory is as dirty as before.
void PLDataDrive::UndoFailedWriter(PLDataFile* file)
{
    if (m_writer.wasNew) {
        --m_header.numEntries;
        m_index.erase(PLDataDriveIO::FoldName(file->m_pEntry->name));
        std::memset(file->m_pEntry, 0, sizeof *file->m_pEntry);
    } else {
        *file->m_pEntry = m_writer.previous;
    }
    m_bDirty = m_writer.dirty;
    m_bStructural = m_writer.structural;
}

int PLDataDrive::FileClose(PLDataFile* file)
{
    Guard guard(m_mutex);
    int index = -1;
    for (int i = 0; i < m_nFilesOpen; ++i)
        if (m_openFiles[i] == file) {
            index = i;
            break;
        }
    if (index < 0)
        return 0;
    const bool writer = file->m_nMode == PLDataFile::kModeWrite;
    const bool failed = writer && m_writer.failed;
    if (failed)
        UndoFailedWriter(file);
    else if (writer)
        // The size is the highest position the writer reached.
        m_header.dirOffset = file->m_pEntry->offset + file->m_pEntry->size;
    for (int i = index; i + 1 < m_nFilesOpen; ++i)
        m_openFiles[i] = m_openFiles[i + 1];
    --m_nFilesOpen;
    m_openFiles[m_nFilesOpen] = nullptr;
    if (writer) {
        const bool commit = !failed && (commitOnClose_ || m_writer.commit);
        m_writer = WriterUndo();
        if (m_bUpdatePending || commit)
            Update();
        else
            EndChange();
    }
    return 1;
}

int PLDataDrive::FileDiscard(PLDataFile* file)
{
    Guard guard(m_mutex);
    if (file == nullptr || Writer() != file)
        return 0;
    m_writer.failed = true;
    file->Close();
    return 1;
}

void PLDataDrive::FileCloseAll()
{
    Guard guard(m_mutex);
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
    Guard guard(m_mutex);
    if (!IsOpen())
        return Refuse(DD_ERROR_NOT_OPEN);
    if (m_bReadOnly)
        return Refuse(DD_ERROR_READ_ONLY);
    if (!BeginChange())
        return 0;
    dd_FileEntry* entry = Find(name);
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
    Guard guard(m_mutex);
    if (file->m_nMode == PLDataFile::kModeWrite)
        return file->m_pEntry->size;
    return PLDataDriveIO::DataInside(*file->m_pEntry, Available()) ? file->m_pEntry->size : 0;
}

uint32_t PLDataDrive::ReadEntry(PLDataFile* file, void* buffer, uint32_t count)
{
    uint64_t at;
    CFile* archive;
    {
        Guard guard(m_mutex);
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
    // Committed data is never overwritten, so it needs no lock.
    const uint32_t done = archive->ReadAt(at, buffer, count);
    file->m_nPosition += done;
    return done;
}

void PLDataDrive::WriteEntry(PLDataFile* file, const void* buffer, uint32_t count)
{
    Guard guard(m_mutex);
    if (file->m_nMode != PLDataFile::kModeWrite || count == 0)
        return;
    if (m_writer.failed)
        CFileException::ThrowOsError(m_writer.osError);
    dd_FileEntry& entry = *file->m_pEntry;
    const uint64_t end = static_cast<uint64_t>(file->m_nPosition) + count;
    const uint64_t size = end > entry.size ? end : entry.size;
    if (!Fits(entry.offset + size, m_header.numEntries)) {
        // Refused before a byte goes out; the file will not be committed.
        m_writer.failed = true;
        m_writer.osError = PLFileSystem::TooLargeErrorCode();
        ThrowTooLarge();
    }
    const uint64_t start = static_cast<uint64_t>(m_nBase) + entry.offset + file->m_nPosition;
    try {
        PLDataDriveIO::SeekTo(m_pFile, start);
        m_pFile->Write(buffer, count);
    } catch (const CFileException& e) {
        m_writer.failed = true;
        m_writer.osError = e.m_lOsError;
        throw;
    } catch (...) {
        m_writer.failed = true;
        m_writer.osError = -1;
        throw;
    }
    NoteWritten(start + count);
    file->m_nPosition = static_cast<uint32_t>(end);
    entry.size = static_cast<uint32_t>(size);
}
