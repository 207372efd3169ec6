// File streams over files inside data drives, or over disk files.
#include "datadrive/PLDataFile.h"

#include <mutex>

#include "core/internal/PLFileAccess.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataDriveManager.h"
#include "datadrive/internal/PLDataDriveIO.h"

PL_IMPLEMENT_DYNCREATE(PLDataFile, CFile, 0xFFFF)

namespace {

// Makes a new empty archive (its 12-byte header) of that name unless a file
// of the name exists. True when the name exists afterwards, made here or by
// another process at the same moment.
bool CreateArchiveIfMissing(const char* archive)
{
    unsigned char header[DD_HEADER_SIZE];
    PLDataDriveIO::EncodeHeader(PLDataDriveIO::NewHeader(), header);
    const long error = PLFileSystem::CreateWhole(archive, header, sizeof header);
    return error == 0 || PLFileSystem::IsAlreadyExists(error);
}

}  // namespace

int PLDataFile::m_bUseDiskFileOpen = 0;

PLDataFile::PLDataFile()
    : m_bOpen(0),
      m_pEntry(nullptr),
      m_nPosition(0),
      m_nMode(kModeClosed),
      m_pParent(nullptr),
      m_pManager(PLDataDriveManager::GetInstance()),
      dataOffset_(0),
      length_(0)
{
}

PLDataFile::~PLDataFile()
{
    if (InDrive()) {
        try {
            m_pParent->FileClose(this);
        } catch (...) {
            // A destructor never throws; the drive stays dirty.
        }
    }
    // The platform stream's destruction closes an open disk file.
}

void PLDataFile::ClearState()
{
    m_bOpen = 0;
    m_pEntry = nullptr;
    m_nPosition = 0;
    m_nMode = kModeClosed;
    m_pParent = nullptr;
    dataOffset_ = 0;
    length_ = 0;
}

void PLDataFile::OpenIn(PLDataDrive* drive, dd_FileEntry* entry, uint32_t mode)
{
    OpenIn(drive, entry, mode, entry->offset, mode == kModeRead ? entry->size : 0);
}

void PLDataFile::OpenIn(PLDataDrive* drive, dd_FileEntry* entry, uint32_t mode, uint32_t offset,
                        uint32_t length)
{
    m_bOpen = 1;
    m_pEntry = entry;
    m_nPosition = 0;
    m_nMode = mode;
    m_pParent = drive;
    dataOffset_ = offset;
    length_ = length;
}

void PLDataFile::ThrowIfClosed() const
{
    if (!m_bOpen)
        CFileException::ThrowOsError(PL_ERROR_INVALID_HANDLE);
}

uint32_t PLDataFile::ReadableSize() const
{
    return length_;
}

// ---------------------------------------------------------------------------
// Opening and closing

int PLDataFile::Open(const char* name, unsigned int flags, CFileException*)
{
    if (m_bOpen)
        Close();
    if (name == nullptr)
        return 0;
    if (m_bUseDiskFileOpen && CFile::Open(name, flags)) {
        ClearState();
        m_bOpen = 1;
        return 1;
    }
    if (m_pManager == nullptr)
        return 0;
    // The manager stays locked until the stream is in its drive, so that no
    // other thread's clean-up closes the drive in between.
    std::lock_guard<std::recursive_mutex> guard(m_pManager->mutex_);
    PLDataDrive* drive = m_pManager->GetDataDrive(name);
    const bool create = (flags & modeCreate) != 0;
    // Without a drive to read from, the name need not be split again: a
    // game's parse function sees a failed open once, in GetDataDrive.
    if (!create && drive == nullptr)
        return 0;

    if (!create) {
        CString entryStore;
        return drive->FileOpen(m_pManager->EntryNameOf(name, entryStore), this) ? 1 : 0;
    }

    CString drivePart(name);
    CString filePart(name);
    if (!m_pManager->GetParseFunction()(drivePart, filePart))
        drivePart = m_pManager->GetDefaultDataDriveName();

    if (drive == nullptr) {
        const CString archive = CString(m_pManager->GetPath(0)) + drivePart;
        // Made whole or not at all, and only when no file of that name
        // exists: of two processes creating it at once, one makes it and
        // the other opens what the first made. A file of that name that is
        // no valid archive is not emptied (GetDataDrive then fails).
        if (!CreateArchiveIfMissing(archive))
            return 0;
        drive = m_pManager->GetDataDrive(name);
        if (drive == nullptr)
            return 0;
    }
    if (!drive->FileCreate(filePart, this, nullptr))
        return 0;
    // Closed means kept: the save is in the archive when Close returns.
    drive->CommitWhenClosed(this);
    return 1;
}

void PLDataFile::Close()
{
    if (!m_bOpen)
        return;
    if (m_pParent == nullptr) {
        // Abort of this class does nothing; the disk file's own one closes it.
        CFile::Abort();
        ClearState();
        return;
    }
    PLDataDrive* drive = m_pParent;
    try {
        drive->FileClose(this);
    } catch (...) {
        ClearState();
        throw;
    }
    ClearState();
}

// ---------------------------------------------------------------------------
// Reading, writing, seeking

uint32_t PLDataFile::Read(void* buffer, uint32_t count)
{
    ThrowIfClosed();
    if (m_pParent == nullptr)
        return CFile::Read(buffer, count);
    if (m_nMode != kModeRead || m_nPosition >= length_)
        return 0;
    if (count > length_ - m_nPosition)
        count = length_ - m_nPosition;
    const uint32_t done = m_pParent->ReadData(static_cast<uint64_t>(dataOffset_) + m_nPosition, buffer, count);
    m_nPosition += done;
    return done;
}

void PLDataFile::Write(const void* buffer, uint32_t count)
{
    ThrowIfClosed();
    if (m_pParent == nullptr) {
        CFile::Write(buffer, count);
        return;
    }
    if (m_nMode != kModeWrite || count == 0)
        return;
    m_pParent->WriteData(this, m_nPosition, buffer, count);
    m_nPosition += count;
    if (m_nPosition > length_)
        length_ = m_nPosition;
}

int32_t PLDataFile::Seek(int32_t offset, unsigned int from)
{
    ThrowIfClosed();
    if (m_pParent == nullptr)
        return CFile::Seek(offset, from);
    const int64_t size = ReadableSize();
    int64_t target;
    switch (from) {
    case begin:
        target = offset;
        break;
    case current:
        target = static_cast<int64_t>(m_nPosition) + offset;
        break;
    case end:
        if (offset > 0)
            return -1;
        target = size + offset;
        break;
    default:
        return static_cast<int32_t>(m_nPosition);
    }
    if (target < 0 || target > size)
        return -1;
    m_nPosition = static_cast<uint32_t>(target);
    return static_cast<int32_t>(m_nPosition);
}

uint32_t PLDataFile::GetPosition() const
{
    ThrowIfClosed();
    if (m_pParent == nullptr)
        return CFile::GetPosition();
    return m_nPosition;
}

uint32_t PLDataFile::GetLength() const
{
    if (!InDrive())
        return CFile::GetLength();
    return ReadableSize();
}

CFile* PLDataFile::Duplicate() const
{
    return nullptr;
}

void PLDataFile::SetLength(uint32_t) {}

void PLDataFile::Abort() {}

void PLDataFile::Flush() {}

// ---------------------------------------------------------------------------
// Manager and switches

int PLDataFile::AttachDataDriveManager(PLDataDriveManager* manager)
{
    if (manager == nullptr)
        return 0;
    m_pManager = manager;
    return 1;
}

void PLDataFile::DetachDataDriveManager()
{
    m_pManager = nullptr;
}

void PLDataFile::SetDiskFileOpen(int on)
{
    m_bUseDiskFileOpen = on;
}
