// Tests of the image manager and of the growable array behind its table.
#include <gtest/gtest.h>

#include <string>

#include "AnimTestSupport.h"
#include "anim/PLGrowableArray.h"
#include "anim/PLImageManager.h"

namespace {

// Gives each test a fresh manager and a counter that its images report their destruction to. Tests
// compare that counter with the manager's own bookkeeping, so an entry that is freed and an image
// that is destroyed can be told apart.
class PLImageManagerTest : public testing::Test {
protected:
    PLImage* NewImage() { return new CountedImage(&destroyed); }

    // The number of entries marked free, counted in the table.
    uint32_t MarkedFree()
    {
        // Counts from the entries' own marks rather than from freeCount, so the two can be checked
        // against each other. Freed entries stay in the table, so the loop still reaches them.
        uint32_t n = 0;
        for (int i = 0; i < manager.count(); ++i)
            n += manager.get_s(i)->isFree != 0 ? 1 : 0;
        return n;
    }

    // Must stay declared before manager: members are destroyed in reverse order, so images the
    // manager destroys at the end still have a live counter to write to.
    int destroyed = 0;
    PLImageManager manager;
};

TEST_F(PLImageManagerTest, AppendsAndReusesTheLowestFreeEntry)
{
    // Kept in a variable because remove(1) will free the entry without destroying the image,
    // leaving the test to delete it.
    PLImage* b = NewImage();
    EXPECT_EQ(manager.add("a", NewImage(), -1), 0);
    EXPECT_EQ(manager.add("b", b, -1), 1);
    EXPECT_EQ(manager.add("c", NewImage(), -1), 2);
    EXPECT_EQ(manager.count(), 3);

    EXPECT_EQ(manager.remove(1), 1);
    EXPECT_EQ(manager.find("b"), -1);
    EXPECT_EQ(manager.find(b), -1);
    EXPECT_EQ(manager.count(), 3);
    EXPECT_EQ(manager.get(1), b);  // remove keeps the image
    EXPECT_EQ(manager.freeCount, 1u);

    // The index argument is not used while an entry is free.
    PLImage* d = NewImage();
    EXPECT_EQ(manager.add("d", d, 0), 1);
    EXPECT_EQ(manager.freeCount, 0u);
    EXPECT_EQ(manager.find("d"), 1);
    EXPECT_EQ(manager.get_s(1)->lockCount, 0u);
    EXPECT_EQ(manager.get_s(1)->isFree, 0);
    delete b;  // the reused entry no longer refers to it
}

TEST_F(PLImageManagerTest, AddAtAnIndexMovesLaterEntriesUp)
{
    manager.add("first", nullptr, -1);
    manager.add("second", nullptr, -1);
    // No entry is free here, so the index counts: "first" moves from 0 to 1 and "second" from 1 to
    // 2.
    EXPECT_EQ(manager.add("new", nullptr, 0), 0);
    EXPECT_STREQ(manager.get_s(0)->name, "new");
    EXPECT_STREQ(manager.get_s(1)->name, "first");
    EXPECT_STREQ(manager.get_s(2)->name, "second");
    EXPECT_EQ(manager.add("middle", nullptr, 2), 2);
    EXPECT_STREQ(manager.get_s(3)->name, "second");
    // A position past the end appends.
    EXPECT_EQ(manager.add("far", nullptr, 40), 4);
    EXPECT_EQ(manager.count(), 5);
}

TEST_F(PLImageManagerTest, LastUnlockDestroysTheImageAndFreesTheEntry)
{
    struct LockCase {
        int locks;
        int unlocks;
        bool destroyed;
    };
    // An unlock that leaves no locks destroys the image, and so does one on an entry never locked
    // (0 locks, 1 unlock). With 3 locks and 2 unlocks one lock remains, so the image stays.
    const LockCase cases[] = {{0, 1, true}, {1, 1, true}, {2, 1, false}, {2, 2, true}, {3, 2, false}};
    for (const LockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locks << " locks, " << c.unlocks << " unlocks");
        int gone = 0;  // outlives the manager, which destroys what it holds
        PLImageManager images;
        const int index = images.add("hero", new CountedImage(&gone), -1);
        for (int i = 0; i < c.locks; ++i)
            EXPECT_EQ(images.lock(index), 1);
        for (int i = 0; i < c.unlocks; ++i)
            EXPECT_EQ(images.unlock(index), 1);
        EXPECT_EQ(gone, c.destroyed ? 1 : 0);
        EXPECT_EQ(images.get(index) == nullptr, c.destroyed);
        EXPECT_EQ(images.find("hero"), c.destroyed ? -1 : index);
        EXPECT_EQ(images.freeCount, c.destroyed ? 1u : 0u);
    }
}

TEST_F(PLImageManagerTest, FreeCountMatchesMarkedEntriesWhenFreedTwice)
{
    manager.add("a", NewImage(), -1);
    manager.add("b", NewImage(), -1);
    manager.remove(0);
    // The entry is already marked free; counting it again would make freeCount 2 with only one
    // entry marked.
    manager.remove(0);
    manager.unlock(0);  // destroys the removed entry's image, frees nothing more
    manager.unlock(1);
    // The unlock before this one destroyed "b" and freed its entry, so this one must change
    // neither destroyed nor freeCount.
    manager.unlock(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(manager.freeCount, 2u);
    EXPECT_EQ(manager.freeCount, MarkedFree());

    EXPECT_EQ(manager.add("c", nullptr, -1), 0);
    EXPECT_EQ(manager.add("d", nullptr, -1), 1);
    EXPECT_EQ(manager.add("e", nullptr, -1), 2);  // none free: appended
    EXPECT_EQ(manager.freeCount, 0u);
    EXPECT_EQ(manager.count(), 3);
}

TEST_F(PLImageManagerTest, DestructionDestroysEveryImageStillReferredTo)
{
    {
        // The inner scope ends the manager's life before the last check, while the counter lives
        // on.
        PLImageManager images;
        images.add("kept", new CountedImage(&destroyed), -1);
        images.add("removed", new CountedImage(&destroyed), -1);
        images.add("unlocked", new CountedImage(&destroyed), -1);
        images.remove(1);
        images.unlock(2);
        // Only "unlocked" is gone so far. The removed entry still refers to its image, so the
        // destructor must destroy that one as well as "kept", which makes 3.
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST_F(PLImageManagerTest, FindsNamesExactlyAndImagesByPointer)
{
    PLImage* hero = NewImage();
    manager.add("Hero", hero, -1);
    manager.add("hero", nullptr, -1);
    EXPECT_EQ(manager.find("Hero"), 0);
    EXPECT_EQ(manager.find("hero"), 1);
    EXPECT_EQ(manager.find("HERO"), -1);
    EXPECT_EQ(manager.find(hero), 0);
    // A null pointer is searched for like any other and matches the first entry without an image,
    // here "hero" at 1.
    EXPECT_EQ(manager.find(static_cast<PLImage*>(nullptr)), 1);

    // Names are cut to 63 characters when stored, so the cut name finds the entry.
    const std::string longName(80, 'n');
    const int index = manager.add(longName.c_str(), nullptr, -1);
    EXPECT_EQ(std::string(manager.get_s(index)->name), longName.substr(0, 63));
    EXPECT_EQ(manager.find(longName.substr(0, 63).c_str()), index);
}

TEST_F(PLImageManagerTest, TableGrowsByTheArrayRule)
{
    // A new manager starts with no storage at all.
    EXPECT_EQ(manager.freeCount, 0u);
    ASSERT_NE(manager.table, nullptr);
    EXPECT_EQ(manager.table->data, nullptr);
    EXPECT_EQ(manager.count(), 0);
    EXPECT_EQ(manager.table->capacity, 0);

    // The first allocation is exactly what is needed, 1; after that each growth adds 4 while the
    // capacity is small: 1, 5, 9, 13.
    const int expected[] = {1, 5, 5, 5, 5, 9, 9, 9, 9, 13};
    for (int i = 0; i < 10; ++i) {
        manager.add("x", nullptr, -1);
        EXPECT_EQ(manager.table->capacity, expected[i]) << "after " << i + 1 << " entries";
    }
    std::vector<int> capacities;
    // Runs to 47 entries to pass the point where an eighth of the capacity exceeds 4: 41 / 8 = 5
    // gives 46, and the 47th entry gives 51.
    for (int i = 10; i < 47; ++i) {
        manager.add("x", nullptr, -1);
        if (capacities.empty() || capacities.back() != manager.table->capacity)
            capacities.push_back(manager.table->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{13, 17, 21, 25, 29, 33, 37, 41, 46, 51}));
    EXPECT_EQ(manager.table->growBy, 0);
}

TEST(PLGrowableArrayTest, ReservesByTheGrowthRule)
{
    struct GrowCase {
        int32_t capacity;
        int32_t growBy;
        int32_t needed;
        int32_t expected;
    };
    // With growBy 0 the step is an eighth of the capacity, held between 4 and 1024: 8 gives 12,
    // 4000 gives 4500, 16000 gives 17024. A larger request is met exactly (10 to 100), a non-zero
    // growBy is the step itself (10 + 3), and a request that already fits changes nothing.
    const GrowCase cases[] = {
        {0, 0, 7, 7},          {8, 0, 9, 12},          {40, 0, 41, 45},  {16000, 0, 16001, 17024},
        {4000, 0, 4001, 4500}, {10, 0, 100, 100},   {10, 3, 11, 13},  {10, 0, 10, 10},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " -> " << c.needed);
        PLGrowableArray<int32_t> array;
        array.growBy = c.growBy;
        const bool filled = c.capacity > 0;
        if (filled) {
            // Reserving on an empty array allocates exactly the amount asked for, even with growBy
            // set, so each case starts at its stated capacity.
            ASSERT_TRUE(array.Reserve(c.capacity));
            // One element in use shows that growth copies contents and that the step follows
            // capacity, not count: 40 grows by 5, though count is 1.
            array.count = 1;
            array[0] = 42;
        }
        ASSERT_TRUE(array.Reserve(c.needed));
        EXPECT_EQ(array.capacity, c.expected);
        EXPECT_EQ(array.count, filled ? 1 : 0);
        EXPECT_TRUE(!filled || array[0] == 42);
        // Reserving zero releases the storage, whatever the array held.
        array.Reserve(0);
        EXPECT_EQ(array.data, nullptr);
        EXPECT_EQ(array.capacity, 0);
    }
}

}  // namespace
