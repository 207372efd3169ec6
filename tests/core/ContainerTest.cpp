// Strings, the string map, growable arrays and rectangles.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/CMapStringToPtr.h"
#include "core/CRect.h"
#include "core/CString.h"
#include "core/PLArray.h"
#include "core/PLStringUtil.h"

// Pins down exact results of the string class, the string helpers, the string map, the growable
// arrays and the rectangle, mostly at the edges of their ranges. Each test builds its own objects
// and shares no state, so the tests may run in any order. The map test removes pairs in the middle
// of a walk, and the array tests follow both the capacity and the order of elements. The last test
// expects Debug builds to stop the process at a bad index and is skipped elsewhere.
TEST(CString, OperationsTheLibraryUses)
{
    CString s("gfx.drv>hero.anm");
    EXPECT_EQ(s.GetLength(), 16);
    EXPECT_EQ(s.Find('>'), 7);
    EXPECT_EQ(s.Find('#'), -1);
    EXPECT_EQ(s.Left(7), "gfx.drv");
    EXPECT_EQ(s.Right(8), "hero.anm");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Right(-1), "");
    EXPECT_EQ(s.Mid(8), "hero.anm");

    // One operand must be a CString, since two literals cannot be added; the sum then goes on as a
    // CString.
    CString path = "data" + CString("/") + "x";
    path += ".drv";
    EXPECT_EQ(path, "data/x.drv");
    path.Empty();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_STREQ(CString(nullptr).GetString(), "");
}

TEST(PLStricmp, FoldsOnlyAsciiLettersAndComparesUnsigned)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"HERO.ANM", "hero.anm", 0},
        {"a", "B", -1},
        {"[", "a", -1},   // '[' (0x5B) is below 'a' once 'A'-'Z' are lowered
        {"_", "A", -1},   // 0x5F against 'a' (0x61)
        {"\xE9", "a", 1}, // bytes above 0x7F compare as unsigned
        {"ab", "abc", -1},
    };
    for (const Case& c : cases) {
        const int r = PLStricmp(c.a, c.b);
        // The difference of two comparisons turns r into -1, 0 or 1, so only its sign counts, not
        // its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(PLCopyField, CutsAndTerminates)
{
    // Filled with 'x' so that a terminator in field[3] can only come from the call. Four bytes
    // hold three characters and the terminator, which is why the result is 3 and not the source's
    // 6.
    char field[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(PLCopyField(field, sizeof field, "abcdef"), 3u);
    EXPECT_STREQ(field, "abc");
    // No terminator here, so the length has to stop at the size given.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(PLFieldLength(unterminated, 4), 4u);
    EXPECT_EQ(PLFieldLength("ab\0d", 4), 2u);
}

TEST(CMapStringToPtr, KeysAreExactAndWalksSurviveRemoval)
{
    CMapStringToPtr map(10);
    map.InitHashTable(23);
    EXPECT_EQ(map.GetHashTableSize(), 23u);
    int values[100];
    // 100 numbered keys and two spellings of one name make 102 pairs, far more than the 23 slots.
    for (int i = 0; i < 100; ++i)
        map[("drive" + std::to_string(i)).c_str()] = &values[i];
    map["GFX.DRV"] = &values[0];
    map["gfx.drv"] = &values[1];
    EXPECT_EQ(map.GetCount(), 102);

    void* found = nullptr;
    ASSERT_TRUE(map.Lookup("gfx.drv", found));
    EXPECT_EQ(found, &values[1]);
    ASSERT_TRUE(map.Lookup("GFX.DRV", found));
    EXPECT_EQ(found, &values[0]);
    EXPECT_FALSE(map.Lookup("Gfx.drv", found));

    // Remove every other pair during a walk; every pair is visited once.
    std::set<std::string> seen;
    POSITION pos = map.GetStartPosition();
    int index = 0;
    while (pos != nullptr) {
        CString key;
        void* value;
        // Moves pos on before the pair is removed, so the walk no longer depends on the pair it
        // has just returned.
        map.GetNextAssoc(pos, key, value);
        EXPECT_TRUE(seen.insert(key.GetString()).second);
        // Even indexes 0 to 100 are removed, 51 of the 102 pairs, and 51 remain.
        if (index++ % 2 == 0) {
            EXPECT_TRUE(map.RemoveKey(key));
        }
    }
    EXPECT_EQ(seen.size(), 102u);
    EXPECT_EQ(map.GetCount(), 51);
    EXPECT_FALSE(map.RemoveKey("not there"));

    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map["again"] = nullptr;
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(PLArray, GrowsByTheGrowthRule)
{
    CPtrArray array;
    std::vector<int> capacities;
    for (int i = 0; i < 42; ++i) {
        array.Add(nullptr);
        // Notes a capacity only when it differs from the last one, so the list holds one number
        // for each reallocation.
        if (capacities.empty() || capacities.back() != array.GetCapacity())
            capacities.push_back(array.GetCapacity());
    }
    // The step is 4 up to 41. There an eighth, 41 / 8 = 5, is larger, and the 42nd element brings
    // 46.
    EXPECT_EQ(capacities, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46}));

    EXPECT_EQ(PLGrowCapacity(100000, 100001, 0), 101024);  // the step stops at 1024
    EXPECT_EQ(PLGrowCapacity(10, 11, 3), 13);               // an explicit step
    EXPECT_EQ(PLGrowCapacity(10, 50, 0), 50);               // or the room needed
    EXPECT_EQ(PLGrowCapacity(0, 7, 0), 7);                  // first storage is exact
}

TEST(PLArray, InsertAndRemoveMoveLaterElements)
{
    CStringArray paths;
    // Storing at index 2 of an empty array makes three elements, the first two being empty
    // strings.
    paths.SetAtGrow(2, "c");
    EXPECT_EQ(paths.GetSize(), 3);
    EXPECT_TRUE(paths[0].IsEmpty());
    paths.SetAt(0, "a");
    paths.InsertAt(1, "b");
    // Takes out the empty string that the insertion moved from index 1 to 2.
    paths.RemoveAt(2);
    ASSERT_EQ(paths.GetSize(), 3);
    EXPECT_EQ(paths[0], "a");
    EXPECT_EQ(paths[1], "b");
    EXPECT_EQ(paths[2], "c");
    paths.RemoveAt(7);  // out of range: nothing happens
    EXPECT_EQ(paths.GetSize(), 3);
}

TEST(CRect, IntersectRectMatchesThePlatformRule)
{
    struct Case {
        RECT a, b, expected;
        bool overlaps;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false},  // touching edges
        {{0, 0, 10, 10}, {-5, -5, 3, 4}, {0, 0, 3, 4}, true},
        {{5, 5, 5, 9}, {0, 0, 10, 10}, {0, 0, 0, 0}, false},      // empty input
    };
    for (const Case& c : cases) {
        CRect r;
        EXPECT_EQ(r.IntersectRect(c.a, c.b), c.overlaps);
        // Compared without overlap too: the result must then be all zeros, not left as it was.
        EXPECT_EQ(r, CRect(c.expected));
    }
}

// Indexing is the caller's to keep in range: Debug builds stop at an index
// outside the array.
TEST(PLArrayDeathTest, DebugBuildsStopAtAnIndexOutside)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in Debug builds";
#endif
    PLArray<int> array;
    array.SetSize(3);
    // The const reference selects the const operator[], whose check is tested separately from the
    // other one.
    const PLArray<int>& constant = array;
    EXPECT_DEATH_IF_SUPPORTED(array[3] = 1, "");
    EXPECT_DEATH_IF_SUPPORTED(array[-1] = 1, "");
    EXPECT_DEATH_IF_SUPPORTED(static_cast<void>(constant[3]), "");
    EXPECT_DEATH_IF_SUPPORTED(array.SetAt(7, 1), "");
    array[2] = 5;
    EXPECT_EQ(constant[2], 5);
}
