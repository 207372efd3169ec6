// Every file the tool writes whole goes in under a temporary name and is
// renamed into place: a process killed part way (here by the file-size
// limit, SIGXFSZ) leaves the file it was replacing as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "AsepriteWriter.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

class WholeOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 200 x 200 pixels of noise: its BMP and PNG are far past the limit below.
        std::string ppm = "P6 200 200 255\n";
        uint32_t seed = 1;
        for (int i = 0; i < 200 * 200 * 3; ++i) {
            seed = seed * 1103515245u + 12345u;
            ppm.push_back(static_cast<char>(seed >> 24));
        }
        WriteFileText(dir.File("noise.ppm"), ppm);
        ASSERT_EQ(Run("\"$PALLAS\" drive create big.drv noise.ppm"), 0);
    }
    // Runs a shell line in the work folder with the tool as $PALLAS; its status.
    int Run(const std::string& line)
    {
        const std::string command = "cd '" + dir.Path().string() + "' && PALLAS='" PALLAS_TOOL "' && " + line;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    TempDir dir;
};

}  // namespace

TEST_F(WholeOutputs, AWriterKilledPartWayLeavesTheOldFile)
{
    const struct Case {
        const char* target;  // made by `before`, then replaced by the tool's `command`
        const char* before;
        const char* command;
    } cases[] = {
        {"out.bmp", "printf old > out.bmp", "image convert noise.ppm out.bmp"},
        {"x/noise.ppm", "mkdir x && printf old > x/noise.ppm", "drive extract big.drv --to x"},
        {"small.drv", "\"$PALLAS\" drive create small.drv", "drive create small.drv noise.ppm"},
        {"big.drv", "true", "drive compact big.drv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Run(c.before), 0);
        const std::string old = ReadFileText(dir.File(c.target));
        ASSERT_FALSE(old.empty());
        // 64 blocks (32 or 64 KiB, as the shell counts them) of a 120 KB output:
        // the kernel stops the tool part way with SIGXFSZ.
        EXPECT_EQ(Run(std::string("(ulimit -f 64 && exec \"$PALLAS\" ") + c.command + ")"), 128 + SIGXFSZ);
        EXPECT_EQ(ReadFileText(dir.File(c.target)), old);
    }
}

namespace {

// The names in a folder, and in its folders below.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

}  // namespace

// An import writes images, an animation and one animation per tag: when
// the last of them cannot be written, none of them is left behind and a
// file it would have replaced keeps its old content.
TEST_F(WholeOutputs, AnImportWritesAllItsOutputsOrNone)
{
    using namespace asetest;
    const std::string longName(130, 't');  // too long for an entry of a drive
    const auto sprite = [](const std::string& tag) {
        const Bytes b = File(2, 2, 32,
                             {{100, {Layer("a"), Tags({{0, 0, 0, 0, tag}}), Cel(0, 0, 0, 255, 1, 1, {1, 2, 3, 255}, false)}},
                              {100, {Cel(0, 1, 1, 255, 1, 1, {4, 5, 6, 255}, false)}}});
        return std::string(b.begin(), b.end());
    };
    WriteFileText(dir.File("hero.aseprite"), sprite("walk"));
    WriteFileText(dir.File("long.aseprite"), sprite(longName));
    const struct Case {
        const char* before;  // makes the last output impossible, or an old file to keep
        const char* command;
        const char* kept;    // a file the import would change, which keeps its content; or null
    } cases[] = {
        {"printf old > hero.anm && mkdir hero_walk.anm", "anim import hero.aseprite hero.anm", "hero.anm"},
        {"mkdir -p adir.drv/hero_walk.anm", "anim import hero.aseprite adir.drv/hero.anm", nullptr},
        {"cp big.drv old.drv", "anim import long.aseprite 'old.drv>hero.anm'", "old.drv"},
        {"true", "anim import long.aseprite 'new.drv>hero.anm'", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Run(c.before), 0);
        const std::set<std::string> before = Listing(dir.Path());
        const std::string kept = c.kept != nullptr ? ReadFileText(dir.File(c.kept)) : "";
        EXPECT_EQ(Run(std::string("\"$PALLAS\" ") + c.command + " 2>/dev/null"), 1);
        EXPECT_EQ(Listing(dir.Path()), before);
        if (c.kept != nullptr) {
            EXPECT_TRUE(ReadFileText(dir.File(c.kept)) == kept) << c.kept << " changed";
        }
        ASSERT_EQ(Run("rm -rf hero.anm hero_walk.anm adir.drv old.drv"), 0);
    }
    // Nothing in the way: every output is there.
    ASSERT_EQ(Run("mkdir adir.drv && \"$PALLAS\" anim import hero.aseprite adir.drv/hero.anm >/dev/null"), 0);
    EXPECT_EQ(Listing(dir.Path() / "adir.drv"),
              (std::set<std::string>{"hero.anm", "hero_walk.anm", "hero_000.pli", "hero_001.pli"}));
}
