// The space bookkeeping of an open archive: readers' holds are counted,
// and no place it hands out for data or a directory overlaps anything
// committed or held, here or by another open of the archive, whether that
// open's system tells where its lock lies (Linux) or only that one exists
// (Windows).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "datadrive/internal/PLDataDriveSpace.h"

namespace {

typedef PLDataDriveSpace::Range Range;
typedef PLDataDriveSpace::Ranges Ranges;

// Readers elsewhere, holding `held`; `tells` says whether a query learns
// where the lock lies. Counts the queries.
struct Elsewhere {
    Ranges held;
    bool tells;
    int queries = 0;

    PLDataDriveSpace::ReadElsewhere Test()
    {
        return [this](uint64_t start, uint64_t end, Range* found) {
            ++queries;
            for (const Range& range : held)
                if (range.first < end && start < range.second) {
                    *found = tells ? range : Range(start, end);
                    return true;
                }
            return false;
        };
    }
};

bool Overlaps(uint64_t at, uint64_t bytes, const Ranges& ranges)
{
    for (const Range& range : ranges)
        if (range.first < at + bytes && at < range.second)
            return true;
    return false;
}

// Two live files, [12, 1012) and [3000, 4000), and their directory at 6000:
// dead gaps [1012, 3000) and [4000, 6000) below it.
class DriveSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddEntry("a", 12, 1000);
        AddEntry("b", 3000, 1000);
        dd_Header header = {{'D', 'D', 'R', 'V'}, 6000, 2};
        space_.NoteCommitted(entries_, header, 6300);
    }
    void AddEntry(const char* name, uint32_t offset, uint32_t size)
    {
        store_.emplace_back();
        dd_FileEntry& entry = store_.back();
        std::memset(&entry, 0, sizeof entry);
        std::strcpy(entry.name, name);
        entry.offset = offset;
        entry.size = size;
        entries_.push_back(&entry);
    }
    PLDataDriveSpace::Place Find(uint64_t wanted, bool smallest, const PLDataDriveSpace::ReadElsewhere& elsewhere)
    {
        return space_.FindGap(entries_, 6300, wanted, smallest, 6300, elsewhere);
    }

    std::deque<dd_FileEntry> store_;
    PLDataDriveSpace::Entries entries_;
    PLDataDriveSpace space_;
};

TEST_F(DriveSpace, HoldsAreCountedPerRange)
{
    EXPECT_TRUE(space_.Pin(100, 200));
    EXPECT_FALSE(space_.Pin(100, 200));
    EXPECT_TRUE(space_.Pin(150, 400));
    EXPECT_EQ((Ranges{{100, 200}, {150, 400}}), space_.Pins());
    EXPECT_EQ(400u, space_.PinnedEnd());
    EXPECT_FALSE(space_.Unpin(100, 200));
    EXPECT_TRUE(space_.Unpin(100, 200));
    EXPECT_FALSE(space_.Unpin(100, 200));
    EXPECT_EQ((Ranges{{150, 400}}), space_.Pins());
    EXPECT_EQ(2300u, PLDataDriveSpace::Covered(space_.Committed()));
    EXPECT_TRUE(space_.Reusing());
}

TEST_F(DriveSpace, GapsForDataAvoidEveryHold)
{
    struct Case {
        const char* what;
        uint64_t wanted;
        bool smallest;
        Range heldHere;     // empty: none
        Ranges heldElsewhere;
        uint64_t at;        // 6300: the open end
        uint64_t room;
    };
    const Case cases[] = {
        {"the smallest gap that fits", 1500, true, {0, 0}, {}, 1012, 1988},
        {"the first gap that fits", 1500, false, {0, 0}, {}, 1012, 1988},
        {"nothing fits: the open end", 2500, true, {0, 0}, {}, 6300, UINT64_MAX},
        {"a hold here splits a gap", 1500, true, {1500, 1600}, {}, 4000, 2000},
        {"a hold elsewhere splits a gap", 1500, true, {0, 0}, {{1500, 1600}}, 4000, 2000},
        {"the best piece of a split gap", 1000, true, {1500, 1600}, {{2000, 2100}, {4100, 4200}}, 4200, 1800},
        {"every piece too small", 1900, true, {0, 0}, {{2000, 2100}, {5000, 5001}}, 6300, UINT64_MAX},
    };
    for (const Case& c : cases)
        for (bool tells : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (tells ? ", lock's place told" : ", lock's place not told"));
            PLDataDriveSpace space;
            dd_Header header = {{'D', 'D', 'R', 'V'}, 6000, 2};
            space.NoteCommitted(entries_, header, 6300);
            if (c.heldHere.second > 0)
                space.Pin(c.heldHere.first, c.heldHere.second);
            Elsewhere elsewhere{c.heldElsewhere, tells};
            const PLDataDriveSpace::Place place =
                space.FindGap(entries_, 6300, c.wanted, c.smallest, 6300, elsewhere.Test());
            if (tells || c.heldElsewhere.empty()) {
                EXPECT_EQ(c.at, place.at);
                EXPECT_EQ(c.room, place.room);
            }
            if (place.room != UINT64_MAX) {
                EXPECT_GE(place.room, c.wanted);
                Ranges all = space.Protected(entries_, 6300);
                all.insert(all.end(), c.heldElsewhere.begin(), c.heldElsewhere.end());
                EXPECT_FALSE(Overlaps(place.at, place.room, all));
            }
        }
}

TEST_F(DriveSpace, HeldRangesAreFoundWhereverTheLocksLie)
{
    const Ranges held = {{13, 14}, {5000, 9000}, {40095, 40100}};
    Elsewhere told{held, true};
    EXPECT_EQ(held, PLDataDriveSpace::HeldElsewhere(told.Test(), 0, 65536));
    EXPECT_EQ((Ranges{{6000, 9000}}), PLDataDriveSpace::HeldElsewhere(told.Test(), 6000, 10000));
    // Not told where: every held byte is found, within 512 bytes either
    // side, in few queries.
    Elsewhere blind{held, false};
    const Ranges found = PLDataDriveSpace::HeldElsewhere(blind.Test(), 0, 65536);
    EXPECT_LT(blind.queries, 200);
    uint64_t foundBytes = 0;
    for (const Range& range : found)
        foundBytes += range.second - range.first;
    EXPECT_LE(foundBytes, 1 + 4000 + 5 + 6 * 512);
    for (const Range& lock : held) {
        bool covered = false;
        for (const Range& range : found)
            covered = covered || (range.first <= lock.first && lock.second <= range.second);
        EXPECT_TRUE(covered) << lock.first;
    }
    EXPECT_TRUE(PLDataDriveSpace::HeldElsewhere(nullptr, 0, 100).empty());
}

TEST_F(DriveSpace, DirectoriesGoWhereNothingIsHeld)
{
    // From 4000: the committed directory [6000, 6300) is in the way of a
    // directory of 20 entries (2964 bytes), so it goes past it.
    EXPECT_EQ(6300u, space_.PlaceDirectory(4000, 20, 6300, nullptr));
    EXPECT_EQ(4000u, space_.PlaceDirectory(4000, 2, 6300, nullptr));
    space_.Pin(4100, 4200);
    EXPECT_EQ(4200u, space_.PlaceDirectory(4000, 2, 6300, nullptr));
    for (bool tells : {true, false}) {
        Elsewhere elsewhere{{{4300, 4301}, {4600, 5000}}, tells};
        const uint64_t at = space_.PlaceDirectory(4000, 2, 6300, elsewhere.Test());
        if (tells) {
            EXPECT_EQ(5000u, at);
        }
        EXPECT_FALSE(Overlaps(at, 300, {{4100, 4200}, {4300, 4301}, {4600, 5000}, {6000, 6300}})) << at;
        // Past the stream's end nothing is asked about.
        elsewhere.queries = 0;
        EXPECT_EQ(6300u, space_.PlaceDirectory(6300, 2, 6300, elsewhere.Test()));
        EXPECT_EQ(0, elsewhere.queries);
    }
}

}  // namespace
