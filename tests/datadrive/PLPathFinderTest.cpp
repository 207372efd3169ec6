// PLPathFinder: the list rules and the search along the paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "datadrive/PLPathFinder.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

// Checks the path list and the file search of PLPathFinder. The list tests add one-letter paths
// with Fill and read them back with ListOf, so a whole list compares as one string such as "pxrq".
// The search test builds real files in a scratch directory and looks them up by relative names,
// which works only while that directory is the current one.
std::string ListOf(const PLPathFinder& finder)
{
    std::string list;
    for (int i = 0; i < finder.GetNumPaths(); ++i)
        list += finder.GetPath(i);
    return list;
}

// Each character becomes a path of its own, so "pqr" adds three paths in that order and an empty
// string adds none.
void Fill(PLPathFinder& finder, const char* paths)
{
    for (const char* p = paths; *p != '\0'; ++p)
        finder.AddPath(std::string(1, *p).c_str());
}

TEST(PathFinder, AddPathAtPositionKeepsTheListWithoutGapsOrTwins)
{
    // A new path joins at the end and then trades places with the one at the position: x at 1
    // turns pqrx into pxrq. A path already listed only trades places, and keeps its stored
    // spelling when asked for as Q. Positions below 0 count as 0, those past the end as the last.
    struct Case {
        const char* start;
        const char* path;
        int position;
        const char* expected;
    };
    const Case cases[] = {
        {"pqr", "x", 1, "pxrq"}, {"pqr", "r", 0, "rqp"},  {"pqr", "x", 9, "pqrx"},
        {"pqr", "p", 9, "rqp"},  {"pqr", "x", 3, "pqrx"}, {"pqr", "x", 0, "xqrp"},
        {"pqr", "q", 1, "pqr"},  {"pqr", "x", -5, "xqrp"}, {"pqr", "r", -1, "rqp"},
        {"pqr", "Q", 0, "qpr"},  {"", "x", 4, "x"},
    };
    for (const Case& c : cases) {
        PLPathFinder finder;
        Fill(finder, c.start);
        finder.AddPathAtPosition(c.path, c.position);
        EXPECT_EQ(c.expected, ListOf(finder)) << c.start << " + " << c.path << "@" << c.position;
    }
}

TEST(PathFinder, AddPathIgnoresCaseTwinsAndGrowsPastItsSlots)
{
    PLPathFinder finder(1);
    finder.AddPath("Data/");
    finder.AddPath("data/");
    finder.AddPath("DATA/");
    EXPECT_EQ(1, finder.GetNumPaths());
    EXPECT_STREQ("Data/", finder.GetPath(0));
    for (int i = 0; i < 10; ++i)
        finder.AddPath(("p" + std::to_string(i)).c_str());
    // Data/ at index 0 plus p0 to p9, so p9 sits at index 10.
    EXPECT_EQ(11, finder.GetNumPaths());
    EXPECT_STREQ("p9", finder.GetPath(10));
    EXPECT_EQ(10, finder.GetPathIndex("P9"));
}

TEST(PathFinder, DelPathMovesTheRestUp)
{
    PLPathFinder finder;
    Fill(finder, "pqr");
    EXPECT_EQ(1, finder.DelPath("Q"));
    EXPECT_EQ("pr", ListOf(finder));
    EXPECT_EQ(2, finder.GetNumPaths());
    // Index 2 held r before the deletion. Outside the list GetPath gives an empty string, not
    // null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ("", finder.GetPath(2));
    EXPECT_STREQ("", finder.GetPath(-1));
    EXPECT_EQ(0, finder.DelPath("q"));
    EXPECT_EQ(-1, finder.GetPathIndex("q"));
    EXPECT_EQ(1, finder.GetPathIndex("r"));
}

TEST(PathFinder, FindFileTriesTheNameItselfThenEachPath)
{
    ScratchDirectory dir;
    std::filesystem::create_directories(dir.File("one"));
    std::filesystem::create_directories(dir.File("two"));
    WriteWholeFile(dir.File("two/x.drv"), Bytes(1, 1));
    WriteWholeFile(dir.File("datax.drv"), Bytes(1, 1));
    WriteWholeFile(dir.File("both.drv"), Bytes(1, 1));
    WriteWholeFile(dir.File("one/both.drv"), Bytes(1, 1));

    PLPathFinder finder;
    // Filled beforehand to show that a failed search clears the result.
    CString result("stale");
    EXPECT_EQ(0, finder.FindFile("x.drv", result));  // no paths: only the name itself
    EXPECT_STREQ("", result);

    finder.AddPath("one/");
    finder.AddPath("two/");
    // one/x.drv does not exist, so the search goes on to the second path.
    EXPECT_EQ(1, finder.FindFile("x.drv", result));
    EXPECT_STREQ("two/x.drv", result);
    EXPECT_EQ(1, finder.FindFile("both.drv", result));
    EXPECT_STREQ("both.drv", result);  // the current directory comes first
    // Names are found ignoring letter case, as on Windows; prefixes are kept.
    // Where the system itself ignores the case, the name comes back as asked.
#if defined(_WIN32)
    const char* const caseFolded[] = {"two/X.DRV", "Both.Drv"};
#else
    const char* const caseFolded[] = {"two/x.drv", "both.drv"};
#endif
    EXPECT_EQ(1, finder.FindFile("X.DRV", result));
    EXPECT_STREQ(caseFolded[0], result);
    EXPECT_EQ(1, finder.FindFile("Both.Drv", result));
    EXPECT_STREQ(caseFolded[1], result);
    EXPECT_EQ(0, finder.FindFile("x.drv.old", result));
    // A full name exists as it stands, so no path is put before it.
    const std::string full = dir.File("two/x.drv");
    EXPECT_EQ(1, finder.FindFile(full.c_str(), result));
    EXPECT_EQ(full, result.GetString());
    // The empty name itself is no hit; the first path joined with it gives one/.
    EXPECT_EQ(1, finder.FindFile("", result));  // a directory counts as existing
    EXPECT_STREQ("one/", result);
    // The same string is both name and result, so the name must not be lost when the result is
    // written.
    EXPECT_EQ(1, finder.FindFile(result, result));
    EXPECT_STREQ("one/", result);

    PLPathFinder joined;
    joined.AddPath("data");  // no separator: the name tested is "datax.drv"
    EXPECT_EQ(1, joined.FindFile("x.drv", result));
    EXPECT_STREQ("datax.drv", result);
}

}  // namespace
