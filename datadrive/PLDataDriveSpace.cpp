// Where a drive puts new data and new directories: in dead space when there
// is some, so that an archive changed over and over stays bounded.
//
// Nothing that the committed header reaches is ever written: the live
// files' data and the live directory (noted at every commit) are protected,
// and so is everything the directory in memory uses (files written since,
// and the committed files it still lists). New files take dead space below
// the committed directory (the space past it is kept for directories); when
// none fits they go to the end of the data area, where an archive without
// dead space keeps the classic layout (data back to back, then the
// directory). The directory always goes past every entry's data, so that
// the data area holds every entry, and never over the committed directory.
// A file placed in dead space that outgrows it is copied, before it writes
// further, to a gap of twice its size or else to the end.
#include <algorithm>
#include <climits>
#include <vector>

#include "core/CFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/internal/PLDataDirectory.h"
#include "datadrive/internal/PLDataDriveIO.h"

namespace {

typedef std::vector<std::pair<uint64_t, uint64_t>> Ranges;

// Room that a directory leaves before itself for new files (see
// PlaceDirectory).
const uint64_t kRoomForNewFiles = 4096;

uint64_t DirectoryBytes(uint32_t entries)
{
    return static_cast<uint64_t>(entries) * DD_ENTRY_SIZE + DD_TRAILER_SIZE;
}

// Sorts and merges overlapping or touching ranges.
void Merge(Ranges& ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges.swap(merged);
}

// The data ranges of the live (not erased, not empty) entries, cut at the
// archive's real end `available`: a damaged entry may claim data past it,
// which does not exist and so needs no protection, and must not make new
// data or a directory go far past the end (a memory stream would have to
// grow to what the entry merely claims).
void AddLiveData(const PLDataDirectory& directory, uint64_t available, Ranges& ranges)
{
    for (const dd_FileEntry* entry : directory.Order()) {
        if (entry->erased != 0 || entry->size == 0 || entry->offset >= available)
            continue;
        const uint64_t end = static_cast<uint64_t>(entry->offset) + entry->size;
        ranges.emplace_back(entry->offset, std::min(end, available));
    }
}

// The first place at or after `from` where `bytes` bytes overlap none of
// the sorted, merged `ranges`.
uint64_t FirstFree(const Ranges& ranges, uint64_t from, uint64_t bytes)
{
    uint64_t at = from;
    for (const auto& range : ranges) {
        if (range.second <= at)
            continue;
        if (at + bytes <= range.first)
            break;
        at = range.second;
    }
    return at;
}

}  // namespace

void PLDataDrive::NoteCommitted()
{
    Ranges ranges;
    AddLiveData(*directory_, Available(), ranges);
    const dd_Header& header = session_.committed;
    if (header.numEntries > 0)
        ranges.emplace_back(header.dirOffset,
                            static_cast<uint64_t>(header.dirOffset) + DirectoryBytes(header.numEntries));
    Merge(ranges);
    session_.committedRanges.swap(ranges);
    uint64_t end = std::max<uint64_t>(LiveEnd(), DD_HEADER_SIZE);
    if (!session_.committedRanges.empty())
        end = std::max(end, session_.committedRanges.back().second);
    session_.committedEnd = end;
    uint64_t used = 0;
    for (const auto& range : session_.committedRanges)
        used += range.second - range.first;
    session_.reusing = used + DD_HEADER_SIZE < end;
}

PLDataDrive::Ranges PLDataDrive::Protected() const
{
    Ranges ranges = session_.committedRanges;
    AddLiveData(*directory_, Available(), ranges);
    Merge(ranges);
    return ranges;
}

uint32_t PLDataDrive::PlaceData(uint32_t expected, uint64_t* room) const
{
    // A replacement may grow a little: the smallest gap that holds its
    // predecessor's size and a quarter more. A new file of unknown size: the
    // first gap of 4 KiB or more, so that data stays low and the space past
    // it stays whole for directories.
    if (expected > 0)
        return FindGap(static_cast<uint64_t>(expected) + expected / 4, true, room);
    return FindGap(kRoomForNewFiles, false, room);
}

uint32_t PLDataDrive::FindGap(uint64_t wanted, bool smallest, uint64_t* room) const
{
    *room = UINT64_MAX;
    // Dead space below the committed directory: what lies past it is kept
    // for the directories to come.
    const uint64_t end =
        session_.committed.numEntries > 0 ? session_.committed.dirOffset : uint64_t(DD_HEADER_SIZE);
    // Without dead space in the committed state there is no gap to find
    // (NoteCommitted): skip the walk over every entry, which would make a
    // long run of new files quadratic.
    if (end <= DD_HEADER_SIZE || !session_.reusing)
        return DataStart();
    const Ranges used = Protected();
    uint64_t bestAt = 0;
    uint64_t bestSize = 0;
    uint64_t at = DD_HEADER_SIZE;
    for (size_t i = 0; i <= used.size() && at < end; ++i) {
        const uint64_t gapEnd = std::min(i < used.size() ? used[i].first : end, end);
        if (gapEnd > at) {
            const uint64_t size = gapEnd - at;
            if (size >= wanted && (bestSize == 0 || (smallest && size < bestSize))) {
                bestAt = at;
                bestSize = size;
            }
        }
        if (i < used.size())
            at = std::max(at, used[i].second);
    }
    if (bestSize == 0)
        return DataStart();
    *room = bestSize;
    return static_cast<uint32_t>(bestAt);  // below the committed directory, within 31 bits
}

uint64_t PLDataDrive::PlaceDirectory(uint32_t count) const
{
    // Past every entry's data, as far as the archive really holds it (see
    // AddLiveData).
    const uint64_t available = Available();
    uint64_t dataEnd = DD_HEADER_SIZE;
    for (const dd_FileEntry* entry : directory_->Order())
        dataEnd = std::max(dataEnd, std::min(static_cast<uint64_t>(entry->offset) + entry->size, available));
    // Once the archive holds dead space, the directory leaves room past the
    // data for the next new files: without it a directory right at the end
    // of the data would send the next file past itself and become a hole
    // that small files take long to fill. An archive without dead space
    // keeps the classic layout (the directory right after the data).
    const uint64_t from = session_.reusing ? dataEnd + kRoomForNewFiles : dataEnd;
    return FirstFree(session_.committedRanges, from, DirectoryBytes(count));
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
    uint64_t room = 0;
    const uint32_t to = FindGap(2 * size, false, &room);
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
    entry.offset = to;
    session_.writer.room = room;
}
