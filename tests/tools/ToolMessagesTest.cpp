// What the tool says when it refuses something a newcomer tries: each
// message names the real reason (a missing file, the format it did read,
// the pixel limit, a damaged archive), not a nearby one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PallasCore.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// A 1 x 1 GIF: a table of two colours and one LZW block (clear, index 0, end).
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00"
                       "\x00\x00\x00\xFF\xFF\xFF"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                       "\x02\x02\x44\x01\x00;",
                       35);

class ToolMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFileText(dir.File("one.gif"), kGif);
        // A header that claims 6000 x 6000 pixels: over the limit whatever follows.
        WriteFileText(dir.File("big.ppm"), "P6 6000 6000 255\n" + std::string(64, 'x'));
        WriteFileText(dir.File("plain.pbm"), "P1\n2 2\n0 1\n1 0\n");
        ASSERT_EQ(Run({"drive", "create", "game.drv", "one.gif"}).status, 0);
        // The same archive with its directory moved past the end of the file.
        std::string damaged = ReadFileText(dir.File("game.drv"));
        damaged[4] = '\x88';
        damaged[5] = '\x13';
        WriteFileText(dir.File("damaged.drv"), damaged);
    }
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    // Runs a shell line in the work folder with the tool as $PALLAS; the exit status.
    int Shell(const std::string& line)
    {
        const std::string command = "cd '" + dir.Path().string() + "' && PALLAS='" PALLAS_TOOL "' && " + line;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    TempDir dir;
};

}  // namespace

TEST_F(ToolMessages, EachRefusalNamesItsRealReason)
{
    const struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;     // on standard error, or standard output when the status is 0
        const char* saysNot;  // the nearby reason said before
    } cases[] = {
        {{"font", "render", "nosuch.anm", "hi", "x.png"}, 1, "file not found", "not a readable"},
        {{"font", "render", "one.gif", "hi", "x.png"},
         1,
         "one.gif: not a readable animation",
         "file not found"},
        {{"image", "info", "one.gif"}, 0, "one.gif: GIF, 1 x 1\n", "TGA"},
        {{"image", "convert", "big.ppm", "x.png"},
         1,
         "6000 x 6000 pixels is larger than the tool reads (at most 33554432 pixels)",
         "bytes"},
        {{"image", "info", "damaged.drv>one.gif"},
         1,
         "damaged.drv: damaged archive (its directory lies past the end of the file)",
         "no such"},
        {{"image", "info", "nosuch.drv>one.gif"}, 1, "nosuch.drv: no such archive", "entry"},
        {{"image", "info", "game.drv>two.gif"}, 1, "game.drv has no entry named 'two.gif'", "drive or"},
        {{"image", "info", "one.gif>x.png"}, 1, "one.gif: not a data-drive archive", "entry"},
        {{"image", "convert", "plain.pbm", "x.png"},
         1,
         "a PNM of type P1, a plain-text bitmap; the tool reads the binary PNM types P5 (grey) and "
         "P6 (colour)",
         "not an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string& said = c.status == 0 ? r.out : r.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find(c.saysNot), std::string::npos) << said;
    }
}

TEST_F(ToolMessages, DashIsStandardInputOrOutputAndNeverAFile)
{
    WriteFileText(dir.File("notes.txt"), "hello\n");
    PLAnimation walk;
    walk.SetName("walk");
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("walk.anm").c_str(), CFile::modeCreate | CFile::modeWrite));
    walk.Save(&file);
    file.Close();

    // Where a stream cannot serve, "-" is refused, and no file called - is made.
    const std::vector<std::string> refused[] = {
        {"drive", "add", "-", "notes.txt"},
        {"drive", "create", "-", "notes.txt"},
        {"drive", "add", "game.drv", "-"},
        {"drive", "erase", "-", "one.gif"},
        {"drive", "compact", "-"},
        {"drive", "extract", "game.drv", "--to", "-"},
        {"image", "convert", "one.gif", "->one.png"},
        {"font", "import", "nosuch.psf", "-"},
        {"font", "render", "-", "hi", "x.png"},
    };
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("- is standard input or output, which cannot be"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.Path() / "-"));
    }

    // Everywhere else it is the stream: an output...
    const ToolResult toOutput = Run({"anim", "export", "walk.anm", "-"});
    EXPECT_EQ(toOutput.status, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, Run({"anim", "export", "walk.anm"}).out);
    EXPECT_NE(toOutput.out.find("Animation"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "-"));
    // ...alone, with no summary line after it...
    ASSERT_EQ(Shell("\"$PALLAS\" anim export walk.anm | \"$PALLAS\" anim import - - > piped.anm"), 0);
    PLAnimation piped;
    ASSERT_TRUE(file.Open(dir.File("piped.anm").c_str(), CFile::modeRead));
    EXPECT_EQ(piped.Load(&file), 1);
    EXPECT_EQ(file.GetLength(), file.GetPosition());
    file.Close();
    // ...an input, and the archive of an entry.
    EXPECT_EQ(Shell("\"$PALLAS\" anim info - < walk.anm > info.txt"), 0);
    EXPECT_NE(ReadFileText(dir.File("info.txt")).find("animation \"walk\""), std::string::npos);
    EXPECT_EQ(Shell("\"$PALLAS\" image info '->one.gif' < game.drv > info.txt"), 0);
    EXPECT_EQ(ReadFileText(dir.File("info.txt")), "->one.gif: GIF, 1 x 1\n  alpha       no\n");
    // A file called - is ./-.
    ASSERT_EQ(Run({"drive", "add", "./-", "notes.txt"}).status, 0);
    EXPECT_EQ(Run({"drive", "list", "./-"}).out, "notes.txt\n");
}
