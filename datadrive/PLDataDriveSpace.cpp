// The space of one open archive (datadrive/internal/PLDataDriveSpace.h).
#include "datadrive/internal/PLDataDriveSpace.h"

#include <algorithm>
#include <climits>

namespace {

typedef PLDataDriveSpace::Ranges Ranges;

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

// Where a system does not tell where a lock lies, parts this small that
// hold one are taken as held whole: a few hundred bytes of dead space left
// unused spare many queries.
const uint64_t kSmallestPart = 512;

}  // namespace

uint64_t PLDataDriveSpace::DirectoryBytes(uint64_t entries)
{
    // The one place that knows a directory's size; PLDataDrive::DirectorySize
    // gives it to the tool.
    return entries * DD_ENTRY_SIZE + DD_TRAILER_SIZE;
}

void PLDataDriveSpace::Merge(Ranges& ranges)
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

uint64_t PLDataDriveSpace::Covered(const Ranges& merged)
{
    uint64_t bytes = 0;
    for (const auto& range : merged)
        bytes += range.second - range.first;
    return bytes;
}

void PLDataDriveSpace::AddLiveData(const Entries& entries, uint64_t available, Ranges& ranges)
{
    for (const dd_FileEntry* entry : entries) {
        if (entry->erased != 0 || entry->size == 0 || entry->offset >= available)
            continue;
        const uint64_t end = static_cast<uint64_t>(entry->offset) + entry->size;
        ranges.emplace_back(entry->offset, std::min(end, available));
    }
}

void PLDataDriveSpace::NoteCommitted(const Entries& entries, const dd_Header& committed, uint64_t available)
{
    Ranges ranges;
    AddLiveData(entries, available, ranges);
    uint64_t liveEnd = 0;
    if (committed.numEntries > 0) {
        liveEnd = committed.dirOffset + DirectoryBytes(committed.numEntries);
        ranges.emplace_back(committed.dirOffset, liveEnd);
    }
    Merge(ranges);
    committed_.swap(ranges);
    header_ = committed;
    uint64_t end = std::max<uint64_t>(liveEnd, DD_HEADER_SIZE);
    if (!committed_.empty())
        end = std::max(end, committed_.back().second);
    committedEnd_ = end;
    reusing_ = Covered(committed_) + DD_HEADER_SIZE < end;
}

bool PLDataDriveSpace::CommittedCovers(const Range& range) const
{
    // The first committed range that ends past the range's start.
    const auto it = std::upper_bound(committed_.begin(), committed_.end(), range.first,
                                     [](uint64_t at, const Range& r) { return at < r.second; });
    return it != committed_.end() && it->first <= range.first && range.second <= it->second;
}

void PLDataDriveSpace::Reset()
{
    committed_.clear();
    header_ = dd_Header{{0, 0, 0, 0}, 0, 0};
    committedEnd_ = DD_HEADER_SIZE;
    reusing_ = false;
    pins_.clear();
}

bool PLDataDriveSpace::Pin(uint64_t start, uint64_t end)
{
    return ++pins_[Range(start, end)] == 1;
}

bool PLDataDriveSpace::Unpin(uint64_t start, uint64_t end)
{
    const auto found = pins_.find(Range(start, end));
    if (found == pins_.end())
        return false;
    if (--found->second > 0)
        return false;
    pins_.erase(found);
    return true;
}

PLDataDriveSpace::Ranges PLDataDriveSpace::Pins() const
{
    Ranges ranges;
    ranges.reserve(pins_.size());
    for (const auto& pin : pins_)
        ranges.push_back(pin.first);
    return ranges;
}

uint64_t PLDataDriveSpace::PinnedEnd() const
{
    uint64_t end = 0;
    for (const auto& pin : pins_)
        end = std::max(end, pin.first.second);
    return end;
}

PLDataDriveSpace::Ranges PLDataDriveSpace::Protected(const Entries& inMemory, uint64_t available) const
{
    Ranges ranges = committed_;
    AddLiveData(inMemory, available, ranges);
    for (const auto& pin : pins_)
        ranges.push_back(pin.first);
    Merge(ranges);
    return ranges;
}

PLDataDriveSpace::Ranges PLDataDriveSpace::HeldElsewhere(const ReadElsewhere& elsewhere, uint64_t start,
                                                        uint64_t end)
{
    Ranges held;
    if (!elsewhere)
        return held;
    // Parts still to look at; a lock found splits its part in two.
    Ranges parts(1, Range(start, end));
    while (!parts.empty()) {
        const Range part = parts.back();
        parts.pop_back();
        Range found = part;
        if (part.second <= part.first || !elsewhere(part.first, part.second, &found))
            continue;
        found.first = std::max(found.first, part.first);
        found.second = std::min(found.second, part.second);
        if (found.first >= found.second)
            found = part;
        if (found == part && part.second - part.first > kSmallestPart) {
            // Where in the part is not known: look at its halves, down to
            // parts small enough to be taken as held whole.
            const uint64_t middle = part.first + (part.second - part.first) / 2;
            parts.emplace_back(part.first, middle);
            parts.emplace_back(middle, part.second);
            continue;
        }
        held.push_back(found);
        parts.emplace_back(part.first, found.first);
        parts.emplace_back(found.second, part.second);
    }
    Merge(held);
    return held;
}

PLDataDriveSpace::Place PLDataDriveSpace::FindGap(const Entries& inMemory, uint64_t available, uint64_t wanted,
                                                  bool smallest, uint64_t openEnd,
                                                  const ReadElsewhere& elsewhere) const
{
    const Place open = {openEnd, UINT64_MAX};
    // Dead space below the committed directory: what lies past it is kept
    // for the directories to come.
    const uint64_t end = header_.numEntries > 0 ? header_.dirOffset : uint64_t(DD_HEADER_SIZE);
    // Without dead space in the committed state there is no gap to find:
    // skip the walk over every entry, which would make a long run of new
    // files quadratic.
    if (end <= DD_HEADER_SIZE || !reusing_)
        return open;
    const Ranges used = Protected(inMemory, available);
    std::vector<Place> gaps;
    uint64_t at = DD_HEADER_SIZE;
    for (size_t i = 0; i <= used.size() && at < end; ++i) {
        const uint64_t gapEnd = std::min(i < used.size() ? used[i].first : end, end);
        if (gapEnd > at && gapEnd - at >= wanted)
            gaps.push_back(Place{at, gapEnd - at});
        if (i < used.size())
            at = std::max(at, used[i].second);
    }
    if (smallest)
        std::stable_sort(gaps.begin(), gaps.end(), [](const Place& a, const Place& b) { return a.room < b.room; });
    // Readers elsewhere cut a gap into pieces: the best piece of the first
    // gap that still has one big enough.
    for (const Place& gap : gaps) {
        const uint64_t gapEnd = gap.at + gap.room;
        const Ranges held = HeldElsewhere(elsewhere, gap.at, gapEnd);
        if (held.empty())
            return gap;
        Place best = {0, 0};
        uint64_t from = gap.at;
        for (size_t i = 0; i <= held.size(); ++i) {
            const uint64_t to = i < held.size() ? held[i].first : gapEnd;
            const uint64_t size = to > from ? to - from : 0;
            if (size >= wanted && (best.room == 0 || (smallest && size < best.room)))
                best = Place{from, size};
            if (i < held.size())
                from = held[i].second;
        }
        if (best.room > 0)
            return best;
    }
    return open;
}

uint64_t PLDataDriveSpace::PlaceDirectory(uint64_t from, uint32_t count, uint64_t available,
                                          const ReadElsewhere& elsewhere) const
{
    Ranges used = committed_;
    for (const auto& pin : pins_)
        used.push_back(pin.first);
    Merge(used);
    const uint64_t bytes = DirectoryBytes(count);
    for (;;) {
        const uint64_t at = FirstFree(used, from, bytes);
        // Nothing lies past the stream's end for anyone to read.
        if (at >= available)
            return at;
        const Ranges held = HeldElsewhere(elsewhere, at, at + bytes);
        if (held.empty())
            return at;
        used.insert(used.end(), held.begin(), held.end());
        Merge(used);
    }
}
