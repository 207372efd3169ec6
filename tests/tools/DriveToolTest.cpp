// pallas drive: packing, listing, extracting, replacing, erasing, refusing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "PallasCore.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture for each test, so the tests can reuse archive names such as d.drv or
// c.drv without seeing one another's files. Each starts from the same four small inputs.
class DriveTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This makes both assets and its subfolder, which have to exist before the files below can
        // be written. Having one nested folder and one file directly in assets lets the tests see
        // how paths are stored.
        fs::create_directories(dir.Path() / "assets/gfx");
        WriteFileText(dir.File("assets/gfx/hero.png"), "not really a png");
        WriteFileText(dir.File("assets/gfx/tiles.png"), std::string(3000, 't'));
        WriteFileText(dir.File("assets/walk.anm"), "ANIM....");
        // The text is 12 bytes with its newline. The long listings below look for that 12, so
        // changing the text breaks them.
        WriteFileText(dir.File("notes.txt"), "hello drive\n");
    }
    // The tool is given the test's own folder, so a relative argument such as game.drv names the
    // same file as dir.File("game.drv") does in the checks.
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }

    TempDir dir;
};

}  // namespace

// A round trip: what create packs must come back unchanged through extract and through print. The
// same archive serves all the steps, so a failed create stops the test at once.
TEST_F(DriveTool, PacksAFolderListsAndExtractsTheSameBytes)
{
    // A folder argument gives its contents names relative to itself, so assets/gfx/hero.png is
    // stored as gfx/hero.png, while notes.txt keeps its plain name.
    ToolResult r = Run({"drive", "create", "game.drv", "assets", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = Run({"drive", "list", "game.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The directory is kept sorted case-insensitively.
    EXPECT_EQ(r.out, "gfx/hero.png\ngfx/tiles.png\nnotes.txt\nwalk.anm\n");

    // The upper-case pattern has to find the lower-case notes.txt, so matching ignores case. The
    // leading dash in the expected row marks an entry that is not erased; 12 is its size.
    r = Run({"drive", "list", "--long", "game.drv", "*.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-         12 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("notes.txt"), std::string::npos);

    // The folder out does not exist yet; extract has to make it, and out/gfx inside it.
    r = Run({"drive", "extract", "game.drv", "--to", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"gfx/hero.png", "gfx/tiles.png", "walk.anm"})
        EXPECT_EQ(ReadFileText(dir.File("out/") + name), ReadFileText(dir.File("assets/") + name))
            << name;
    EXPECT_EQ(ReadFileText(dir.File("out/notes.txt")), "hello drive\n");

    r = Run({"drive", "print", "game.drv", "NOTES.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello drive\n");
}

// Follows one archive through create, replace, add and erase, and accounts for its size in bytes.
// The steps build on each other, so their order matters.
TEST_F(DriveTool, ReplacingLeavesDeadSpaceAndErasingMarksTheEntry)
{
    WriteFileText(dir.File("a"), std::string(100, 'x'));
    ASSERT_EQ(Run({"drive", "create", "d.drv", "a"}).status, 0);
    // 12 bytes of header, 100 of data, 148 for the single directory entry and 4 of trailer make
    // 264.
    EXPECT_EQ(fs::file_size(dir.File("d.drv")), 264u);  // header, 100 bytes, one entry, trailer

    WriteFileText(dir.File("a"), std::string(50, 'y'));
    ToolResult r = Run({"drive", "add", "d.drv", "a"});
    // The file grows by the 50 new bytes and a fresh directory of 148 + 4 = 152, from 264 to 466.
    // Nothing already in the file is reclaimed.
    ASSERT_EQ(r.status, 0) << r.err;
    // The new data and directory go after the old directory, which stays.
    EXPECT_EQ(fs::file_size(dir.File("d.drv")), 264u + 50 + 152);
    r = Run({"drive", "space", "d.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Dead are the 100 replaced bytes and the old 152-byte directory, 252 together. Cross-check:
    // 466 in the file less the live 12 + 50 + 152 = 214 is also 252.
    EXPECT_NE(r.out.find("dead space   252 bytes"), std::string::npos) << r.out;
    EXPECT_EQ(Run({"drive", "print", "d.drv", "a"}).out, std::string(50, 'y'));

    ASSERT_EQ(Run({"drive", "add", "d.drv", "notes.txt", "--as", "docs/readme"}).status, 0);
    // The entry was added as a lower-case "a"; erasing it as "A" shows that lookup by name ignores
    // case here too.
    r = Run({"drive", "erase", "d.drv", "A"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Run({"drive", "list", "d.drv"}).out, "docs/readme\n");
    // rfind with position 0 can match only at the very start, so the check below means that the
    // output begins with the erased entry. It sorts before docs/readme and still shows its 50
    // bytes.
    r = Run({"drive", "list", "--long", "d.drv"});
    // Erased entries are listed (and marked) only in the long form.
    EXPECT_EQ(r.out.rfind("E         50 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n-         12 "), std::string::npos) << r.out;
}

// The archives are built through the library, which accepts such names, because the refusal under
// test belongs to the tool's extract.
TEST_F(DriveTool, RefusesNamesThatWouldEscapeTheTargetFolder)
{
    for (const char* evil : {"../escaped.txt", "/tmp/absolute.txt", "a/../../up.txt"}) {
        SCOPED_TRACE(evil);
        // The same archive path is used in each round, so Create has to start afresh over the file
        // of the round before.
        const std::string archive = dir.File("evil.drv");
        {
            // The drive lives in its own block and is not closed by hand: leaving the block ends
            // it before the tool opens the archive.
            PLDataDrive drive;
            ASSERT_EQ(drive.Create(archive.c_str()), 1);
            PLDataFile file;
            // A harmless entry goes in beside the bad one, to show that one refused name stops the
            // whole extraction and not just its own entry.
            ASSERT_EQ(drive.FileCreate("fine.txt", &file, nullptr), 1);
            file.Write("ok", 2);
            file.Close();
            ASSERT_EQ(drive.FileCreate(evil, &file, nullptr), 1);
            file.Write("bad", 3);
            file.Close();
        }
        fs::create_directories(dir.Path() / "target");
        const ToolResult r = Run({"drive", "extract", "evil.drv", "--to", "target"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("refusing"), std::string::npos) << r.err;
        // Every name is checked before anything is written.
        EXPECT_FALSE(fs::exists(dir.Path() / "target/fine.txt"));
        // Seen from target, ../escaped.txt and a/../../up.txt both land one level up, in the test
        // folder itself, which is where these two checks look.
        EXPECT_FALSE(fs::exists(dir.Path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir.Path() / "up.txt"));
    }
}

// Status 1 is for a well-formed command that could not be carried out, 2 for a command line the
// tool does not understand. In both cases standard output stays empty, so a script reading it gets
// no partial result.
TEST_F(DriveTool, ErrorsGoToStandardErrorWithAFailureStatus)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"drive", "list", "missing.drv"}, 1, "no such archive"},
        {{"drive", "list", "notes.txt"}, 1, "not a data-drive archive"},
        {{"drive", "list", "assets"}, 1, "assets: is a folder, not a data-drive archive"},
        {{"drive", "list", "/dev/null"}, 1, "/dev/null: not a data-drive archive"},
        {{"drive", "list", "empty"}, 1, "empty: not a data-drive archive"},
        {{"drive", "create", "notes.txt", "assets"}, 1, "not replacing it"},
        {{"drive", "frobnicate", "x"}, 2, "unknown drive command"},
        {{"drive", "list"}, 2, "missing arguments"},
        {{"nonsense"}, 2, "unknown command"},
    };
    // The table above only names this file; it has to exist before the loop runs, or that case
    // would report a missing archive instead of a bad one.
    WriteFileText(dir.File("empty"), "");
    for (const Case& c : cases) {
        const ToolResult r = Run(c.args);
        // The last argument labels a failure, since the cases share this one line.
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(Run({"drive", "create", "g.drv", "notes.txt"}).status, 0);
    // The archive is valid and the pattern well formed, but a pattern that matches nothing still
    // counts as a failure, not as empty output.
    const ToolResult r = Run({"drive", "print", "g.drv", "*.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no entry matches"), std::string::npos);
}

// A refused add has to leave the old bytes in place and no temporary file behind.
TEST_F(DriveTool, AFailedAddLeavesTheArchiveAsItWas)
{
    ASSERT_EQ(Run({"drive", "create", "d.drv", "notes.txt"}).status, 0);
    const std::string before = ReadFileText(dir.File("d.drv"));
    // A directory entry is 148 bytes with its name starting at byte 20, which leaves 128 for the
    // name and its terminating zero. At most 127 characters fit, so 200 cannot.
    const std::string longName(200, 'n');
    WriteFileText(dir.File("short"), "x");
    const ToolResult r = Run({"drive", "add", "d.drv", "short", "--as", longName});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFileText(dir.File("d.drv")), before);
    // The whole folder is searched for leftovers, because a temporary file beside the archive
    // would not show in the comparison above.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
}

// Help that was asked for is a success: status 0, the text on standard output and nothing on
// standard error, at the top level, for a group and for a single command.
TEST(ToolHelp, EveryLevelAnswersHelp)
{
    TempDir dir;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"drive", "--help"},
                                               {"drive", "add", "--help"},
                                               {"image", "--help"},
                                               {"image", "convert", "--help"}}) {
        const ToolResult r = RunTool(args, dir.Path());
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_NE(r.out.find("usage: pallas"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

namespace {

// Runs a shell line in `workDir` with the tool as $PALLAS; the exit status.
int RunShell(const std::string& workDir, const std::string& line)
{
    // The adjacent literals join PALLAS_TOOL into the command at compile time. PALLAS is a plain
    // shell variable, so a line has to expand it itself as "$PALLAS". Both paths stand in single
    // quotes and must not contain one.
    const std::string command = "cd '" + workDir + "' && PALLAS='" PALLAS_TOOL "' && " + line;
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit code, so it has to be unpacked. If the shell did
    // not exit normally, 128 is returned, which matches neither the 0 nor the 1 the callers
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Bytes of a one-entry archive whose fields a test then damages.
std::string OneEntryArchive(const std::string& path)
{
    PLDataDrive drive;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_EQ(drive.Create(path.c_str()), 1);
    PLDataFile file;
    EXPECT_EQ(drive.FileCreate("entry.txt", &file, nullptr), 1);
    file.Write("0123456789", 10);
    file.Close();
    // The drive has to be closed before the file is read back, so that the bytes returned are
    // those of a finished archive.
    drive.Close();
    return ReadFileText(path);
}

// Writes the value as four bytes, lowest first, whatever the byte order of the host: 5000 is
// 0x1388 and becomes 88 13 00 00. There is no bounds check; the caller keeps at + 4 within the
// string.
void PutField(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace

// Since names are looked up without regard to case, these two files would claim the same entry.
// The test needs a case-sensitive file system, where both can exist side by side.
TEST_F(DriveTool, NamesDifferingOnlyInCaseAreRefusedBeforeWriting)
{
    fs::create_directories(dir.Path() / "docs");
    WriteFileText(dir.File("docs/Readme.txt"), "one");
    WriteFileText(dir.File("docs/README.TXT"), "two");
    ToolResult r = Run({"drive", "create", "c.drv", "docs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("README.TXT"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Readme.txt"), std::string::npos) << r.err;
    // The clash has to be found before the archive is created, so not even an empty file may
    // remain.
    EXPECT_FALSE(fs::exists(dir.File("c.drv")));

    ASSERT_EQ(Run({"drive", "create", "c.drv", "notes.txt"}).status, 0);
    const std::string before = ReadFileText(dir.File("c.drv"));
    r = Run({"drive", "add", "c.drv", "docs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("differ only in letter case"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(dir.File("c.drv")), before);
}

// Both add and erase go through a symbolic link, and the file behind it has to stay the same file.
// Writing a new archive and renaming it into place would change the inode or replace the link.
TEST_F(DriveTool, AddChangesTheArchiveInPlaceKeepingModeInodeAndLinks)
{
    ASSERT_EQ(Run({"drive", "create", "real.drv", "notes.txt"}).status, 0);
    // 0640 is set explicitly so that a file made anew with default permissions would be likely to
    // differ and be noticed.
    fs::permissions(dir.File("real.drv"), fs::perms(0640));
    fs::create_symlink("real.drv", dir.File("link.drv"));
    struct stat before;
    ASSERT_EQ(stat(dir.File("real.drv").c_str(), &before), 0);

    ToolResult r = Run({"drive", "add", "link.drv", "assets"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"drive", "erase", "link.drv", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;

    struct stat after;
    ASSERT_EQ(stat(dir.File("real.drv").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.drv")));
    EXPECT_EQ(Run({"drive", "list", "real.drv"}).out, "gfx/hero.png\ngfx/tiles.png\nwalk.anm\n");
    EXPECT_EQ(Run({"drive", "print", "real.drv", "gfx/tiles.png"}).out, std::string(3000, 't'));
}

TEST_F(DriveTool, AddRefusesTheArchiveItselfAndInputsPastTheLimit)
{
    ASSERT_EQ(Run({"drive", "create", "self.drv", "notes.txt"}).status, 0);
    const std::string before = ReadFileText(dir.File("self.drv"));
    ToolResult r = Run({"drive", "add", "self.drv", "self.drv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("into itself"), std::string::npos) << r.err;

    // 4 GiB and 100 bytes, sparse: refused at once, by name, with the limit.
    {
        std::ofstream huge(dir.File("huge.bin"), std::ios::binary);
    }
    // The size is chosen for 32-bit arithmetic: 4 GiB + 100 cut to 32 bits is just 100, which
    // would look like a small, acceptable file. The limit in the message, 2147483647, is the
    // largest signed 32-bit value.
    fs::resize_file(dir.File("huge.bin"), (4ull << 30) + 100);
    r = Run({"drive", "add", "self.drv", "huge.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huge.bin: too large"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2147483647"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(dir.File("self.drv")), before);
}

// The archive first collects both kinds of waste, a replaced entry and an erased one, so that
// compact has to drop the two of them.
TEST_F(DriveTool, CompactDropsDeadSpaceAndKeepsPermissions)
{
    WriteFileText(dir.File("a"), std::string(1000, 'a'));
    ASSERT_EQ(Run({"drive", "create", "k.drv", "a", "notes.txt"}).status, 0);
    WriteFileText(dir.File("a"), "short");
    ASSERT_EQ(Run({"drive", "add", "k.drv", "a"}).status, 0);
    ASSERT_EQ(Run({"drive", "erase", "k.drv", "notes.txt"}).status, 0);
    // Compact puts a new file in the old one's place, so the mode has to be carried over. 0604 is
    // an unlikely default, which makes a lost mode visible.
    fs::permissions(dir.File("k.drv"), fs::perms(0604));

    ToolResult r = Run({"drive", "compact", "k.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Header, the five bytes of "short", one entry and the trailer: 169 bytes. The erased
    // notes.txt no longer has an entry, or there would be another 148.
    EXPECT_EQ(fs::file_size(dir.File("k.drv")), 12u + 5 + 148 + 4);
    EXPECT_EQ(fs::status(dir.File("k.drv")).permissions(), fs::perms(0604));
    EXPECT_EQ(Run({"drive", "print", "k.drv", "a"}).out, "short");
    EXPECT_NE(Run({"drive", "space", "k.drv"}).out.find("dead space   0 bytes"), std::string::npos);
}

// Each kind of damage breaks one rule of the format, and commands that read as well as one that
// writes have to notice it before they print or change anything.
TEST_F(DriveTool, DamagedArchivesAreReportedByEveryCommand)
{
    const std::string good = OneEntryArchive(dir.File("good.drv"));
    // Header 12, data 10, entry at 22 (offset at +12, size at +16, name at +20).
    std::string pastEnd = good;
    PutField(pastEnd, 4, 5000);  // the directory past the end of the file
    std::string noTerminator = good;
    // Fills bytes 42 to 169, the whole 128-byte name field, so that no terminating zero is left in
    // it. The loop stops right before the 4-byte trailer.
    for (size_t i = 22 + 20; i < 22 + 148; ++i)
        noTerminator[i] = 'n';
    std::string dataOutside = good;
    // Only the entry's size is changed. The directory itself can still be found in the 174-byte
    // file, so the damage shows only when the entry's extent is compared with the file.
    PutField(dataOutside, 22 + 16, 100000);  // the entry's data past the end
    const std::pair<const char*, std::string> archives[] = {
        {"past-end.drv", pastEnd}, {"no-terminator.drv", noTerminator}, {"outside.drv", dataOutside}};
    for (const auto& archive : archives) {
        WriteFileText(dir.File(archive.first), archive.second);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"drive", "list", archive.first},
                 {"drive", "extract", archive.first, "--to", "out"},
                 {"drive", "print", archive.first, "*"},
                 {"drive", "space", archive.first},
                 {"drive", "add", archive.first, "notes.txt"}}) {
            const ToolResult r = Run(args);
            EXPECT_EQ(r.status, 1) << archive.first << " " << args[1];
            EXPECT_NE(r.err.find("damaged archive"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << archive.first << " " << args[1];
        }
        // The last command was add, so this also proves that a damaged archive is not written to.
        EXPECT_EQ(ReadFileText(dir.File(archive.first)), archive.second);
    }
}

TEST_F(DriveTool, SecondWriterIsRefusedWhileAnotherHoldsTheArchive)
{
    ASSERT_EQ(Run({"drive", "create", "busy.drv", "notes.txt"}).status, 0);
    PLDataDrive holder;
    ASSERT_EQ(holder.Open(dir.File("busy.drv").c_str(), 2), 1);
    PLDataFile writing;
    // The entry stays open while the tool runs, which keeps this drive in the middle of a write.
    // An open drive alone is not enough to block others, as the compact test below shows after
    // Update.
    ASSERT_EQ(holder.FileCreate("mine", &writing, nullptr), 1);
    writing.Write("held", 4);
    const ToolResult r = Run({"drive", "add", "busy.drv", "assets"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("another program"), std::string::npos) << r.err;
    writing.Close();
    holder.Close();
    // The holder's entry is complete and nothing from assets got in: the refused add neither
    // disturbed the write in progress nor left anything of its own.
    EXPECT_EQ(Run({"drive", "list", "busy.drv"}).out, "mine\nnotes.txt\n");
}

TEST_F(DriveTool, ReadsArchivesFromStandardInputAndFailsOnAFullOutput)
{
    ASSERT_EQ(Run({"drive", "create", "game.drv", "assets", "notes.txt"}).status, 0);
    // A dash in place of the archive name reads it from standard input. These cases need a shell
    // for the redirections, hence RunShell and not Run.
    EXPECT_EQ(RunShell(dir.Path(), "\"$PALLAS\" drive list - < game.drv > listed"), 0);
    EXPECT_EQ(ReadFileText(dir.File("listed")), "gfx/hero.png\ngfx/tiles.png\nnotes.txt\nwalk.anm\n");
    EXPECT_EQ(RunShell(dir.Path(), "\"$PALLAS\" drive print - notes.txt < game.drv > printed"), 0);
    EXPECT_EQ(ReadFileText(dir.File("printed")), "hello drive\n");
    EXPECT_EQ(RunShell(dir.Path(), "\"$PALLAS\" drive list - < notes.txt 2> err"), 1);
    EXPECT_NE(ReadFileText(dir.File("err")).find("not a data-drive archive"), std::string::npos);

    // A write error on standard output is a failure.
    EXPECT_EQ(RunShell(dir.Path(), "\"$PALLAS\" drive list game.drv > /dev/full 2> err"), 1);
    EXPECT_NE(ReadFileText(dir.File("err")).find("standard output"), std::string::npos);
    EXPECT_EQ(RunShell(dir.Path(), "\"$PALLAS\" drive print game.drv '*' > /dev/full 2> err"), 1);
}

// In the C++ literals a doubled backslash is a single character. If extract took it for a
// separator, it would make a folder out/back, which the last check rules out.
TEST_F(DriveTool, BackslashIsAnOrdinaryCharacterOfAName)
{
    fs::create_directories(dir.Path() / "odd");
    WriteFileText(dir.File("odd/back\\slash.txt"), "kept");
    ASSERT_EQ(Run({"drive", "create", "odd.drv", "odd"}).status, 0);
    EXPECT_EQ(Run({"drive", "list", "odd.drv"}).out, "back\\slash.txt\n");
    const ToolResult r = Run({"drive", "extract", "odd.drv", "--to", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileText(dir.File("out/back\\slash.txt")), "kept");
    EXPECT_FALSE(fs::exists(dir.Path() / "out/back"));
}

TEST_F(DriveTool, InputsThatWouldGetOneNameAreRefusedNamingBoth)
{
    fs::create_directories(dir.Path() / "a");
    fs::create_directories(dir.Path() / "b");
    WriteFileText(dir.File("a/x.txt"), "from a");
    WriteFileText(dir.File("b/x.txt"), "from b");
    struct Case {
        std::vector<std::string> args;
    };
    ASSERT_EQ(Run({"drive", "create", "kept.drv", "notes.txt"}).status, 0);
    const std::string kept = ReadFileText(dir.File("kept.drv"));
    // e.drv does not exist in the first two cases and must not come into being. In the second, the
    // clash has to be reported even though the archive to add to is missing. The third aims at a
    // real archive, whose bytes are compared at the end.
    const Case cases[] = {
        {{"drive", "create", "e.drv", "a", "b"}},
        {{"drive", "add", "e.drv", "a/x.txt", "b/x.txt"}},
        {{"drive", "add", "kept.drv", "a/x.txt", "b/x.txt"}},
    };
    for (const Case& c : cases) {
        const ToolResult r = Run(c.args);
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("a/x.txt"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("b/x.txt"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.File("e.drv")));
    }
    EXPECT_EQ(ReadFileText(dir.File("kept.drv")), kept);
}

// A symbolic link already in the target folder, to a folder elsewhere or in
// place of the file itself, is never followed: the entry is refused by name
// and nothing outside the target is written.
TEST_F(DriveTool, ExtractNeverFollowsALinkInTheTargetFolder)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(drive.Create(dir.File("links.drv").c_str()), 1);
        for (const char* name : {"a.txt", "sub/b.txt"}) {
            PLDataFile file;
            ASSERT_EQ(drive.FileCreate(name, &file, nullptr), 1);
            file.Write("payload", 7);
            file.Close();
        }
    }
    fs::create_directories(dir.Path() / "elsewhere");
    WriteFileText(dir.File("elsewhere/a.txt"), "untouched");
    struct Case {
        const char* link;    // inside the target
        const char* points;  // to, outside it
    };
    // Followed, the first link would create elsewhere/b.txt through the entry sub/b.txt, and the
    // second would overwrite elsewhere/a.txt. The checks in the loop look for both effects in each
    // case.
    const Case cases[] = {{"sub", "elsewhere"}, {"a.txt", "elsewhere/a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // remove_all deletes a symbolic link without entering what it points to, so clearing the
        // last round's folder leaves elsewhere intact.
        fs::remove_all(dir.Path() / "out");
        fs::create_directories(dir.Path() / "out");
        fs::create_symlink(dir.Path() / c.points, dir.Path() / "out" / c.link);
        const ToolResult r = Run({"drive", "extract", "links.drv", "--to", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.link), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere/b.txt"));
        EXPECT_EQ(ReadFileText(dir.File("elsewhere/a.txt")), "untouched");
        EXPECT_TRUE(fs::is_symlink(dir.Path() / "out" / c.link));
    }
    // The same archive extracts normally once no link is in the way, so the refusals above came
    // from the links and not from the archive.
    fs::remove_all(dir.Path() / "out");
    ASSERT_EQ(Run({"drive", "extract", "links.drv", "--to", "out"}).status, 0);
    EXPECT_EQ(ReadFileText(dir.File("out/sub/b.txt")), "payload");
}

// compact holds the write lock: beside a writer it is refused and nothing is
// lost; a drive that kept the archive open across a compaction writes into
// the new archive, not the replaced one.
TEST_F(DriveTool, CompactIsRefusedBesideAWriterAndWritersFollowIt)
{
    WriteFileText(dir.File("a"), std::string(100, 'x'));
    ASSERT_EQ(Run({"drive", "create", "c.drv", "a", "notes.txt"}).status, 0);
    ASSERT_EQ(Run({"drive", "add", "c.drv", "a"}).status, 0);  // leaves dead space
    const std::string archive = dir.File("c.drv");
    PLDataDrive writer;
    ASSERT_EQ(writer.Open(archive.c_str(), 2), 1);
    {
        PLDataFile file;
        ASSERT_EQ(writer.FileCreate("mine", &file, nullptr), 1);
        // The entry is left open across the compact below, so the writer is in mid-write when the
        // tool asks for the lock.
        file.Write("written", 7);
        const std::string before = ReadFileText(archive);
        const ToolResult r = Run({"drive", "compact", "c.drv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("another program"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileText(archive), before);
        file.Close();
    }
    // Update completes the directory with "mine" in it and lets go of the lock while the drive
    // stays open. Without it the next compact could not be expected to succeed or to carry the
    // entry over.
    ASSERT_EQ(writer.Update(), 1);
    ToolResult r = Run({"drive", "compact", "c.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    PLDataFile late;
    // The file this drive had opened has been replaced by now, so FileCreate has to turn to the
    // new one. Writing to the old file would lose "late" without an error.
    ASSERT_EQ(writer.FileCreate("late", &late, nullptr), 1);
    late.Write("after", 5);
    late.Close();
    ASSERT_EQ(writer.Close(), 1);
    // All four entries together prove it: "mine" survived the compaction, and "late" was added to
    // its result without dropping the others.
    EXPECT_EQ(Run({"drive", "list", "c.drv"}).out, "a\nlate\nmine\nnotes.txt\n");
    EXPECT_EQ(Run({"drive", "print", "c.drv", "mine"}).out, "written");
    EXPECT_EQ(Run({"drive", "print", "c.drv", "late"}).out, "after");
}
