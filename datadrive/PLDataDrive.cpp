// One open data-drive archive and the file operations inside it.
#include "datadrive/PLDataDrive.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/CFile.h"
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
      m_nStreamEnd(0)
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

// ---------------------------------------------------------------------------
// Opening and closing

int PLDataDrive::Create(const char* name)
{
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
    CFile* file = new CFile;
    m_pFile = file;
    m_bOwnFile = true;
    if (!file->Open(name, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone)) {
        Release();
        return 0;
    }
    return CreateStream(file);
}

int PLDataDrive::Create(CFile* file)
{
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
    m_dwMode = 2;
    m_bDirty = true;
    return 1;
}

int PLDataDrive::Open(const char* name, uint32_t mode)
{
    Close();
    if (name == nullptr)
        return 0;
    m_pszName = CopyName(name);
    CFile* file = new CFile;
    m_pFile = file;
    m_bOwnFile = true;
    if (!file->Open(name, CFile::modeReadWrite | CFile::shareDenyNone) &&
        !file->Open(name, CFile::modeRead | CFile::shareDenyNone)) {
        Release();
        return 0;
    }
    return OpenOrRelease(file, mode);
}

int PLDataDrive::Open(CFile* file, uint32_t mode)
{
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
        if (!PLDataDriveIO::ReadDirectory(file, m_nBase, m_header, m_pEntries))
            return 0;
    }
    m_bDirty = false;
    m_dwMode = mode;
    return 1;
}

int PLDataDrive::Close()
{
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

// Frees everything the drive holds and leaves it closed, without writing.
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
    m_header = PLDataDriveIO::NewHeader();
    m_header.dirOffset = 0;
    if (m_bOwnFile)
        delete m_pFile;
    m_pFile = nullptr;
    m_bOwnFile = false;
    m_nBase = 0;
    m_dwMode = 0;
    m_bDirty = false;
    m_bUpdatePending = false;
    m_nStreamEnd = 0;
    delete[] m_pszName;
    m_pszName = nullptr;
}

int PLDataDrive::Update()
{
    if (m_header.numEntries == 0 || !m_bDirty || !IsOpen())
        return 1;
    if (Writer() != nullptr) {
        // The directory's place is where the writer's data is going.
        m_bUpdatePending = true;
        return 1;
    }
    WriteDirectoryNow();
    return 1;
}

void PLDataDrive::WriteDirectoryNow()
{
    if (m_header.numEntries > 1) {
        // Open streams follow their entries to their new places.
        std::vector<uint32_t> newIndex;
        PLDataDriveIO::SortByName(m_pEntries, m_header.numEntries, newIndex);
        for (int i = 0; i < m_nFilesOpen; ++i) {
            PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
            file->m_pEntry = m_pEntries + newIndex[static_cast<size_t>(file->m_pEntry - m_pEntries)];
        }
    }
    PLDataDriveIO::WriteDirectory(m_pFile, m_nBase, m_header, m_pEntries);
    NoteWritten(static_cast<uint64_t>(m_nBase) + m_header.dirOffset +
                static_cast<uint64_t>(m_header.numEntries) * DD_ENTRY_SIZE + DD_TRAILER_SIZE);
    m_bDirty = false;
    m_bUpdatePending = false;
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
// Directory

dd_FileEntry* PLDataDrive::FindFilename(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < m_header.numEntries; ++i)
        if (PLDataDriveIO::CompareNames(m_pEntries[i].name, name) == 0)
            return &m_pEntries[i];
    return nullptr;
}

dd_FileEntry* PLDataDrive::GetEntry(int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_header.numEntries)
        return nullptr;
    return &m_pEntries[index];
}

int PLDataDrive::GetNumberOfEntries() const
{
    return static_cast<int>(m_header.numEntries);
}

int PLDataDrive::GetNumberOfFilesOpen() const
{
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

bool PLDataDrive::GrowDirectory()
{
    const int64_t room = static_cast<int64_t>(m_header.numEntries) + DD_DIRECTORY_GROWTH;
    if (room > INT32_MAX)
        return false;
    dd_FileEntry* grown = new (std::nothrow) dd_FileEntry[static_cast<size_t>(room)];
    if (grown == nullptr)
        return false;
    if (m_header.numEntries > 0)
        std::memcpy(grown, m_pEntries, m_header.numEntries * sizeof(dd_FileEntry));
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
    if (!IsOpen() || (m_dwMode & 2) == 0 || file == nullptr || file->m_bOpen)
        return 0;
    if (name == nullptr || std::strlen(name) > DD_MAX_NAME)
        return 0;
    if (Writer() != nullptr)
        return 0;
    dd_FileEntry* entry = FindFilename(name);
    if (entry == nullptr) {
        if (static_cast<int64_t>(m_header.numEntries) >= m_nEntriesAllocated && !GrowDirectory())
            return 0;
        entry = &m_pEntries[m_header.numEntries];
        ++m_header.numEntries;
    }
    PLDataDriveIO::InitEntry(*entry, name, m_header.dirOffset, time);
    file->m_pParent = this;
    file->m_pEntry = entry;
    file->m_nPosition = 0;
    file->m_nMode = PLDataFile::kModeWrite;
    file->m_bOpen = 1;
    AddOpenFile(file);
    m_bDirty = true;
    return 1;
}

int PLDataDrive::FileOpen(const char* name, PLDataFile* file)
{
    if (!IsOpen() || name == nullptr || file == nullptr || file->m_bOpen)
        return 0;
    PLDataFile* writer = Writer();
    if (writer != nullptr && PLDataDriveIO::CompareNames(writer->m_pEntry->name, name) == 0)
        return 0;
    dd_FileEntry* entry = FindFilename(name);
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

int PLDataDrive::FileClose(PLDataFile* file)
{
    int index = -1;
    for (int i = 0; i < m_nFilesOpen; ++i)
        if (m_openFiles[i] == file) {
            index = i;
            break;
        }
    if (index < 0)
        return 0;
    const bool writer = file->m_nMode == PLDataFile::kModeWrite;
    if (writer)
        // The size is the highest position the writer reached.
        m_header.dirOffset = file->m_pEntry->offset + file->m_pEntry->size;
    for (int i = index; i + 1 < m_nFilesOpen; ++i)
        m_openFiles[i] = m_openFiles[i + 1];
    --m_nFilesOpen;
    m_openFiles[m_nFilesOpen] = nullptr;
    if (writer && m_bUpdatePending)
        Update();
    return 1;
}

void PLDataDrive::FileCloseAll()
{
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
    dd_FileEntry* entry = FindFilename(name);
    if (entry == nullptr || entry->erased)
        return 0;
    for (int i = 0; i < m_nFilesOpen; ++i) {
        const PLDataFile* file = static_cast<PLDataFile*>(m_openFiles[i]);
        if (PLDataDriveIO::CompareNames(file->m_pEntry->name, name) == 0)
            return 0;
    }
    entry->erased = 1;
    m_bDirty = true;
    return 1;
}
