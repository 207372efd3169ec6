// One open data-drive archive and the file operations inside it.
#include "datadrive/PLDataDrive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/CFile.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/PLDataFile.h"
#include "datadrive/internal/PLDataDirectory.h"
#include "datadrive/internal/PLDataDriveIO.h"
#include "datadrive/internal/PLDataDriveSpace.h"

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
    return PLDataDriveSpace::DirectoryBytes(entries);
}

bool SameState(const dd_Header& a, const dd_Header& b)
{
    return a.dirOffset == b.dirOffset && a.numEntries == b.numEntries;
}

bool Overlap(const std::pair<uint64_t, uint64_t>& a, const std::pair<uint64_t, uint64_t>& b)
{
    return a.first < b.second && b.first < a.second;
}

// How often a reader tries again when a writer commits under it, or when a
// writer's test of a range (Windows) holds its lock for an instant.
const int kAttempts = 1000;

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
      m_bDirty(false),
      directory_(new PLDataDirectory),
      space_(new PLDataDriveSpace),
      lastError_(DD_OK),
      generation_(0),
      commitOnClose_(false)
{
    open_.reserve(nOpenFiles > 0 ? static_cast<size_t>(nOpenFiles) : 0);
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

uint64_t PLDataDrive::DirectorySize(uint64_t entries)
{
    return PLDataDriveSpace::DirectoryBytes(entries);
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

uint32_t PLDataDrive::GetGeneration() const
{
    Guard guard(mutex_);
    return generation_;
}

PLDataDriveSpaceSummary PLDataDrive::GetSpaceSummary() const
{
    Guard guard(mutex_);
    PLDataDriveSpaceSummary summary = {};
    if (!IsOpen())
        return summary;
    const uint64_t length = m_pFile->GetLength();
    summary.archiveBytes = length > m_nBase ? length - m_nBase : 0;
    const dd_Header& header = session_.committed;
    summary.dataArea = header.dirOffset > DD_HEADER_SIZE ? header.dirOffset - DD_HEADER_SIZE : 0;
    PLDataDriveSpace::Ranges used;
    for (const dd_FileEntry* entry : directory_->Order()) {
        if (entry->erased != 0) {
            summary.erasedBytes += entry->size;
            ++summary.erasedFiles;
        } else {
            summary.fileBytes += entry->size;
            ++summary.files;
        }
        // Erased data counts as used: it stays until something reuses it.
        const uint64_t end = std::min<uint64_t>(uint64_t(entry->offset) + entry->size, summary.archiveBytes);
        if (entry->offset < end)
            used.emplace_back(entry->offset, end);
    }
    used.emplace_back(0, DD_HEADER_SIZE);
    if (header.numEntries > 0) {
        summary.directoryBytes = DirectoryBytes(header.numEntries);
        used.emplace_back(header.dirOffset, header.dirOffset + summary.directoryBytes);
    }
    PLDataDriveSpace::Merge(used);
    const uint64_t usedBytes = PLDataDriveSpace::Covered(used);
    summary.deadBytes = summary.archiveBytes > usedBytes ? summary.archiveBytes - usedBytes : 0;
    PLDataDriveSpace::Ranges held = space_->Pins();
    PLDataDriveSpace::Merge(held);
    summary.heldBytes = PLDataDriveSpace::Covered(held);
    return summary;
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
    if (m_bOwnFile) {
        // Another program may commit while the directory is read: it is
        // held, and the header read again, as for every later change.
        dd_Header seen;
        if (!ReadCommittedHeader(seen) || !TakeDirectory(seen))
            return 0;
    } else {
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
            directory_->Replace(entries);
            session_.damaged = directory_->CountDamage(Available(), unterminated);
        }
        session_.committed = m_header;
        NoteCommitted();
    }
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
// Closing the drive's own stream gives back its write lock and every range
// it held.
void PLDataDrive::Release()
{
    // Streams still listed (only after a failure) forget the drive.
    for (const StreamRecord& open : open_)
        open.file->ClearState();
    open_.clear();
    directory_->Clear();
    space_->Reset();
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
    generation_ = 0;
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

void PLDataDrive::WriteDirectoryNow()
{
    if (directory_->Sort())
        session_.structural = true;
    const uint32_t count = m_header.numEntries;
    const Range live(session_.committed.dirOffset, session_.committed.dirOffset + DirectoryBytes(count));
    const auto elsewhere = Elsewhere();
    // Only erased flags changed: the directory is rewritten where it is,
    // differing from the live one in those flags alone, unless a reader
    // elsewhere holds it: the header it checks would not change.
    const bool inPlace = !session_.structural && session_.committed.numEntries == count &&
                         session_.committed.dirOffset == m_header.dirOffset &&
                         !elsewhere(live.first, live.second, nullptr);
    Commit(inPlace ? session_.committed.dirOffset : PlaceDirectory(count));
    // A reader that took the directory while its flags changed may have
    // read them as they were: a directory written anew changes the header.
    if (inPlace && elsewhere(live.first, live.second, nullptr))
        Commit(PlaceDirectory(count));
}

// The commit: the directory and trailer at `at`, where nothing live lies, a
// flush, the header, a flush. Until the header lands the archive is as before.
void PLDataDrive::Commit(uint64_t at)
{
    const uint32_t count = m_header.numEntries;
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
    ++generation_;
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

uint64_t PLDataDrive::OpenEnd() const
{
    // Past the live directory, what the committed header reaches, and what
    // was written since.
    uint64_t start = std::max<uint64_t>(LiveEnd(), m_header.dirOffset);
    if (space_->CommittedEnd() > DD_HEADER_SIZE)
        start = std::max(start, space_->CommittedEnd());
    // Old directories and data may lie past that; a reader may still hold
    // them: then new data goes past the last range held.
    start = std::max(start, space_->PinnedEnd());
    const uint64_t available = Available();
    if (start < available) {
        const PLDataDriveSpace::Ranges held = PLDataDriveSpace::HeldElsewhere(Elsewhere(), start, available);
        if (!held.empty())
            start = held.back().second;
    }
    return start;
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
// Space

namespace {

// Room that a directory leaves before itself for new files (see
// PlaceDirectory).
const uint64_t kRoomForNewFiles = 4096;

}  // namespace

void PLDataDrive::NoteCommitted()
{
    space_->NoteCommitted(directory_->Order(), session_.committed, Available());
    PruneLingering();
}

std::function<bool(uint64_t, uint64_t, std::pair<uint64_t, uint64_t>*)> PLDataDrive::Elsewhere() const
{
    if (!m_bOwnFile)
        return [](uint64_t, uint64_t, Range*) { return false; };
    CFile* file = m_pFile;
    const uint64_t base = m_nBase;
    return [file, base](uint64_t start, uint64_t end, Range* held) {
        uint64_t heldStart = 0;
        uint64_t heldCount = 0;
        if (end <= start || !file->IsRangeLockedElsewhere(base + start, end - start, &heldStart, &heldCount))
            return false;
        if (held != nullptr)
            *held = heldStart >= base ? Range(heldStart - base, heldStart - base + heldCount) : Range(start, end);
        return true;
    };
}

uint64_t PLDataDrive::PlaceData(uint32_t expected, uint64_t* room) const
{
    // A replacement may grow a little: the smallest gap that holds its
    // predecessor's size and a quarter more. A new file of unknown size: the
    // first gap of 4 KiB or more, so that data stays low and the space past
    // it stays whole for directories.
    const bool replacing = expected > 0;
    const uint64_t wanted = replacing ? static_cast<uint64_t>(expected) + expected / 4 : kRoomForNewFiles;
    const PLDataDriveSpace::Place place =
        space_->FindGap(directory_->Order(), Available(), wanted, replacing, OpenEnd(), Elsewhere());
    *room = place.room;
    return place.at;
}

uint64_t PLDataDrive::PlaceDirectory(uint32_t count) const
{
    // Past every entry's data, as far as the archive really holds it (see
    // PLDataDriveSpace::AddLiveData).
    const uint64_t available = Available();
    uint64_t dataEnd = DD_HEADER_SIZE;
    for (const dd_FileEntry* entry : directory_->Order())
        dataEnd = std::max(dataEnd, std::min(static_cast<uint64_t>(entry->offset) + entry->size, available));
    // Once the archive holds dead space, the directory leaves room past the
    // data for the next new files: without it a directory right at the end
    // of the data would send the next file past itself and become a hole
    // that small files take long to fill. An archive without dead space
    // keeps the classic layout (the directory right after the data).
    const uint64_t from = space_->Reusing() ? dataEnd + kRoomForNewFiles : dataEnd;
    return space_->PlaceDirectory(from, count, available, Elsewhere());
}

void PLDataDrive::NoteDataEnd(uint64_t end)
{
    if (end > m_header.dirOffset)
        m_header.dirOffset = static_cast<uint32_t>(end);  // Fits() kept it within 31 bits
}

void PLDataDrive::MoveWriter(dd_FileEntry& entry, uint64_t size)
{
    // Room for twice what it will have: a file that keeps growing moves a
    // few times at most, copying less than its size in all.
    const PLDataDriveSpace::Place place =
        space_->FindGap(directory_->Order(), Available(), 2 * size, false, OpenEnd(), Elsewhere());
    const uint64_t to = place.at;
    std::vector<unsigned char> buffer(entry.size < 65536 ? entry.size : 65536);
    for (uint32_t done = 0; done < entry.size;) {
        const uint32_t piece = std::min<uint32_t>(entry.size - done, static_cast<uint32_t>(buffer.size()));
        PLDataDriveIO::SeekTo(m_pFile, static_cast<uint64_t>(m_nBase) + entry.offset + done);
        if (m_pFile->Read(buffer.data(), piece) != piece)
            throw CFileException(CFileException::hardIO);
        PLDataDriveIO::SeekTo(m_pFile, static_cast<uint64_t>(m_nBase) + to + done);
        m_pFile->Write(buffer.data(), piece);
        NoteWritten(static_cast<uint64_t>(m_nBase) + to + done + piece);
        done += piece;
    }
    entry.offset = static_cast<uint32_t>(to);  // the caller's Fits() kept it within 31 bits
    session_.writer.room = place.room;
}

// ---------------------------------------------------------------------------
// Readers' holds

bool PLDataDrive::Hold(const Range& range)
{
    if (!space_->Pin(range.first, range.second) || !m_bOwnFile)
        return true;
    // Locked since an earlier reader, and live all along.
    if (session_.lingering.erase(range) > 0)
        return true;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (m_pFile->LockSharedRange(m_nBase + range.first, range.second - range.first))
            return true;
        std::this_thread::yield();
    }
    space_->Unpin(range.first, range.second);
    return false;
}

namespace {

// Where the locks of one open merge, giving back one range frees the bytes
// it shares with the others: they are taken again.
void LockAgainOverlapping(CFile* file, uint64_t base, const std::pair<uint64_t, uint64_t>& freed,
                          const std::vector<std::pair<uint64_t, uint64_t>>& held)
{
    if (!CFile::SharedRangesMerge())
        return;
    for (const auto& range : held)
        if (range.second > range.first && Overlap(range, freed))
            file->LockSharedRange(base + range.first, range.second - range.first);
}

}  // namespace

void PLDataDrive::UnlockRange(const Range& range)
{
    m_pFile->UnlockSharedRange(m_nBase + range.first, range.second - range.first);
    PLDataDriveSpace::Ranges held = space_->Pins();
    held.push_back(session_.heldDirectory);
    held.insert(held.end(), session_.lingering.begin(), session_.lingering.end());
    LockAgainOverlapping(m_pFile, m_nBase, range, held);
}

void PLDataDrive::LetGo(const Range& range)
{
    if (space_->Unpin(range.first, range.second) && m_bOwnFile)
        UnlockRange(range);
}

namespace {

// Closed readers' locks kept at most, so that the system's list of locks
// stays short.
const size_t kMaxLingering = 4096;

}  // namespace

void PLDataDrive::Linger(const Range& range)
{
    if (!space_->Unpin(range.first, range.second) || !m_bOwnFile)
        return;
    if (session_.lingering.size() < kMaxLingering && space_->CommittedCovers(range))
        session_.lingering.insert(range);
    else
        UnlockRange(range);
}

void PLDataDrive::PruneLingering()
{
    for (auto it = session_.lingering.begin(); it != session_.lingering.end();) {
        if (space_->CommittedCovers(*it)) {
            ++it;
            continue;
        }
        const Range range = *it;
        it = session_.lingering.erase(it);
        UnlockRange(range);
    }
}

void PLDataDrive::HoldDirectory()
{
    const dd_Header& header = session_.committed;
    if (!m_bOwnFile || header.numEntries == 0) {
        LetGoDirectory();
        return;
    }
    const Range range(header.dirOffset, header.dirOffset + DirectoryBytes(header.numEntries));
    if (session_.heldDirectory == range)
        return;
    LetGoDirectory();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (m_pFile->LockSharedRange(m_nBase + range.first, range.second - range.first)) {
            session_.heldDirectory = range;
            return;
        }
        std::this_thread::yield();
    }
}

void PLDataDrive::LetGoDirectory()
{
    const Range range = session_.heldDirectory;
    if (range.second <= range.first)
        return;
    session_.heldDirectory = Range(0, 0);
    m_pFile->UnlockSharedRange(m_nBase + range.first, range.second - range.first);
    PLDataDriveSpace::Ranges held = space_->Pins();
    held.insert(held.end(), session_.lingering.begin(), session_.lingering.end());
    LockAgainOverlapping(m_pFile, m_nBase, range, held);
}

bool PLDataDrive::ReadCommittedHeader(dd_Header& header) const
{
    unsigned char raw[DD_HEADER_SIZE];
    return m_pFile->ReadAt(m_nBase, raw, sizeof raw) == sizeof raw && PLDataDriveIO::DecodeHeader(raw, header);
}

// The directory that `seen` leads to is held before the header is read
// again; when the header still says the same, that directory is the live
// one and no writer touches it while it is held.
bool PLDataDrive::TakeDirectory(dd_Header seen)
{
    const bool shared = SharesWriters();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const uint64_t length = m_pFile->GetLength();
        const uint64_t available = length > m_nBase ? length - m_nBase : 0;
        if (!PLDataDriveIO::DirectoryFits(seen, available))
            return false;
        const uint32_t count = seen.numEntries;
        const Range range(seen.dirOffset, seen.dirOffset + DirectoryBytes(count));
        const Range before = session_.heldDirectory;
        if (shared && count > 0 && range != before) {
            if (!m_pFile->LockSharedRange(m_nBase + range.first, range.second - range.first)) {
                std::this_thread::yield();
                continue;
            }
        }
        const auto letGoNew = [&] {
            if (shared && count > 0 && range != before) {
                m_pFile->UnlockSharedRange(m_nBase + range.first, range.second - range.first);
                PLDataDriveSpace::Ranges held = space_->Pins();
                held.push_back(before);
                held.insert(held.end(), session_.lingering.begin(), session_.lingering.end());
                LockAgainOverlapping(m_pFile, m_nBase, range, held);
            }
        };
        dd_Header now;
        if (shared && (!ReadCommittedHeader(now) || !SameState(now, seen))) {
            letGoNew();
            if (!ReadCommittedHeader(seen))
                return false;
            continue;
        }
        std::vector<dd_FileEntry> entries;
        const uint32_t bytes = count * DD_ENTRY_SIZE;  // DirectoryFits kept it within the stream
        try {
            entries.resize(count);
        } catch (const std::bad_alloc&) {
            letGoNew();
            return false;
        }
        if (count > 0 && m_pFile->ReadAt(static_cast<uint64_t>(m_nBase) + seen.dirOffset, entries.data(), bytes) != bytes) {
            letGoNew();
            return false;
        }
        const uint32_t unterminated = PLDataDriveIO::DecodeDirectory(entries.data(), count);
        directory_->Replace(entries);
        if (shared && range != before) {
            // The old directory is let go; the new one stays held.
            session_.heldDirectory = Range(0, 0);
            if (before.second > before.first) {
                m_pFile->UnlockSharedRange(m_nBase + before.first, before.second - before.first);
                PLDataDriveSpace::Ranges held = space_->Pins();
                held.push_back(range);
                held.insert(held.end(), session_.lingering.begin(), session_.lingering.end());
                LockAgainOverlapping(m_pFile, m_nBase, before, held);
            }
            if (count > 0)
                session_.heldDirectory = range;
        }
        m_header = seen;
        session_.committed = seen;
        session_.streamEnd = std::max(session_.streamEnd, length);
        session_.damaged = directory_->CountDamage(Available(), unterminated);
        NoteCommitted();
        ++generation_;
        return true;
    }
    return false;
}

int PLDataDrive::CheckForChanges()
{
    Guard guard(mutex_);
    if (!IsOpen() || !SharesWriters())
        return 0;
    dd_Header seen;
    if (!ReadCommittedHeader(seen) || SameState(seen, session_.committed))
        return 0;
    return TakeDirectory(seen) ? 1 : 0;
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
        // No other writer can commit now: the directory needs no hold (and
        // on Windows a hold of its own would keep this drive from rewriting
        // it).
        LetGoDirectory();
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
    if (!open_.empty() || (m_bDirty && m_header.numEntries > 0)) {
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
    delete m_pFile;  // closing it gives back its locks
    m_pFile = fresh;
    session_.writeLocked = true;
    session_.heldDirectory = Range(0, 0);
    session_.lingering.clear();
    space_->Reset();
    if (!OpenStream(fresh, m_dwMode)) {
        Release();
        Refuse(DD_ERROR_NOT_OPEN);
        return false;
    }
    return true;
}

// Gives the lock back once nothing uncommitted is left, holding the
// committed directory from then on.
void PLDataDrive::EndChange()
{
    if (!session_.writeLocked || m_bDirty || Writer() != nullptr)
        return;
    HoldDirectory();
    m_pFile->UnlockExclusive();
    session_.writeLocked = false;
}

// Under the lock: when another writer has committed since the directory was
// read, read it again. False when that cannot be done without losing this
// drive's own unsaved changes.
bool PLDataDrive::Reload()
{
    dd_Header onDisk;
    if (!ReadCommittedHeader(onDisk))
        return false;
    if (SameState(onDisk, session_.committed))
        return true;
    if (m_bDirty && m_header.numEntries > 0)
        return false;
    return TakeDirectory(onDisk);
}

// ---------------------------------------------------------------------------
// Directory

dd_FileEntry* PLDataDrive::FindFilename(const char* name)
{
    Guard guard(mutex_);
    CheckForChanges();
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
    return static_cast<int>(open_.size());
}

// ---------------------------------------------------------------------------
// Files

int PLDataDrive::FindOpen(const PLDataFile* file) const
{
    for (size_t i = 0; i < open_.size(); ++i)
        if (open_[i].file == file)
            return static_cast<int>(i);
    return -1;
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
    const uint64_t start = PlaceData(entry != nullptr ? entry->size : 0, &room);
    if (!Fits(start, m_header.numEntries + (entry == nullptr ? 1 : 0))) {
        EndChange();
        return Refuse(DD_ERROR_FULL);
    }
    WriterUndo undo;
    undo.room = room;
    undo.dirty = m_bDirty;
    undo.structural = session_.structural;
    if (entry == nullptr) {
        entry = directory_->Append(name);
        if (entry == nullptr) {
            EndChange();
            return Refuse(DD_ERROR_FULL);
        }
        ++m_header.numEntries;
        undo.wasNew = true;
    } else {
        undo.previous = *entry;
    }
    PLDataDriveIO::InitEntry(*entry, name, static_cast<uint32_t>(start), time);
    undo.file = file;
    undo.entry = entry;
    session_.writer = undo;
    file->OpenIn(this, entry, PLDataFile::kModeWrite, entry->offset, 0);
    open_.push_back(StreamRecord{file, entry, true, Range(0, 0)});
    m_bDirty = true;
    session_.structural = true;
    return 1;
}

int PLDataDrive::FileOpen(const char* name, PLDataFile* file)
{
    Guard guard(mutex_);
    if (!IsOpen() || name == nullptr || file == nullptr || file->m_bOpen)
        return 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        dd_FileEntry* entry = directory_->Find(name);
        dd_FileEntry version = entry != nullptr ? *entry : dd_FileEntry();
        // A file being written here opens as its committed version.
        if (entry != nullptr && entry == session_.writer.entry) {
            if (session_.writer.wasNew)
                entry = nullptr;
            else
                version = session_.writer.previous;
        }
        if (entry == nullptr || version.erased != 0) {
            // Another program may have stored it since.
            if (CheckForChanges())
                continue;
            return 0;
        }
        const bool inside = PLDataDriveIO::DataInside(version, Available());
        const uint32_t size = inside ? version.size : 0;
        const Range held = size > 0 ? Range(version.offset, uint64_t(version.offset) + size) : Range(0, 0);
        if (size > 0 && !Hold(held))
            return 0;
        // Held, the version is safe from every writer as long as it is live
        // now: the header still leads to the directory it came from.
        if (SharesWriters()) {
            dd_Header now;
            if (!ReadCommittedHeader(now)) {
                if (size > 0)
                    LetGo(held);
                return 0;
            }
            if (!SameState(now, session_.committed)) {
                if (size > 0)
                    LetGo(held);
                if (!TakeDirectory(now))
                    return 0;
                continue;
            }
        }
        file->OpenIn(this, entry, PLDataFile::kModeRead, version.offset, size);
        open_.push_back(StreamRecord{file, entry, false, held});
        return 1;
    }
    return 0;
}

// A file whose write failed is taken back: a new entry goes, a reused one
// gets its old contents back, and the directory is as dirty as before.
void PLDataDrive::UndoFailedWriter()
{
    if (session_.writer.wasNew) {
        // The new entry is still the last one: nothing sorts while a file
        // is being written.
        --m_header.numEntries;
        directory_->RemoveLast();
    } else {
        *session_.writer.entry = session_.writer.previous;
    }
    m_bDirty = session_.writer.dirty;
    session_.structural = session_.writer.structural;
}

int PLDataDrive::FileClose(PLDataFile* file)
{
    Guard guard(mutex_);
    const int index = FindOpen(file);
    if (index < 0)
        return 0;
    const StreamRecord open = open_[static_cast<size_t>(index)];
    open_.erase(open_.begin() + index);
    if (!open.writer) {
        if (open.held.second > open.held.first)
            Linger(open.held);
        return 1;
    }
    const bool failed = session_.writer.failed;
    if (failed)
        UndoFailedWriter();
    else
        // The size is the highest position the writer reached.
        NoteDataEnd(static_cast<uint64_t>(open.entry->offset) + open.entry->size);
    const bool commit = !failed && (commitOnClose_ || session_.writer.commit);
    session_.writer = WriterUndo();
    if (session_.updatePending || commit)
        Update();
    else
        EndChange();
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
    while (!open_.empty()) {
        PLDataFile* file = open_.front().file;
        file->Close();
        // A stream that did not take itself out (it names another drive) is
        // taken out here, so that the loop ends.
        if (!open_.empty() && open_.front().file == file) {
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
    for (const StreamRecord& open : open_) {
        if (PLDataDriveIO::CompareNames(open.entry->name, name) == 0) {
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

uint32_t PLDataDrive::ReadData(uint64_t at, void* buffer, uint32_t count)
{
    CFile* archive;
    uint64_t where;
    {
        Guard guard(mutex_);
        if (!IsOpen())
            return 0;
        archive = m_pFile;
        where = static_cast<uint64_t>(m_nBase) + at;
        if (!m_bOwnFile) {
            // A caller's stream has one position: reads take turns.
            PLDataDriveIO::SeekTo(archive, where);
            return archive->Read(buffer, count);
        }
    }
    // The drive's own disk file: a positional read, beside other threads.
    // The range is held by the stream: no writer anywhere puts anything
    // there while it is, so the read needs no lock.
    return archive->ReadAt(where, buffer, count);
}

void PLDataDrive::WriteData(PLDataFile* file, uint32_t position, const void* buffer, uint32_t count)
{
    Guard guard(mutex_);
    if (file == nullptr || file != Writer() || count == 0)
        return;
    if (session_.writer.failed)
        CFileException::ThrowOsError(session_.writer.osError);
    dd_FileEntry& entry = *session_.writer.entry;
    const uint64_t end = static_cast<uint64_t>(position) + count;
    const uint64_t size = end > entry.size ? end : entry.size;
    // A file placed in dead space that outgrows it moves first (MoveWriter),
    // at worst to the end of the data area.
    const bool moves = size > session_.writer.room;
    if (!Fits((moves ? OpenEnd() : entry.offset) + size, m_header.numEntries)) {
        // Refused before a byte goes out; the file will not be committed.
        session_.writer.failed = true;
        session_.writer.osError = PLFileSystem::TooLargeErrorCode();
        ThrowTooLarge();
    }
    uint64_t start = 0;
    try {
        if (moves)
            MoveWriter(entry, size);
        start = static_cast<uint64_t>(m_nBase) + entry.offset + position;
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
    entry.size = static_cast<uint32_t>(size);
}
