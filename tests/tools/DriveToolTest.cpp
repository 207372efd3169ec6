// pallas drive: packing, listing, extracting, replacing, erasing, refusing.
#include <gtest/gtest.h>

#include <filesystem>

#include "PallasCore.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

class DriveTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.Path() / "assets/gfx");
        WriteFileText(dir.File("assets/gfx/hero.png"), "not really a png");
        WriteFileText(dir.File("assets/gfx/tiles.png"), std::string(3000, 't'));
        WriteFileText(dir.File("assets/walk.anm"), "ANIM....");
        WriteFileText(dir.File("notes.txt"), "hello drive\n");
    }
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }

    TempDir dir;
};

}  // namespace

TEST_F(DriveTool, PacksAFolderListsAndExtractsTheSameBytes)
{
    ToolResult r = Run({"drive", "create", "game.drv", "assets", "notes.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = Run({"drive", "list", "game.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The directory is kept sorted case-insensitively.
    EXPECT_EQ(r.out, "gfx/hero.png\ngfx/tiles.png\nnotes.txt\nwalk.anm\n");

    r = Run({"drive", "list", "--long", "game.drv", "*.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-         12 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("notes.txt"), std::string::npos);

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

TEST_F(DriveTool, ReplacingLeavesDeadSpaceAndErasingMarksTheEntry)
{
    WriteFileText(dir.File("a"), std::string(100, 'x'));
    ASSERT_EQ(Run({"drive", "create", "d.drv", "a"}).status, 0);
    EXPECT_EQ(fs::file_size(dir.File("d.drv")), 264u);  // header, 100 bytes, one entry, trailer

    WriteFileText(dir.File("a"), std::string(50, 'y'));
    ToolResult r = Run({"drive", "add", "d.drv", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir.File("d.drv")), 314u);
    r = Run({"drive", "space", "d.drv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("dead space   100 bytes"), std::string::npos) << r.out;
    EXPECT_EQ(Run({"drive", "print", "d.drv", "a"}).out, std::string(50, 'y'));

    ASSERT_EQ(Run({"drive", "add", "d.drv", "notes.txt", "--as", "docs/readme"}).status, 0);
    r = Run({"drive", "erase", "d.drv", "A"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Run({"drive", "list", "d.drv"}).out, "docs/readme\n");
    r = Run({"drive", "list", "--long", "d.drv"});
    // Erased entries are listed (and marked) only in the long form.
    EXPECT_EQ(r.out.rfind("E         50 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n-         12 "), std::string::npos) << r.out;
}

TEST_F(DriveTool, RefusesNamesThatWouldEscapeTheTargetFolder)
{
    for (const char* evil : {"../escaped.txt", "/tmp/absolute.txt", "a/../../up.txt",
                             "..\\win.txt"}) {
        SCOPED_TRACE(evil);
        const std::string archive = dir.File("evil.drv");
        {
            PLDataDrive drive;
            ASSERT_EQ(drive.Create(archive.c_str()), 1);
            PLDataFile file;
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
        EXPECT_FALSE(fs::exists(dir.Path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir.Path() / "up.txt"));
    }
}

TEST_F(DriveTool, ErrorsGoToStandardErrorWithAFailureStatus)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"drive", "list", "missing.drv"}, 1, "no such archive"},
        {{"drive", "list", "notes.txt"}, 1, "not a data-drive archive"},
        {{"drive", "create", "notes.txt", "assets"}, 1, "not replacing it"},
        {{"drive", "frobnicate", "x"}, 2, "unknown drive command"},
        {{"drive", "list"}, 2, "missing arguments"},
        {{"nonsense"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(Run({"drive", "create", "g.drv", "notes.txt"}).status, 0);
    const ToolResult r = Run({"drive", "print", "g.drv", "*.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no entry matches"), std::string::npos);
}

TEST_F(DriveTool, AFailedAddLeavesTheArchiveAsItWas)
{
    ASSERT_EQ(Run({"drive", "create", "d.drv", "notes.txt"}).status, 0);
    const std::string before = ReadFileText(dir.File("d.drv"));
    const std::string longName(200, 'n');
    WriteFileText(dir.File("short"), "x");
    const ToolResult r = Run({"drive", "add", "d.drv", "short", "--as", longName});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFileText(dir.File("d.drv")), before);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
}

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
