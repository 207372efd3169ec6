// UninstallApp against real folder trees in a temporary directory, with the
// dialog, the registry and the program start scripted and recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "RecordingSystem.h"
#include "TempTree.h"
#include "UninstallApp.h"

namespace
{

// The recorded command line is compared character for character, so the leading space and the
// space before the closing quote belong to the expected text.
const char* const kUninstallerCommandLineText = R"( C:\WINDOWS\IsUninst.exe -f"C:\Windows\TinGarden.isu " )";

// GoogleTest builds a new fixture for each test, so the tree and the call log start empty there. A
// test that loops over cases shares one fixture between its passes and has to clear the logs
// itself.
class UninstallAppTest : public ::testing::Test
{
protected:
    std::string InstallFolder() const
    {
        return tree.Path("Tin Garden");
    }

    void PointRegistryAt(const std::string& folder)
    {
        // The program name has 14 characters with its slash, the length that is cut off again to
        // get the folder. The terminator is added as a one-character string because appending the
        // literal "\0" would add nothing.
        system.registryValue = folder + "/Uninstall.EXE" + std::string(1, '\0');
    }

    void LayOutInstallation() const
    {
        for (const char* file : {"Uninstall.EXE", "game.exe", "ScribbleBox.log", "Images/direct.dat",
                                 "Images/title.pli", "Images/4q-trwk/save1.pli",
                                 "Images/4q-trwk/save2.pli", "Images/ab/kept.pli", "Images/x/kept.pli",
                                 "Data/level.dat", "Data/maps/top.dat", "Data/maps/one/deep.dat",
                                 "Other/other.dat"})
            tree.File(std::string("Tin Garden/") + file);
    }

    void Run()
    {
        // The application object is new on each call while `system` stays, so scripted values and
        // logs carry over from one run to the next. InitInstance is expected to return false
        // whatever the dialog answered.
        UninstallApp app(system);
        EXPECT_FALSE(app.InitInstance());
    }

    void ExpectUninstallerStartedOnce() const
    {
        // The size is asserted, not just expected, because the next lines index element 0. A
        // failed assertion leaves this helper only; the calling test goes on.
        ASSERT_EQ(system.startedCommandLines.size(), 1u);
        EXPECT_EQ(system.startedCommandLines[0], kUninstallerCommandLineText);
        EXPECT_EQ(system.startedShowStates[0], 5);
    }

    int CallsStartingWith(const std::string& prefix) const
    {
        int count = 0;
        // compare() stops at the end of the call, so a call shorter than the prefix counts as
        // different and does not throw.
        for (const std::string& call : system.calls)
            count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }

    TempTree tree;
    RecordingSystem system;
};

TEST_F(UninstallAppTest, AnswerOtherThanYesTouchesNothingAndStartsNothing)
{
    LayOutInstallation();
    PointRegistryAt(InstallFolder());
    const std::set<std::string> before = tree.Snapshot();

    // 2 is the identifier of the dialog's NO button, while 0 and -1 belong to neither button, so
    // anything but 1 has to count as a refusal.
    for (int result : {2, 0, -1})
    {
        SCOPED_TRACE(result);
        system.dialogResult = result;
        // Calls pile up in the log; without this the second pass would find "dialog" twice and
        // fail.
        system.calls.clear();
        Run();
        EXPECT_EQ(system.calls, std::vector<std::string>{"dialog"});
    }
    EXPECT_EQ(tree.Snapshot(), before);
    EXPECT_TRUE(system.startedCommandLines.empty());
}

TEST_F(UninstallAppTest, YesDeletesSavedImagesAndDataButKeepsTheFolderTree)
{
    LayOutInstallation();
    PointRegistryAt(InstallFolder());

    Run();

    // Files at any depth below sub-folders of three or more characters go;
    // sub-folders of one or two characters keep theirs; only the
    // saved-images folder is removed; nothing outside Images and Data goes.
    const std::set<std::string> expected = {
        "Data/",   "Data/maps/", "Data/maps/one/", "Images/", "Images/ab/", "Images/ab/kept.pli",
        "Images/x/", "Images/x/kept.pli", "Other/", "Other/other.dat", "Uninstall.EXE", "game.exe",
    };
    EXPECT_EQ(tree.Snapshot("Tin Garden"), expected);
    ExpectUninstallerStartedOnce();
    // The first two entries of each listing, "." and "..", are not touched.
    for (const std::string& call : system.calls)
    {
        // The shortest logged call, "start", has five characters, so neither subtraction drops
        // below zero, which would make substr throw.
        EXPECT_NE(call.substr(call.size() - 2), "/.") << call;
        EXPECT_NE(call.substr(call.size() - 3), "/..") << call;
    }
}

TEST_F(UninstallAppTest, StepsRunInTheirOrder)
{
    LayOutInstallation();
    PointRegistryAt(InstallFolder());

    Run();

    const std::string folder = InstallFolder();
    // Five calls from the front and two from the back are compared, so seven keep both ranges
    // inside the log and apart. The order of most calls between them is left open.
    ASSERT_GE(system.calls.size(), 7u);
    const std::vector<std::string> first(system.calls.begin(), system.calls.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"dialog", "registry",
                                                "delete " + folder + "/Images/direct.dat",
                                                "delete " + folder + "/ScribbleBox.log",
                                                "list " + folder + "/Images/*"}));
    const std::vector<std::string> last(system.calls.end() - 2, system.calls.end());
    EXPECT_EQ(last, (std::vector<std::string>{"remove " + folder + "/Images/4q-trwk", "start"}));
    // The images folder is done before the data folder is listed.
    const auto dataListing =
        std::find(system.calls.begin(), system.calls.end(), "list " + folder + "/Data/*");
    ASSERT_NE(dataListing, system.calls.end());
    // The early deletion of direct.dat has this prefix too, but it comes before the data listing
    // and so lies outside the counted range.
    const std::string imagesDeletion = "delete " + folder + "/Images/";
    EXPECT_EQ(std::count_if(dataListing, system.calls.end(),
                            [&](const std::string& call) {
                                return call.compare(0, imagesDeletion.size(), imagesDeletion) == 0;
                            }),
              0);
}

TEST_F(UninstallAppTest, SubFolderWithFurtherAttributesIsNeitherEmptiedNorRemoved)
{
    // Read-only, hidden, system and archive folders.
    for (std::uint32_t extra : {0x01u, 0x02u, 0x04u, 0x20u})
    {
        SCOPED_TRACE(extra);
        // The run in the previous pass deleted plain/one.dat, so the files are made anew each
        // time.
        tree.File("Tin Garden/Data/maps/top.dat");
        tree.File("Tin Garden/Data/plain/one.dat");
        PointRegistryAt(InstallFolder());
        // The key is a bare entry name, not a path. Assigning replaces the whole map, so each pass
        // tests one extra bit alone.
        system.extraAttributes = {{"maps", extra}};

        Run();

        // The emptied plain/ proves that the run did delete files, so maps/top.dat survived
        // because of the extra bit and not because nothing happened.
        EXPECT_EQ(tree.Snapshot("Tin Garden/Data"),
                  (std::set<std::string>{"maps/", "maps/top.dat", "plain/"}));
    }
}

TEST_F(UninstallAppTest, MissingSingleFilesDoNotStopTheOtherSteps)
{
    // ScribbleBox.log and Images/direct.dat are not made, so the two deletions that come first
    // both fail.
    tree.File("Tin Garden/Images/4q-trwk/save.pli");
    tree.File("Tin Garden/Data/level.dat");
    PointRegistryAt(InstallFolder());

    Run();

    EXPECT_EQ(tree.Snapshot("Tin Garden"), (std::set<std::string>{"Data/", "Images/"}));
    ExpectUninstallerStartedOnce();
}

TEST_F(UninstallAppTest, UninstallerStartsWhenNothingCanBeDeleted)
{
    // No installation folder at all: every deletion and listing fails.
    PointRegistryAt(tree.Path("Gone"));

    Run();

    // One attempt each for Images and Data: the failed first listing must not hold back the
    // second.
    EXPECT_EQ(CallsStartingWith("list "), 2);
    ExpectUninstallerStartedOnce();
}

// The value is a function because it depends on the temporary folder's path, which is known only
// at run time.
struct UndeterminedFolderCase
{
    const char* name;
    bool readable;
    // Value made from the installation folder's path; empty for none.
    std::string (*value)(const std::string& installFolder);
};

// Pads a path with "/." up to `length` characters before "/Uninstall.EXE".
std::string PaddedValue(const std::string& folder, std::size_t length)
{
    std::string padded = folder;
    // 14 is the length of "/Uninstall.EXE" and 2 that of "/.", which leaves the path naming the
    // same folder. For a 40-character folder and length 199 the loop stops at 184, the slash below
    // makes 185, and the result has 199 characters. A folder longer than length - 14 comes back
    // unpadded and too long.
    while (padded.size() + 14 + 2 <= length)
        padded += "/.";
    if (padded.size() + 14 < length)
        padded += "/";
    return padded + "/Uninstall.EXE";
}

TEST_F(UninstallAppTest, UndeterminedInstallFolderDeletesNothingButStartsTheUninstaller)
{
    // The buffer offered for the value has 200 bytes. The 200-character value is therefore read
    // successfully but without a terminator, while the 240-character one makes the read itself
    // fail. The 14-character value leaves an empty folder name, from which paths would start at
    // the root.
    const UndeterminedFolderCase cases[] = {
        {"unreadable value", false, [](const std::string&) { return std::string(); }},
        {"value of 14 characters", true,
         [](const std::string&) { return std::string("/Uninstall.EXE") + '\0'; }},
        {"empty value", true, [](const std::string&) { return std::string(1, '\0'); }},
        {"200 characters filling the buffer without a terminator", true,
         [](const std::string& folder) { return PaddedValue(folder, 200); }},
        {"value longer than the buffer", true,
         [](const std::string& folder) { return PaddedValue(folder, 240) + '\0'; }},
    };
    LayOutInstallation();
    const std::set<std::string> before = tree.Snapshot();

    for (const UndeterminedFolderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        system.registryReadable = c.readable;
        system.registryValue = c.value(InstallFolder());
        system.calls.clear();
        // The start records need clearing as well as the calls, or the check for exactly one start
        // would fail from the second case on.
        system.startedCommandLines.clear();
        system.startedShowStates.clear();

        Run();

        EXPECT_EQ(system.calls, (std::vector<std::string>{"dialog", "registry", "start"}));
        ExpectUninstallerStartedOnce();
    }
    EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(UninstallAppTest, ValueOf199CharactersStillNamesTheFolder)
{
    tree.File("Tin Garden/Data/level.dat");
    system.registryValue = PaddedValue(InstallFolder(), 199) + '\0';
    // Guards the boundary: 199 characters and the terminator just fill the buffer. If the
    // temporary path were too long to pad to 199, the run would test a failed read instead.
    ASSERT_EQ(system.registryValue.size(), 200u);

    Run();

    EXPECT_EQ(tree.Snapshot("Tin Garden"), (std::set<std::string>{"Data/"}));
}

TEST_F(UninstallAppTest, ReadsTheProductsUninstallEntryAndBuildsWindowsPaths)
{
    // The POSIX listing finds nothing under such paths, so this test checks how they are built
    // through the logged calls and not through the tree.
    system.separator = '\\';
    system.registryValue = std::string(R"(C:\Games\Tin Garden\Uninstall.EXE)") + '\0';

    Run();

    EXPECT_EQ(system.registryKey, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tin Garden)");
    EXPECT_EQ(system.registryValueName, "UninstallString");
    // The double notes this size before it overwrites it with the stored length, so it is the
    // capacity the program offered.
    EXPECT_EQ(system.registryBufferSize, 200u);
    // Folders that cannot be listed are left at once.
    EXPECT_EQ(system.calls, (std::vector<std::string>{
                                "dialog",
                                "registry",
                                R"(delete C:\Games\Tin Garden\Images\direct.dat)",
                                R"(delete C:\Games\Tin Garden\ScribbleBox.log)",
                                R"(list C:\Games\Tin Garden\Images\*)",
                                R"(list C:\Games\Tin Garden\Data\*)",
                                R"(remove C:\Games\Tin Garden\Images\4q-trwk)",
                                "start",
                            }));
    ExpectUninstallerStartedOnce();
}

TEST(UninstallAppInstallFolder, DropsTheProgramNameOfFourteenCharacters)
{
    // The cut goes by length and not by name: 199 letters x lose their last 14 and leave 185. The
    // text ends at the first terminator or, without one, at the given size, but 200 bytes with no
    // terminator give an empty folder.
    const struct
    {
        std::string value;
        std::string folder;
    } cases[] = {
        {std::string(R"(C:\Games\Tin Garden\Uninstall.EXE)") + '\0', R"(C:\Games\Tin Garden)"},
        {std::string(R"(C\Uninstall.EXE)") + '\0', "C"},
        {std::string(R"(\Uninstall.EXE)") + '\0', ""},
        {std::string(R"(C:\A\Uninstall.EXE)") + '\0' + "garbage after the text", R"(C:\A)"},
        // Stored without a terminator but with room left in the buffer.
        {std::string(R"(C:\A\Uninstall.EXE)"), R"(C:\A)"},
        {std::string(200, 'x'), ""},
        {std::string(199, 'x') + '\0', std::string(185, 'x')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(UninstallApp::InstallFolderFromUninstallString(c.value.data(), c.value.size()),
                  c.folder);
    }
}

}  // namespace
