// The POSIX mapping of the uninstall program's system services: registry
// files, listings, deletion and the start of the uninstaller on drive C:.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PosixSystem.h"
#include "RecordingSystem.h"
#include "TempTree.h"
#include "UninstallApp.h"

namespace
{

// The registry key becomes nested folders, and the value a file in the last of them.
const char* const kValueFile =
    "registry/HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Tin Garden/"
    "UninstallString";

// A missing file gives an empty string, which WaitForFile takes as not written yet.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Waits up to ten seconds for a file that another process writes.
std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 200; ++i)
    {
        const std::string content = ReadWhole(path);
        // The final newline marks the content as complete, so a half-written line is waited for;
        // the writing program must end its output with one.
        if (!content.empty() && content.back() == '\n')
            return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After the last try the content is returned as it is, so the caller's comparison fails and
    // shows what did arrive.
    return ReadWhole(path);
}

class PosixSystemTest : public ::testing::Test
{
protected:
    PosixSystemTest()
        : system(tree.Path("registry").c_str(), tree.Path("drive_c").c_str(), -1, -1)
    {
    }

    bool ReadValue(std::string& text, std::uint32_t bufferSize = 200)
    {
        // The filler makes a missing terminator visible: the text would then end in '#' instead of
        // a null byte.
        std::vector<char> buffer(bufferSize, '#');
        // Goes in as the buffer's capacity and comes back as the number of bytes stored,
        // terminator included.
        std::uint32_t size = bufferSize;
        if (!system.ReadRegistryText(kUninstallRegistryKey, kUninstallRegistryValue,
                                     buffer.data(), &size))
            return false;
        text.assign(buffer.data(), size);
        return true;
    }

    // Must be declared before system, whose constructor takes paths from it; members are
    // initialized in the order of declaration.
    TempTree tree;
    PosixSystem system;
};

TEST_F(PosixSystemTest, RegistryValueIsAFileBelowTheRegistryFolder)
{
    const struct
    {
        std::string content;
        bool readable;
        // With the default buffer of 200 bytes, 199 characters and the terminator just fit, while
        // 200 characters would need 201 and are refused. A final newline is dropped before the
        // length counts: 199 characters and a newline still fit.
        std::string text;  // as stored in the buffer, terminator included
    } cases[] = {
        {"/opt/Tin Garden/Uninstall.EXE\n", true, std::string("/opt/Tin Garden/Uninstall.EXE") + '\0'},
        {"/opt/Tin Garden/Uninstall.EXE", true, std::string("/opt/Tin Garden/Uninstall.EXE") + '\0'},
        {std::string(199, 'x'), true, std::string(199, 'x') + '\0'},
        {std::string(199, 'x') + "\n", true, std::string(199, 'x') + '\0'},
        {std::string(200, 'x'), false, ""},
        {std::string(5000, 'x'), false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content.size());
        tree.File(kValueFile, c.content);
        std::string text;
        EXPECT_EQ(ReadValue(text), c.readable);
        if (c.readable)
        {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(PosixSystemTest, MissingRegistryValueOrKeyCannotBeRead)
{
    std::string text;
    EXPECT_FALSE(ReadValue(text));
    tree.Folder(kValueFile);  // a key named like the value
    EXPECT_FALSE(ReadValue(text));
}

TEST_F(PosixSystemTest, ListingStartsWithTheDotEntriesAndMapsFileKinds)
{
    tree.File("folder/file.dat");
    tree.Folder("folder/sub");
    tree.Folder("outside");
    ASSERT_EQ(symlink(tree.Path("outside").c_str(), tree.Path("folder/link").c_str()), 0);

    std::unique_ptr<UninstallFolderListing> listing = system.ListFolder(tree.Path("folder/*").c_str());
    ASSERT_TRUE(listing);
    std::vector<UninstallFolderEntry> entries;
    UninstallFolderEntry entry;
    while (listing->Next(entry))
        entries.push_back(entry);

    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");
    std::map<std::string, std::uint32_t> attributes;
    // Only the two dot entries have a fixed place; the map makes the order of the others
    // irrelevant.
    for (std::size_t i = 2; i < entries.size(); ++i)
        attributes[entries[i].name] = entries[i].attributes;
    // The link has the 0x10 of a folder plus 0x400, which lets a caller tell it from a real folder
    // before entering it.
    EXPECT_EQ(attributes, (std::map<std::string, std::uint32_t>{
                              {"file.dat", 0x20}, {"sub", 0x10}, {"link", 0x410}}));

    EXPECT_FALSE(system.ListFolder(tree.Path("missing/*").c_str()));
    EXPECT_FALSE(system.ListFolder(tree.Path("folder").c_str()));
}

TEST_F(PosixSystemTest, LinkedFolderIsNeverFollowed)
{
    tree.File("Tin Garden/Data/level.dat");
    tree.File("precious/photo.png");
    ASSERT_EQ(symlink(tree.Path("precious").c_str(), tree.Path("Tin Garden/Data/link").c_str()), 0);
    RecordingSystem recording;
    // The app works on the folder that holds this path. The value carries its terminator, as
    // ReadRegistryText stores it.
    recording.registryValue = tree.Path("Tin Garden/Uninstall.EXE") + '\0';

    UninstallApp app(recording);
    app.InitInstance();

    // The link leads out of the installed folder, so entering it would have cost photo.png.
    EXPECT_EQ(tree.Snapshot("precious"), std::set<std::string>{"photo.png"});
    // The link itself is deleted like a file, as Win32 deletes a link.
    EXPECT_EQ(tree.Snapshot("Tin Garden"), std::set<std::string>{"Data/"});
}

TEST_F(PosixSystemTest, DeletingAFileNeverDeletesAFolder)
{
    tree.Folder("empty");
    tree.File("file.dat");
    // The folder has to survive this call, or RemoveFolder below would have nothing to remove.
    EXPECT_FALSE(system.DeleteFileAt(tree.Path("empty").c_str()));
    EXPECT_TRUE(system.DeleteFileAt(tree.Path("file.dat").c_str()));
    EXPECT_FALSE(system.DeleteFileAt(tree.Path("file.dat").c_str()));
    EXPECT_TRUE(system.RemoveFolder(tree.Path("empty").c_str()));
    EXPECT_EQ(tree.Snapshot(), std::set<std::string>{});
}

TEST_F(PosixSystemTest, UninstallerOnDriveCStartsWithTheWordsOfItsCommandLine)
{
    // A stand-in that writes its arguments in brackets, then a newline.
    const std::string record = tree.Path("record.txt");
    // The brackets show where each word starts and ends. The record is written under another name
    // and then moved, so the waiting test sees it whole or not at all.
    tree.File("drive_c/WINDOWS/IsUninst.exe",
              "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } > '" + record +
                  ".part'\nmv '" + record + ".part' '" + record + "'\n");
    ASSERT_EQ(chmod(tree.Path("drive_c/WINDOWS/IsUninst.exe").c_str(), 0755), 0);

    EXPECT_TRUE(system.StartProgram(kUninstallerCommandLine, 5));

    // One pair of brackets means one argument: the blank before the closing quote belongs to the
    // word, and the program's own path is not passed among "$@".
    EXPECT_EQ(WaitForFile(record), "[-fC:\\Windows\\TinGarden.isu ]\n");
}

TEST_F(PosixSystemTest, ProgramsOutsideDriveCAreNotStarted)
{
    // The drive letter may be in either case; the rest of the path goes below the drive_c folder
    // with its backslashes turned into slashes.
    EXPECT_EQ(system.ProgramPathOnDriveC(R"(c:\WINDOWS\IsUninst.exe)"),
              tree.Path("drive_c") + "/WINDOWS/IsUninst.exe");
    EXPECT_EQ(system.ProgramPathOnDriveC(R"(D:\WINDOWS\IsUninst.exe)"), "");
    EXPECT_EQ(system.ProgramPathOnDriveC("/bin/sh"), "");
    // A host path is refused because it does not name drive C:, whether or not such a program
    // exists. The next line has no words at all, and the last names a file that is not there.
    EXPECT_FALSE(system.StartProgram("/bin/true", 5));
    EXPECT_FALSE(system.StartProgram("   ", 5));
    EXPECT_FALSE(system.StartProgram(R"(C:\WINDOWS\missing.exe)", 5));
}

TEST_F(PosixSystemTest, FilesOnDriveCThatCannotRunAreNotStarted)
{
    // A valid script, but it is never given execute permission.
    tree.File("drive_c/WINDOWS/plain.txt", "#!/bin/sh\nexit 0\n");
    // The reverse: the permission is set below, but the content is nothing the system can execute.
    tree.File("drive_c/WINDOWS/garbage.exe", "MZ not a program for this machine\n");
    ASSERT_EQ(chmod(tree.Path("drive_c/WINDOWS/garbage.exe").c_str(), 0755), 0);
    tree.Folder("drive_c/WINDOWS/folder.exe");

    for (const char* commandLine : {R"(C:\WINDOWS\missing.exe -x)", R"(C:\WINDOWS\plain.txt)",
                                    R"(C:\WINDOWS\garbage.exe)", R"(C:\WINDOWS\folder.exe)"})
    {
        // The permissions of garbage.exe look right, so its refusal depends on its content.
        EXPECT_FALSE(system.StartProgram(commandLine, 5)) << commandLine;
    }
    // Nothing that was tried is left as a child of this process.
    int status = 0;
    // With WNOHANG, waitpid would return 0 for a child still running and a process id for one that
    // ended uncollected; -1 with ECHILD means there is no child of either kind.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(PosixSystemTest, AStartedProgramRunsOnItsOwnAndLeavesNoChildBehind)
{
    const std::string record = tree.Path("record.txt");
    tree.File("drive_c/WINDOWS/IsUninst.exe", "#!/bin/sh\necho started > '" + record + "'\n");
    ASSERT_EQ(chmod(tree.Path("drive_c/WINDOWS/IsUninst.exe").c_str(), 0755), 0);

    ASSERT_TRUE(system.StartProgram(kUninstallerCommandLine, 5));
    // The file may exist while still empty, since the shell creates it before echo writes;
    // WaitForFile waits for the newline, so no rename is needed here.
    EXPECT_EQ(WaitForFile(record), "started\n");

    // The intermediate child was collected; the program itself was never a
    // child of this process, so nothing is left to wait for.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
