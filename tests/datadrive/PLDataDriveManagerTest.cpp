// PLDataDriveManager: parsing virtual names, opening drives on demand, the
// idle clean-up, and the library's own manager from load to unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/PLDebug.h"
#include "core/PLLibraryFrame.h"
#include "datadrive/PLDataDriveManager.h"
#include "tests/CrossEmulator.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

TEST(DataDriveParse, DefaultParseFunctionSplitsAtTheFirstMarker)
{
    struct Case {
        const char* name;
        int result;
        const char* drive;
        const char* file;
    };
    // The result is 1 only when a file name follows the marker. "a>" is still split, yet gives 0;
    // a name without a marker leaves both strings whole.
    const Case cases[] = {
        {"gfx.drv>hero.anm", 1, "gfx.drv", "hero.anm"},
        {"hero.anm", 0, "hero.anm", "hero.anm"},
        {"a>", 0, "a", ""},
        {">x", 1, "", "x"},
        {"a>b>c", 1, "a", "b>c"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        // Both strings go in holding the full name, and the parse function cuts each down to its
        // own part.
        CString drive(c.name);
        CString file(c.name);
        EXPECT_EQ(c.result, PLDataDriveManager::DefaultParseFunc(drive, file)) << c.name;
        EXPECT_STREQ(c.drive, drive) << c.name;
        EXPECT_STREQ(c.file, file) << c.name;
    }
}

// A parse function with the file first: "hero.anm:gfx.drv" has its colon at 8, so the drive
// becomes "gfx.drv" and the file "hero.anm".
int SwapParts(CString& drive, CString& file)
{
    const int at = drive.Find(':');
    if (at < 0)
        return 0;
    // The copy is needed because drive is overwritten before the file part is taken from the same
    // text.
    const CString whole = drive;
    drive = whole.Mid(at + 1);
    file = whole.Left(at);
    return 1;
}

TEST(DataDriveParse, ParseFunctionIsReplaceableAndNullRestoresTheDefault)
{
    PLDataDriveManager manager;
    EXPECT_STREQ("", manager.GetDefaultDataDriveName());
    // SetParseFunction returns the function it replaces. After a null, both lookup and getter work
    // with the default, not with a null pointer.
    EXPECT_EQ(&PLDataDriveManager::DefaultParseFunc, manager.SetParseFunction(&SwapParts));
    EXPECT_EQ(&SwapParts, manager.GetParseFunction());
    EXPECT_EQ(&SwapParts, manager.SetParseFunction(nullptr));
    EXPECT_EQ(&PLDataDriveManager::DefaultParseFunc, manager.GetParseFunction());
}

// Time as the test sets it.
int64_t g_now = 1000;
int64_t TestClock()
{
    return g_now;
}

class DataDriveManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_now is global and keeps its value from one test to the next, so each test starts it
        // again at 1000. The clock is installed before any drive is opened, so that last-use times
        // come from it.
        g_now = 1000;
        manager_.SetClockFunction(&TestClock);
        manager_.AddPath(dir_.Prefix().c_str());
    }

    // A new archive holding one file "f".
    void MakeDrive(const std::string& name)
    {
        // The drive is local, so the archive is no longer open here when a test asks the manager
        // for it.
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(dir_.File(name.c_str()).c_str()));
        StoreFile(drive, "f", Bytes(1, 'f'));
    }

    ScratchDirectory dir_;
    // The limit is two drives, so a third one already makes the manager look for idle drives to
    // close.
    PLDataDriveManager manager_{2};
};

TEST_F(DataDriveManager, ResolvesDrivesOnceAndByExactName)
{
    MakeDrive("gfx.drv");
    // Only the drive part has to exist: the archive holds just "f", yet asking with "hero.anm" or
    // "other" finds the drive.
    PLDataDrive* drive = manager_.GetDataDrive("gfx.drv>hero.anm");
    ASSERT_NE(nullptr, drive);
    EXPECT_EQ(drive, manager_.GetDataDrive("gfx.drv>other"));
    EXPECT_EQ(1, manager_.GetNumberOfDrives());
    // The same archive under a name in other letters is a second drive: the
    // map's keys are exact, while the file is found ignoring case.
    PLDataDrive* upper = manager_.GetDataDrive("GFX.DRV>x");
    ASSERT_NE(nullptr, upper);
    EXPECT_NE(drive, upper);
    EXPECT_EQ(2, manager_.GetNumberOfDrives());
}

TEST_F(DataDriveManager, NamesWithoutADriveUseTheDefaultDrive)
{
    MakeDrive("main.drv");
    // With no default drive set, a plain name has nothing to resolve to.
    EXPECT_EQ(nullptr, manager_.GetDataDrive("f"));
    manager_.SetDefaultDataDriveName("main.drv");
    EXPECT_STREQ("main.drv", manager_.GetDefaultDataDriveName());
    PLDataDrive* drive = manager_.GetDataDrive("f");
    ASSERT_NE(nullptr, drive);
    // "a>" parses with result 0, so it counts as naming no drive and gets the default one; the "a"
    // is not looked up.
    EXPECT_EQ(drive, manager_.GetDataDrive("a>"));
    EXPECT_EQ(nullptr, manager_.GetDataDrive(">x"));  // the empty drive name finds only directories
    // A drive that is named but not found gives null and does not fall back on the default.
    // Neither failure adds a drive, so the count stays 1.
    EXPECT_EQ(nullptr, manager_.GetDataDrive("missing.drv>f"));
    EXPECT_EQ(1, manager_.GetNumberOfDrives());
}

TEST_F(DataDriveManager, FilesThatAreNoArchiveAreNotEntered)
{
    // The file exists and is found, but its 30 bytes are no archive, so the open fails and the map
    // gets no entry.
    WriteWholeFile(dir_.File("junk.drv"), Bytes(30, 'j'));
    EXPECT_EQ(nullptr, manager_.GetDataDrive("junk.drv>f"));
    EXPECT_EQ(0, manager_.GetNumberOfDrives());
}

TEST_F(DataDriveManager, CleanUpClosesOnlyDrivesIdleLongerThanTheLimit)
{
    for (const char* name : {"a.drv", "b.drv", "c.drv", "d.drv"})
        MakeDrive(name);
    // a and b are both opened at 1000 and fill the limit of two. From here on, asking for a new
    // drive first closes those idle for more than 300 seconds.
    PLDataDrive* a = manager_.GetDataDrive("a.drv>f");
    ASSERT_NE(nullptr, manager_.GetDataDrive("b.drv>f"));
    g_now = 1200;
    EXPECT_EQ(a, manager_.GetDataDrive("a.drv>f"));  // renews a's last use

    // Map full, b idle exactly 300 seconds: nothing is closed, the map grows.
    g_now = 1300;
    ASSERT_NE(nullptr, manager_.GetDataDrive("c.drv>f"));
    EXPECT_EQ(3, manager_.GetNumberOfDrives());

    // One second later b goes, a (idle 101) and c stay.
    g_now = 1301;
    ASSERT_NE(nullptr, manager_.GetDataDrive("d.drv>f"));
    EXPECT_EQ(3, manager_.GetNumberOfDrives());
    // The same pointer comes back, so a was kept open rather than closed and opened again.
    EXPECT_EQ(a, manager_.GetDataDrive("a.drv>f"));

    // A drive with an open stream stays however long it is idle.
    PLDataFile open;
    open.AttachDataDriveManager(&manager_);
    ASSERT_EQ(1, open.Open("c.drv>f", CFile::modeRead));
    g_now = 100000;
    // a and d were last used at 1301 and are 98699 seconds idle, far over the limit of 10. Only c
    // remains, held by its open stream.
    manager_.SetCleanUpTimeDiff(10);
    manager_.CleanUp();
    EXPECT_EQ(1, manager_.GetNumberOfDrives());
    EXPECT_NE(nullptr, open.GetParent());
}

TEST_F(DataDriveManager, CleanUpSavesTheDirectoryOfADriveItCloses)
{
    PLDataFile writer;
    writer.AttachDataDriveManager(&manager_);
    ASSERT_EQ(1, writer.Open("new.drv>w", CFile::modeCreate));
    writer.Write("w", 1);
    writer.Close();
    // One second more than the default limit of 300, since a drive idle for exactly the limit
    // stays open.
    g_now += 301;
    manager_.CleanUp();
    EXPECT_EQ(0, manager_.GetNumberOfDrives());
    // 12 bytes of header, 1 of data, and a directory of 148 bytes for its one entry plus 4: 165 in
    // all. A drive closed without saving its directory would leave the file shorter.
    EXPECT_EQ(12u + 1 + 148 + 4, ReadWholeFile(dir_.File("new.drv")).size());
}

TEST_F(DataDriveManager, LimitIsSoftWhenNoDriveIsIdle)
{
    PLDataDriveManager manager;  // 20 drives
    manager.SetClockFunction(&TestClock);
    manager.AddPath(dir_.Prefix().c_str());
    // The clock stands still, so each drive is idle for 0 seconds and none may be closed. The 21st
    // is opened beyond the limit instead of being refused.
    for (int i = 0; i < 21; ++i) {
        const std::string name = "d" + std::to_string(i) + ".drv";
        MakeDrive(name);
        ASSERT_NE(nullptr, manager.GetDataDrive((name + ">f").c_str())) << name;
    }
    EXPECT_EQ(21, manager.GetNumberOfDrives());
}

TEST_F(DataDriveManager, CloseAllClosesStreamsAndForgetsEveryDrive)
{
    MakeDrive("a.drv");
    PLDataFile reader;
    reader.AttachDataDriveManager(&manager_);
    ASSERT_EQ(1, reader.Open("a.drv>f", CFile::modeRead));
    manager_.CloseAll();
    EXPECT_EQ(0, manager_.GetNumberOfDrives());
    // The stream object outlives its drive, so closing the drive has to detach it. Using it
    // afterwards throws instead of reaching a drive that is gone.
    EXPECT_EQ(nullptr, reader.GetParent());
    EXPECT_THROW(reader.GetPosition(), CFileException);
}

TEST(DataDriveManagerPaths, PathOperationsPassThrough)
{
    PLDataDriveManager manager;
    manager.AddPath("p");
    manager.AddPath("q");
    // AddPath puts a new path in front of the older ones, so "p" and "q" stand as q, p; inserting
    // "x" at 0 gives x, q, p.
    manager.AddPathAtPosition("x", 0);
    EXPECT_STREQ("x", manager.GetPath(0));
    EXPECT_STREQ("p", manager.GetPath(2));
    // Paths are matched ignoring case, so "X" removes "x". An index past the end gives an empty
    // string, not null.
    EXPECT_EQ(1, manager.DelPath("X"));
    EXPECT_EQ(2, manager.GetPathFinder()->GetNumPaths());
    EXPECT_STREQ("", manager.GetPath(5));
}

// The default manager exists exactly between the load and unload messages.
struct MessageLog {
    std::vector<std::string> lines;
};

// Notes with each message whether the manager exists at that very moment, which turns the order of
// the steps into text that can be compared.
void RecordMessage(const char* text, void* context)
{
    const bool present = PLDataDriveManager::GetInstance() != nullptr;
    static_cast<MessageLog*>(context)->lines.push_back(std::string(text) +
                                                       (present ? "[manager]" : "[none]"));
}

TEST(DefaultDataDriveManager, ExistsBetweenTheLoadAndUnloadMessages)
{
    // The library's own manager was made when the library was loaded.
    ASSERT_NE(nullptr, PLDataDriveManager::GetInstance());
    // Removes the manager made at load, so that the one seen below can only come from the frame's
    // Attach.
    PLDataDriveManager::DestroyLibraryInstance();
    ASSERT_EQ(nullptr, PLDataDriveManager::GetInstance());

    PLLibraryFrame frame;
    ASSERT_EQ(1, frame.Add(&PLDataDriveManager::ConstructLibraryInstance,
                           &PLDataDriveManager::DestroyLibraryInstance));
    MessageLog log;
    void* previousContext = nullptr;
    // The old sink and its context are kept together and put back before the checks, because log
    // is a local that the sink must not outlive.
    const PLDebugSink previous = PLSetDebugSink(&RecordMessage, &log, &previousContext);
    frame.Attach();
    const bool presentInBetween = PLDataDriveManager::GetInstance() != nullptr;
    frame.Detach();
    PLSetDebugSink(previous, previousContext);
    const bool presentAfter = PLDataDriveManager::GetInstance() != nullptr;
    PLDataDriveManager::ConstructLibraryInstance();  // for the rest of the process

    EXPECT_TRUE(presentInBetween);
    EXPECT_FALSE(presentAfter);
    // Both lines see the manager: it is constructed before the first message and destroyed only
    // after the last one.
    const std::vector<std::string> expected = {"Pallas initializing.\n[manager]",
                                               "Pallas terminating.\n[manager]"};
    EXPECT_EQ(expected, log.lines);
}

TEST(DefaultDataDriveManager, ReplacingTheDefaultKeepsTheLibrarysOwn)
{
    PLDataDriveManager* library = PLDataDriveManager::GetInstance();
    PLDataDriveManager mine;
    PLDataDriveManager::SetInstance(&mine);
    EXPECT_EQ(&mine, PLDataDriveManager::GetInstance());
    // mine is a local, so the library's manager has to be put back before it goes out of scope.
    // Getting the same pointer again shows that the replacement did not destroy it.
    PLDataDriveManager::SetInstance(library);
    EXPECT_EQ(library, PLDataDriveManager::GetInstance());
}

TEST(DefaultDataDriveManager, ProgramSeesItFromLoadToUnloadAndItSavesDrivesAtExit)
{
#if defined(_WIN32)
    // Made absolute before the scratch directory becomes the current one.
    const std::string probe = std::filesystem::absolute(PL_TEST_LIFETIME_PROBE).string();
    ScratchDirectory dir;
    const std::string log = dir.File("stderr.txt");
    // No space stands before the && because the command shell would make it part of the variable's
    // value.
    const std::string command = "set PALLAS_DEBUG=1&& \"" + probe + "\" \"" + dir.Prefix() +
                                "\" 2>\"" + log + "\"";
#else
    ScratchDirectory dir;
    const std::string log = dir.File("stderr.txt");
    const std::string command = "PALLAS_DEBUG=1 " + CrossEmulator::ShellPrefix() + "'" +
                                PL_TEST_LIFETIME_PROBE + "' '" + dir.Prefix() + "' 2>'" + log + "'";
#endif
    // The probe runs as a process of its own, since load and unload messages come only once in a
    // process. Its error stream goes to the log file compared below.
    ASSERT_EQ(0, std::system(command.c_str()));
    const Bytes text = ReadWholeFile(log);
    std::string seen(text.begin(), text.end());
#if defined(_WIN32)
    // The error stream is a text stream there: each line ends in CR LF.
    seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end());
#endif
    EXPECT_EQ("Pallas initializing.\n"
              "main: manager present\n"
              "main: archive 167 bytes\n"
              "main: end\n"
              "Pallas terminating.\n",
              seen);

    // The save was in the archive when Close returned (the drive was still
    // open at the end of main; unloading had nothing left to write).
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(dir.File("exit.drv").c_str(), 0));
    EXPECT_EQ(Bytes({'b', 'y', 'e'}), LoadFile(drive, "saved.txt"));
    // 12 + 3 + 148 + 4 = 167, the size the probe printed from inside main, so unloading added
    // nothing to the archive.
    EXPECT_EQ(12u + 3 + 148 + 4, ReadWholeFile(dir.File("exit.drv")).size());
}

}  // namespace
