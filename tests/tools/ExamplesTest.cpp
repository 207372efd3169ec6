// The examples run on the demo's drive and draw what they say; the SDL
// player shows in a real window (under Xvfb) the very pixels the library
// draws offscreen, its arrow keys and Escape work, and --watch draws what
// another program changed in the drive.
#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture ReadPng(const std::string& path)
{
    const PngPixels png = ReadPngPixels(path);
    Picture picture;
    picture.width = png.width;
    picture.height = png.height;
    for (size_t i = 0; i + 3 < png.rgba.size(); i += 4)
        picture.pixels.push_back(static_cast<uint32_t>(png.rgba[i + 3]) << 24 | png.rgba[i] << 16 |
                                 png.rgba[i + 1] << 8 | png.rgba[i + 2]);
    return picture;
}

// The pixels of a cell `w` wide, as one string to compare cells with.
std::string Cell(const Picture& p, int index, int w)
{
    std::string cell;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = p.At(index * w + x, y);
            cell.append(reinterpret_cast<const char*>(&v), 4);
        }
    return cell;
}

bool HasInk(const std::string& cell)
{
    for (size_t i = 3; i < cell.size(); i += 4)
        if (cell[i] != 0)
            return true;
    return false;
}

// A window dump (xwd's format, ZPixmap of 32-bit pixels) as 0xRRGGBB.
Picture ReadXwd(const std::string& path)
{
    const std::string b = ReadFileText(path);
    Picture picture;
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) << 24 |
                                     static_cast<unsigned char>(b[at + 1]) << 16 |
                                     static_cast<unsigned char>(b[at + 2]) << 8 |
                                     static_cast<unsigned char>(b[at + 3]));
    };
    if (b.size() < 100 || be32(8) != 2 || be32(44) != 32)
        return picture;
    const uint32_t headerSize = be32(0), width = be32(16), height = be32(20);
    const uint32_t byteOrder = be32(28), bytesPerLine = be32(48), colours = be32(76);
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (b.size() < start + static_cast<size_t>(bytesPerLine) * height)
        return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + static_cast<size_t>(y) * bytesPerLine + x * 4;
            uint32_t v = byteOrder == 0 ? __builtin_bswap32(be32(at)) : be32(at);
            picture.pixels.push_back(v & 0xFFFFFF);  // 8-8-8 masks on a 24-bit screen
        }
    return picture;
}

bool Installed(const char* programs)
{
    return std::system((std::string("command -v ") + programs + " >/dev/null 2>&1").c_str()) == 0;
}

class Examples : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ToolResult r = RunTool({"demo", "demo"}, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    int Shell(const std::string& line)
    {
        return std::system(("cd '" + dir.Path().string() + "' && " + line).c_str());
    }
    TempDir dir;
};

}  // namespace

#ifdef PALLAS_EXAMPLE_DIR
TEST_F(Examples, EachWritesThePictureItDescribes)
{
    const std::string bin = PALLAS_EXAMPLE_DIR;
    for (const char* example : {"drive-assets", "anim-hooks", "bitmap-text"}) {
        SCOPED_TRACE(example);
        ASSERT_EQ(Shell(bin + "/" + example + " demo/demo.drv " + example + ".png >/dev/null"), 0);
    }
    // The walk's four frames, one 48-pixel cell each: the figure in every
    // one, striding in frames 1 and 3 (the other two stand).
    const Picture walk = ReadPng(dir.File("drive-assets.png"));
    ASSERT_EQ(walk.width, 4 * 48);
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(HasInk(Cell(walk, f, 48))) << f;
    EXPECT_TRUE(Cell(walk, 1, 48) != Cell(walk, 0, 48));
    EXPECT_TRUE(Cell(walk, 3, 48) != Cell(walk, 1, 48));
    // Eight moments 1/8 s apart of a 4-frame walk at 8 fps: moment m shows
    // frame m mod 4, so the second half repeats the first, frame for frame.
    const Picture moments = ReadPng(dir.File("anim-hooks.png"));
    ASSERT_EQ(moments.width, 8 * 48);
    for (int m = 0; m < 4; ++m) {
        EXPECT_TRUE(Cell(moments, m, 48) == Cell(walk, m, 48)) << m;
        EXPECT_TRUE(Cell(moments, m + 4, 48) == Cell(walk, m, 48)) << m;
    }
    const Picture text = ReadPng(dir.File("bitmap-text.png"));
    ASSERT_GT(text.width, 0);
    EXPECT_TRUE(HasInk(Cell(text, 0, text.width)));
}
#endif

#ifdef PALLAS_SDL_PLAYER
TEST_F(Examples, SdlPlayerSaysWhatIsWrongInsteadOfRunningUnseen)
{
    const std::string player = PALLAS_SDL_PLAYER;
    // SDL falls back to its offscreen driver without a display: the player
    // must not run there unseen until it is killed.
    const int noDisplay =
        Shell("ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" env -u DISPLAY -u WAYLAND_DISPLAY "
              "-u SDL_VIDEODRIVER timeout 20 " +
              player + " demo/demo.drv --frames 100000 >said.txt 2>why.txt");
    EXPECT_NE(noDisplay, 0);
    EXPECT_EQ(ReadFileText(dir.File("said.txt")), "");
    EXPECT_NE(ReadFileText(dir.File("why.txt")).find("no display"), std::string::npos);
    // --offscreen draws one frame, which --hold names.
    EXPECT_NE(Shell(player + " demo/demo.drv --offscreen o.bmp 2>why.txt"), 0);
    EXPECT_NE(ReadFileText(dir.File("why.txt")).find("--hold"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "o.bmp"));
}

// --watch: while the player waits, `pallas drive add` replaces an image the
// frame uses. The frame it writes then is the one a fresh start draws from
// the new drive (the same animation, none of the old images) and not the one
// before.
TEST_F(Examples, SdlPlayerWatchingDrawsTheDriveAnotherProgramChanged)
{
    const std::string player = PALLAS_SDL_PLAYER, tool = PALLAS_TOOL;
    ASSERT_EQ(RunTool({"drive", "extract", "demo/demo.drv", "*.pli", "--to", "loose"}, dir.Path()).status, 0);
    const struct {
        const char* start;
        const char* replaced;
        const char* by;
    } cases[] = {
        {"hero", "hero_0.pli", "tile_water.pli"},
        {"tiles", "tile_grass.pli", "hero_0.pli"},  // not the drive's first animation: kept by name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(Shell("cp demo/demo.drv watched.drv && rm -f said.txt"), 0);
        const std::string draw = "'" + player + "' watched.drv --start " + c.start + " --hold 0 --offscreen ";
        const std::string add = "'" + tool + "' drive add watched.drv loose/" + c.by + " --as " + c.replaced;
        const std::string script =
            "timeout 60 " + draw + "watched.bmp --watch > said.txt & p=$!\n" +
            "for i in $(seq 1 600); do grep -qs '^watching' said.txt && break; sleep 0.1; done\n"
            "grep -qs '^watching' said.txt && cp watched.bmp before.bmp || { kill $p; exit 3; }\n" +
            add + " >/dev/null || exit 4\nwait $p\n";
        WriteFileText(dir.File("watch.sh"), script);
        ASSERT_EQ(Shell("sh watch.sh"), 0);
        ASSERT_EQ(Shell(draw + "fresh.bmp"), 0);
        const std::string fresh = ReadFileText(dir.File("fresh.bmp"));
        EXPECT_TRUE(ReadFileText(dir.File("watched.bmp")) == fresh);
        EXPECT_FALSE(ReadFileText(dir.File("before.bmp")) == fresh);
    }
}

TEST_F(Examples, SdlPlayerShowsWhatTheLibraryDrawsOffscreen)
{
    if (!Installed("xvfb-run") || !Installed("xwd") || !Installed("xdotool"))
        GTEST_SKIP() << "needs xvfb-run, xwd and xdotool";
    const std::string player = PALLAS_SDL_PLAYER;
    // Frame 2 of the walk, and of the next animation (Right), drawn offscreen.
    ASSERT_EQ(Shell(player + " demo/demo.drv --start hero --hold 2 --offscreen hero.bmp"), 0);
    ASSERT_EQ(Shell(player + " demo/demo.drv --start tiles --hold 2 --offscreen tiles.bmp"), 0);

    // The same in a window: a dump of it, then Right, another dump, Escape.
    // It says "showing NAME" once a frame of NAME is on screen.
    const std::string script =
        "P='" + player + "'\n"
        // SDL loads X11 libraries and unloads them at exit; what they keep
        // is theirs, and a leak check can no longer even name them. The
        // offscreen runs above check the player's own memory.
        "export ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\"\n"
        "\"$P\" demo/demo.drv --start hero --hold 2 --scale 1 > said.txt & p=$!\n"
        "until_said() {\n"
        "  for i in $(seq 1 300); do grep -q \"$1\" said.txt && return 0; sleep 0.1; done\n"
        "  kill $p; exit 3\n"
        "}\n"
        "until_said 'showing hero.anm'\n"
        "w=$(xdotool search --name '^sdl-player' | head -1)\n"
        "sleep 0.5; xwd -silent -id \"$w\" -out hero.xwd\n"
        "xdotool mousemove --window \"$w\" 5 5 key Right\n"
        "until_said 'showing tiles.anm'\n"
        "sleep 0.5; xwd -silent -id \"$w\" -out tiles.xwd\n"
        "xdotool key Escape\n"
        "wait $p\n";
    WriteFileText(dir.File("window.sh"), script);
    ASSERT_EQ(Shell("SDL_RENDER_DRIVER=software timeout 120 xvfb-run -a -s '-screen 0 320x240x24' "
                    "sh window.sh"),
              0);

    for (const char* name : {"hero", "tiles"}) {
        SCOPED_TRACE(name);
        PLImage frame;
        ASSERT_EQ(frame.LoadBMP(dir.File((std::string(name) + ".bmp").c_str()).c_str()), 0);
        const Picture shot = ReadXwd(dir.File((std::string(name) + ".xwd").c_str()));
        ASSERT_EQ(shot.width, frame.GetWidth());
        ASSERT_EQ(shot.height, frame.GetHeight());
        // Whatever SDL puts in the low bits when it widens 5-6-5, the top
        // bits of each channel are the library's pixel.
        int differing = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint32_t v = shot.At(x, y);
                const uint32_t as565 = ((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31);
                const unsigned char* p = frame.GetPixelAddress(x, y);
                differing += as565 != static_cast<uint32_t>(p[0] | p[1] << 8);
            }
        EXPECT_EQ(differing, 0);
    }
}
#endif
