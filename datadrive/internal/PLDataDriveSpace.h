/// \file
/// The space of one open archive: which byte ranges the committed state
/// reaches, which ranges readers hold, where dead space lies, and where new
/// data and a new directory go. Internal to the library; PLDataDrive owns
/// one and tells it what it committed and what its streams read.
///
/// Nothing that the committed header reaches is ever written: the live
/// files' data and the live directory (noted at every commit) are
/// protected, and so is everything the directory in memory uses (files
/// written since, and the committed files it still lists), and every range a
/// reader holds, in this drive (Pin) or in another open of the archive (the
/// ReadElsewhere test, backed by shared byte-range locks). New files take
/// dead space below the committed directory (the space past it is kept for
/// directories); when none fits they go to the end of the data area, where
/// an archive without dead space keeps the classic layout (data back to
/// back, then the directory), or past the stream's end when a reader holds
/// something beyond the data area. The directory always goes past every
/// entry's data, and never over the committed directory.
#pragma once

#if !defined(PALLAS_INTERNAL_DATADRIVE)
#  error "datadrive/internal/ is the data drives' own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "datadrive/PLDataDriveFormat.h"

class PLDataDriveSpace {
public:
    /// [first, second) in bytes from the archive's start.
    typedef std::pair<uint64_t, uint64_t> Range;
    typedef std::vector<Range> Ranges;
    typedef std::vector<dd_FileEntry*> Entries;
    /// True when another open of the archive may still read a byte of
    /// [start, end): such a range is never written. *held receives the
    /// range of one such reader where the system tells it, else [start, end).
    typedef std::function<bool(uint64_t start, uint64_t end, Range* held)> ReadElsewhere;

    /// A place for new data: where it starts and how far it may grow there.
    struct Place {
        uint64_t at;
        uint64_t room;  ///< UINT64_MAX at the end of the data area
    };

    /// Bytes of a directory of `entries` entries and its trailer.
    static uint64_t DirectoryBytes(uint64_t entries);
    /// Sorts `ranges` and merges those that overlap or touch.
    static void Merge(Ranges& ranges);
    /// Bytes covered by sorted, merged ranges.
    static uint64_t Covered(const Ranges& merged);
    /// Appends the data ranges of the live (not erased, not empty) entries,
    /// cut at the archive's real end `available`: a damaged entry may claim
    /// data past it, which does not exist and so needs no protection, and
    /// must not make new data or a directory go far past the end.
    static void AddLiveData(const Entries& entries, uint64_t available, Ranges& ranges);

    /// Notes what the committed header reaches, at every commit, open and
    /// reload: `entries` are the committed directory's.
    void NoteCommitted(const Entries& entries, const dd_Header& committed, uint64_t available);
    /// Forgets everything (a closed drive).
    void Reset();
    /// The committed state's ranges, sorted and merged.
    const Ranges& Committed() const { return committed_; }
    /// True when the committed state reaches every byte of `range`.
    bool CommittedCovers(const Range& range) const;
    /// Where the committed state ends (at least the header's end).
    uint64_t CommittedEnd() const { return committedEnd_; }
    /// True when the committed state has dead space below its end.
    bool Reusing() const { return reusing_; }

    /// A reader of this drive holds [start, end) (end > start). True when
    /// no reader held exactly that range before.
    bool Pin(uint64_t start, uint64_t end);
    /// A reader lets [start, end) go. True when no reader holds exactly
    /// that range any more.
    bool Unpin(uint64_t start, uint64_t end);
    /// The distinct ranges held, each once.
    Ranges Pins() const;
    /// Where the last held range ends (0 when none is held).
    uint64_t PinnedEnd() const;

    /// Sorted, merged ranges that must not be written: the committed ones,
    /// those of `inMemory` (the directory in memory) and the held ones.
    Ranges Protected(const Entries& inMemory, uint64_t available) const;

    /// A gap of dead space of at least `wanted` bytes below the committed
    /// directory that nobody reads (the smallest such, or the first), else
    /// `openEnd` with unlimited room.
    Place FindGap(const Entries& inMemory, uint64_t available, uint64_t wanted, bool smallest, uint64_t openEnd,
                  const ReadElsewhere& elsewhere) const;
    /// The parts of [start, end) that readers elsewhere hold, sorted and
    /// merged. Where the system does not tell where a lock lies, they are
    /// found by halving the range, and a part of 512 bytes or less that
    /// holds a lock counts as held whole.
    static Ranges HeldElsewhere(const ReadElsewhere& elsewhere, uint64_t start, uint64_t end);
    /// Where a directory of `count` entries goes: the first place at or past
    /// `from` that overlaps nothing committed or held, here or elsewhere.
    uint64_t PlaceDirectory(uint64_t from, uint32_t count, uint64_t available,
                            const ReadElsewhere& elsewhere) const;

private:
    Ranges committed_;
    dd_Header header_ = {{0, 0, 0, 0}, 0, 0};
    uint64_t committedEnd_ = DD_HEADER_SIZE;
    bool reusing_ = false;
    // Held range -> how many readers hold it.
    std::map<Range, int> pins_;
};
