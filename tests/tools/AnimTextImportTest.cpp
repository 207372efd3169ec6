// pallas anim import names every word the text import skips, with its line,
// whatever the text's line ends, and --strict refuses such a text without
// writing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PallasCore.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Four frames, one of them misspelt on line 7 after a blank line; FLAGS
// before the second layer's first FRAME (line 11) has no frame to go to.
const char* const kLines[] = {
    "// walk cycle",              // 1
    "Animation walk",             // 2
    "  FPS 8",                    // 3
    "  Layer 0",                  // 4
    "    Frame 0 0 w:1",          // 5
    "",                           // 6
    "    Frme 1 0 w:2",           // 7
    "    Frame 2 0 w:3",          // 8
    "    Frame 3 0 w:4",          // 9
    "  End Layer 1",              // 10
    "    Flags 4 Frame 0 0 s:1",  // 11
    "  End",                      // 12
    "End",                        // 13
};

// Puts the given end after every line, the last one too, so the numbers noted beside kLines hold
// for both kinds of line end.
std::string Text(const char* lineEnd)
{
    std::string text;
    for (const char* line : kLines)
        text += std::string(line) + lineEnd;
    return text;
}

const char kReport[] = "pallas anim: walk.txt:7: skipped 'Frme'\n"
                       "pallas anim: walk.txt:7: skipped '1'\n"
                       "pallas anim: walk.txt:7: skipped '0'\n"
                       "pallas anim: walk.txt:7: skipped 'w:2'\n"
                       "pallas anim: walk.txt:11: skipped 'Flags'\n";

// Each test gets its own folder. The tool gets that folder along with its arguments, so a bare
// "walk.txt" in Run and Path("walk.txt") must mean the same file.
class AnimTextImport : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    TempDir dir;
};

}  // namespace

TEST_F(AnimTextImport, SkippedWordsAreNamedWithTheirLines)
{
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        WriteFileText(Path("walk.txt"), Text(lineEnd));
        const ToolResult r = Run({"anim", "import", "walk.txt", "walk.anm"});
        // Without --strict, skipped words are reported but the import still succeeds.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, kReport);

        // What is stored is what the library's import stores.
        PLAnimation expected;
        // The reference is read from the same text through the library, so the loop below proves
        // that tool and library agree. The counts 3 and 2 are fixed by hand: four frame lines in
        // layer 0 less the misspelt one, and two layers.
        tokenFile reader;
        ASSERT_EQ(reader.open(Path("walk.txt").c_str()), 0);
        ASSERT_EQ(expected.Import(&reader), 1);
        reader.close();
        PLAnimation got;
        CFile file;
        ASSERT_TRUE(file.Open(Path("walk.anm").c_str(), CFile::modeRead));
        ASSERT_EQ(got.Load(&file), 1);
        ASSERT_EQ(got.GetNumberOfFrames(), 3);
        ASSERT_EQ(got.GetNumberOfLayers(), 2);
        for (int layer = 0; layer < 2; ++layer)
            for (int f = 0; f < 3; ++f) {
                // The unary plus makes a temporary copy of the field, because EXPECT_EQ binds its
                // arguments by reference and a packed field cannot be bound that way.
                EXPECT_EQ(+got.FrameGet(layer, f)->x, +expected.FrameGet(layer, f)->x);
                EXPECT_EQ(+got.FrameGet(layer, f)->image, +expected.FrameGet(layer, f)->image);
                EXPECT_EQ(+got.FrameGet(layer, f)->flags, +expected.FrameGet(layer, f)->flags);
            }
    }
}

TEST_F(AnimTextImport, StrictRefusesSkippedWordsAndWritesNothing)
{
    WriteFileText(Path("walk.txt"), Text("\n"));
    WriteFileText(Path("old.anm"), "the old file");
    // A file that does not exist yet, one that does, and an entry in a drive that does not exist:
    // the refusal must neither create nor change any of them.
    struct Case {
        const char* output;
    } cases[] = {{"new.anm"}, {"old.anm"}, {"game.drv>walk.anm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ToolResult r = Run({"anim", "import", "walk.txt", c.output, "--strict"});
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match only at the start, so the list of words must come before
        // the summary.
        EXPECT_EQ(r.err.rfind(kReport, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("5 word(s) skipped"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("new.anm")));
    EXPECT_FALSE(fs::exists(Path("game.drv")));
    EXPECT_EQ(ReadFileText(Path("old.anm")), "the old file");
}
