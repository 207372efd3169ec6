// The README's pictures are what the programs draw today: each picture the
// README shows is made again by the program that made it and compared with
// the committed file pixel by pixel, so a picture cannot go stale. A picture
// the README shows without a recipe here fails too.
//
// After a change that is meant to alter a picture, refresh the committed
// files with PALLAS_UPDATE_README_PICTURES=1 build/.../tests/tools/test_tools
// --gtest_filter='ReadmePictures.*' and review the new pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

#if defined(PALLAS_EXAMPLE_DIR) && defined(PALLAS_SDL_PLAYER)
namespace {

// The pictures `![...](docs/....png)` that README.md shows.
std::set<std::string> PicturesTheReadmeShows()
{
    const std::string readme = ReadFileText(std::string(PALLAS_SOURCE_DIR) + "/README.md");
    std::set<std::string> pictures;
    const std::regex picture(R"(!\[[^\]]*\]\((docs/[^)]+\.png)\))");
    for (std::sregex_iterator it(readme.begin(), readme.end(), picture), end; it != end; ++it)
        pictures.insert((*it)[1]);
    return pictures;
}

// How each picture is made, as shell lines run in a folder that holds the
// demo's output in demo/; each leaves the picture as picture.png.
const std::map<std::string, std::string>& Recipes()
{
    const std::string tool = PALLAS_TOOL;
    const std::string examples = PALLAS_EXAMPLE_DIR;
    const std::string player = PALLAS_SDL_PLAYER;
    static const std::map<std::string, std::string> recipes = {
        {"docs/demo-frame.png", "cp demo/frame_1.png picture.png"},
        {"docs/examples/drive-assets.png", examples + "/drive-assets demo/demo.drv picture.png"},
        {"docs/examples/anim-hooks.png", examples + "/anim-hooks demo/demo.drv picture.png"},
        {"docs/examples/bitmap-text.png", examples + "/bitmap-text demo/demo.drv picture.png"},
        {"docs/examples/text.png", "mkdir -p fonts && " + tool +
                                       " font import /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf fonts/sans.anm"
                                       " --size 22 >/dev/null && " + tool +
                                       " font import /usr/share/fonts/opentype/terminus/terminus-normal.otb"
                                       " fonts/pixel.anm --size 14 >/dev/null && " + examples +
                                       "/text fonts picture.png"},
        {"docs/examples/blit-placement.png", examples + "/blit-placement picture.png"},
        {"docs/examples/sdl-player.png", player + " demo/demo.drv --hold 1 --offscreen frame.bmp && " + tool +
                                             " image convert frame.bmp picture.png"},
    };
    return recipes;
}

// Pictures made outside this test, with the reason. The web player's picture
// is a browser's screenshot of the page, whose text depends on the machine's
// fonts; the canvas in it is checked pixel by pixel against the library by
// the page's own test (scripts/web-player-test.sh).
const std::set<std::string>& MadeElsewhere()
{
    static const std::set<std::string> pictures = {"docs/web-player.png"};
    return pictures;
}

std::string Describe(const PngPixels& p)
{
    return std::to_string(p.width) + " x " + std::to_string(p.height);
}

}  // namespace

TEST(ReadmePictures, EachIsWhatItsProgramDrawsToday)
{
    TempDir dir;
    const ToolResult demo = RunTool({"demo", "demo"}, dir.Path());
    ASSERT_EQ(demo.status, 0) << demo.err;
    const bool update = std::getenv("PALLAS_UPDATE_README_PICTURES") != nullptr;

    const std::set<std::string> pictures = PicturesTheReadmeShows();
    ASSERT_FALSE(pictures.empty());
    for (const std::string& picture : pictures) {
        SCOPED_TRACE(picture);
        if (MadeElsewhere().count(picture) != 0)
            continue;
        const auto recipe = Recipes().find(picture);
        ASSERT_NE(recipe, Recipes().end()) << "the README shows a picture that no recipe here makes";
        const std::string line = "cd '" + dir.Path().string() + "' && rm -f picture.png && (" +
                                 recipe->second + ") >/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
        const fs::path made = dir.Path() / "picture.png";
        const fs::path committed = fs::path(PALLAS_SOURCE_DIR) / picture;
        if (update)
            fs::copy_file(made, committed, fs::copy_options::overwrite_existing);

        const PngPixels now = ReadPngPixels(made.string());
        const PngPixels shown = ReadPngPixels(committed.string());
        ASSERT_GT(now.width, 0);
        EXPECT_TRUE(now.width == shown.width && now.height == shown.height && now.rgba == shown.rgba)
            << "the program draws " << Describe(now) << ", the README shows " << Describe(shown)
            << " or other pixels; refresh it with PALLAS_UPDATE_README_PICTURES=1";
    }
}
#endif
