// pallas anim import of Aseprite files, anim render and anim preview, on
// files made by the tests' own writer (AsepriteWriter.h).
#include <gif_lib.h>
#include <webp/demux.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "AsepriteWriter.h"
#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;
using namespace asetest;

namespace {

using Rgba = std::array<int, 4>;

// The sprite: colours by letter, '.' transparent. Cels of layer "back"
// (visible), "hidden" (hidden), "ghost" (visible, layer opacity 160, inside
// a visible group) and "lost" (inside a hidden group).
const std::map<char, Rgba> kRgbaColours = {
    {'A', {200, 40, 40, 255}}, {'B', {40, 200, 90, 128}}, {'C', {10, 20, 250, 255}}};
// Grey files hold value and alpha; indexed files the palette below (index 0 is transparent).
const std::map<char, Rgba> kGreyColours = {
    {'A', {200, 200, 200, 255}}, {'B', {90, 90, 90, 128}}, {'C', {30, 30, 30, 255}}};
// These indexes follow the order of the palette that MakeSprite writes for depth 8: entry 1 is
// 0xC82828FF, which is A's 200, 40, 40, 255. Expected takes the colours of indexed files from
// kRgbaColours, so map, palette and indexes must change together.
const std::map<char, int> kIndex = {{'.', 0}, {'A', 1}, {'B', 2}, {'C', 3}};

// The rows are joined without separators, so letters holds width * height characters and the pixel
// at (col, row) is letters[row * width + col].
struct Picture {
    int width, height;
    std::string letters;  // rows from the top
};

// Column 0 and the last row are empty, so the opaque box is columns 1 to 3 and rows 0 to 1. Added
// to the cel's (1, 1), that gives the x 2 and y 1 that the import test expects in the frame
// record.
const Picture kBack0{4, 3,
                     ".AA."
                     ".ACA"
                     "...."};  // at (1, 1): trimmed to 3 x 2 at (2, 1)
const Picture kBack2{2, 2,
                     "CC"
                     "C."};  // at (0, 0)
// On the 6 x 5 canvas only the first two of its columns fit, at x 4 and 5. The hole in the middle
// lands on (5, 3), so a transparent source pixel is drawn as well.
const Picture kGhost{3, 3,
                     "BBB"
                     "B.B"
                     "BBB"};  // at (4, 2): partly off the canvas, cel opacity 200
// Used only for cels on the layers "hidden" and "lost". Expected never draws it, so any trace of
// it in a result fails the comparison.
const Picture kOther{2, 2, "AAAA"};

const int kWidth = 6, kHeight = 5;

// Gives the cel's pixels in the layout of the colour depth: four bytes for 32, value and alpha for
// 16, one palette index for 8. A letter that is not in the maps makes at() throw instead of
// writing a wrong pixel.
Bytes Encode(const Picture& p, int depth)
{
    Bytes out;
    for (char c : p.letters) {
        if (depth == 8) {
            out.push_back(static_cast<uint8_t>(kIndex.at(c)));
            continue;
        }
        // The colour maps have no entry for '.', so it is handled before the lookup and becomes
        // four zero bytes.
        const Rgba colour = c == '.' ? Rgba{0, 0, 0, 0} : (depth == 32 ? kRgbaColours : kGreyColours).at(c);
        if (depth == 32)
            for (int v : colour)
                out.push_back(static_cast<uint8_t>(v));
        else {
            // The three colour channels of a grey entry are equal, so the first can stand for the
            // value.
            out.push_back(static_cast<uint8_t>(colour[0]));
            out.push_back(static_cast<uint8_t>(colour[3]));
        }
    }
    return out;
}

// Cels name their layer by its place among the Layer chunks, groups included: back 0, hidden 1,
// group 2, ghost 3, shut 4, lost 5. Adding or moving a layer therefore changes the first argument
// of the Cel and LinkedCel calls and the layer ids that the import test expects.
Bytes MakeSprite(int depth)
{
    // Names for the last argument of Cel. The sprite mixes both kinds, so one import has to read
    // packed and raw pixel data.
    const bool raw = false, packed = true;
    Frame f0{100, {}}, f1{50, {}}, f2{150, {}};
    if (depth == 8)
        f0.chunks.push_back(Palette({0x00000000, 0xC82828FF, 0x28C85A80, 0x0A14FAFF}));
    f0.chunks.push_back(Layer("back"));
    f0.chunks.push_back(Layer("hidden", kEditable));
    f0.chunks.push_back(Layer("group", kVisible, 1));
    f0.chunks.push_back(Layer("ghost", kVisible, 0, 1, 0, 160));
    f0.chunks.push_back(Layer("shut", kEditable, 1));
    f0.chunks.push_back(Layer("lost", kVisible, 0, 1));
    // A tag is first frame, last frame, direction, repeat and name. "walk" runs back and forth
    // over all three frames, "hit me" plays frames 2 and 1 backwards three times, and its space
    // shows how a tag's name is turned into a file name.
    f0.chunks.push_back(Tags({{0, 2, 2, 0, "walk"}, {1, 2, 1, 3, "hit me"}}));
    f0.chunks.push_back(UserData("made by the tests"));
    f0.chunks.push_back(Cel(0, 1, 1, 255, kBack0.width, kBack0.height, Encode(kBack0, depth), packed));
    f0.chunks.push_back(Cel(1, 0, 0, 255, kOther.width, kOther.height, Encode(kOther, depth), raw));
    f0.chunks.push_back(Cel(3, 4, 2, 200, kGhost.width, kGhost.height, Encode(kGhost, depth), raw));
    f0.chunks.push_back(Cel(5, 3, 3, 255, kOther.width, kOther.height, Encode(kOther, depth), packed));
    // Frame 1 shows frame 0's picture again on layer 0 and has no cel on layer 3, so the ghost is
    // absent there. Expected and the count of drawn layers in the mirror test both depend on this.
    f1.chunks.push_back(LinkedCel(0, 0));
    f2.chunks.push_back(Cel(0, 0, 0, 255, kBack2.width, kBack2.height, Encode(kBack2, depth), packed));
    f2.chunks.push_back(LinkedCel(3, 0));
    f2.chunks.push_back(Slice("hand"));
    return File(kWidth, kHeight, depth, {f0, f1, f2});
}

// The editor's normal blend, written out from its definition.
int Mul(int a, int b)
{
    // Computes a * b / 255 rounded to nearest, without a division, for values from 0 to 255. For
    // 200 and 160: t is 32128, t >> 8 is 125, and (125 + 32128) >> 8 is 125 again. A factor of 255
    // leaves the other value unchanged.
    const int t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

// Draws one source pixel over back, in place, with straight alpha: the colour channels are not
// multiplied by alpha before or after.
void Blend(Rgba& back, const Rgba& src, int opacity)
{
    if (src == Rgba{0, 0, 0, 0})
        return;
    // Over an empty pixel the source colour is taken as it is and only its alpha is scaled; mixing
    // would pull in the meaningless colour of a transparent pixel. It also keeps the division
    // below valid, since with back[3] above 0 the resulting alpha ra cannot be 0.
    if (back[3] == 0) {
        back = {src[0], src[1], src[2], Mul(src[3], opacity)};
        return;
    }
    const int sa = Mul(src[3], opacity);
    const int ra = sa + back[3] - Mul(back[3], sa);
    // The integer division cuts towards zero, also for negative differences. Red 200 under 40 at
    // sa 63 and ra 255 gives -160 * 63 / 255 = -39, so 161. Rounding it otherwise would make the
    // exact comparisons fail.
    for (int c = 0; c < 3; ++c)
        back[c] = back[c] + (src[c] - back[c]) * sa / ra;
    back[3] = ra;
}

// Works out a frame of MakeSprite's picture from the letters alone, without the tool or the
// library, so that it can judge both. The layers "hidden" and "lost" are left out because the
// editor does not show them. It has to follow any change to the cels in MakeSprite.
std::vector<Rgba> Expected(int depth, int frame)
{
    std::vector<Rgba> canvas(kWidth * kHeight, Rgba{0, 0, 0, 0});
    // Indexed files use the RGBA colours, since their palette holds the same values; only grey
    // files differ.
    const std::map<char, Rgba>& colours = depth == 16 ? kGreyColours : kRgbaColours;
    auto draw = [&](const Picture& p, int x, int y, int opacity) {
        for (int row = 0; row < p.height; ++row)
            for (int col = 0; col < p.width; ++col) {
                const char c = p.letters[static_cast<size_t>(row * p.width + col)];
                // Clips to the canvas pixel by pixel. This is what cuts off the ghost's third
                // column, at x = 6.
                if (c == '.' || x + col < 0 || y + row < 0 || x + col >= kWidth || y + row >= kHeight)
                    continue;
                Blend(canvas[static_cast<size_t>((y + row) * kWidth + x + col)], colours.at(c), opacity);
            }
    };
    // Frames 0 and 1 share a picture through the linked cel; frame 2 has a cel of its own.
    if (frame < 2)
        draw(kBack0, 1, 1, 255);
    else
        draw(kBack2, 0, 0, 255);
    // Cel and layer opacity are first combined into one value, 200 x 160 -> 125, and only then
    // applied to the pixel's alpha. Applying them one after the other would round at a different
    // point and could be off by one.
    if (frame != 1)
        draw(kGhost, 4, 2, Mul(200, 160));
    return canvas;
}

// Groups the flat byte list into pixels, row by row from the top, so the result compares directly
// with Expected. The bound i + 3 keeps the reads inside the buffer even if its length is not a
// multiple of four.
std::vector<Rgba> Pixels(const PngPixels& png)
{
    std::vector<Rgba> out;
    for (size_t i = 0; i + 3 < png.rgba.size(); i += 4)
        out.push_back({png.rgba[i], png.rgba[i + 1], png.rgba[i + 2], png.rgba[i + 3]});
    return out;
}

// Each test has a folder of its own, so files left by one cannot satisfy the checks of another.
// Run's relative names and Path's full names refer to the same files.
class AsepriteTool : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    // The string is built from a range, not from a C string, so zero bytes in the file are kept.
    void Write(const char* name, const Bytes& bytes)
    {
        WriteFileText(Path(name), std::string(bytes.begin(), bytes.end()));
    }
    TempDir dir;
};

// Loads an animation from a drive, as a game would.
bool LoadAnimation(const std::string& name, PLAnimation& animation)
{
    PLDataFile file;
    return file.Open(name.c_str(), CFile::modeRead) && animation.Load(&file);
}

// A frame record by value: its fields are packed, so never bound by reference.
PLAnimationFrame FrameAt(PLAnimation& animation, int layer, int frame)
{
    PLAnimationFrame record;
    std::memcpy(&record, animation.FrameGet(layer, frame), sizeof record);
    return record;
}

// Bytes 10 and 11 of a record hold the frame's milliseconds, low byte first, so 150 is stored as
// 150, 0. Layer 0's record answers for the whole frame. The tests below also read byte 12, which
// they compare with the number of the frame in the editor.
int Duration(PLAnimation& animation, int frame)
{
    const unsigned char* record = reinterpret_cast<const unsigned char*>(animation.FrameGet(0, frame));
    return record[10] | record[11] << 8;
}

}  // namespace

TEST_F(AsepriteTool, ImportsEveryColourModeIntoADriveAndRendersEachFrameAsTheEditorDraws)
{
    for (int depth : {32, 16, 8}) {
        SCOPED_TRACE(depth);
        Write("hero.aseprite", MakeSprite(depth));
        // The drive is removed before each depth, so entries from the previous round cannot make
        // this round's checks pass.
        fs::remove(Path("sprites.drv"));
        const ToolResult import = Run({"anim", "import", "hero.aseprite", "sprites.drv>hero.anm"});
        ASSERT_EQ(import.status, 0) << import.err;
        // What is skipped is said, never silently dropped.
        EXPECT_NE(import.err.find("user data (1) skipped"), std::string::npos) << import.err;

        PLAnimation hero;
        ASSERT_TRUE(LoadAnimation(Path("sprites.drv") + ">hero.anm", hero));
        EXPECT_EQ(hero.GetNumberOfLayers(), 2);  // back and ghost; hidden and lost left out
        // An id is the layer's index in the source file, not its place in the animation: the ghost
        // is layer 1 here but keeps id 3, because the hidden layer and the group before it count
        // too.
        EXPECT_EQ(hero.LayerGet(0)->id, 0u);
        EXPECT_EQ(hero.LayerGet(1)->id, 3u);
        ASSERT_EQ(hero.GetNumberOfFrames(), 3);
        EXPECT_EQ(hero.GetWidth(), 6u);
        EXPECT_EQ(hero.GetHeight(), 5u);
        EXPECT_EQ(Duration(hero, 0), 100);
        EXPECT_EQ(Duration(hero, 1), 50);
        EXPECT_EQ(Duration(hero, 2), 150);
        EXPECT_EQ(hero.GetFPS(), 10);  // 3 frames in 300 ms
        // Trimmed to its opaque pixels and placed by the frame; the linked cel shares its image.
        EXPECT_EQ(int{FrameAt(hero, 0, 0).x}, 2);
        EXPECT_EQ(int{FrameAt(hero, 0, 0).y}, 1);
        EXPECT_EQ(int{FrameAt(hero, 0, 1).image}, int{FrameAt(hero, 0, 0).image});
        EXPECT_EQ(int{FrameAt(hero, 1, 1).image}, -1);  // an empty cel
        // Cel and layer opacity arrive as one combined value, 125, stored above the low eight bits
        // of the flags.
        EXPECT_EQ(int{FrameAt(hero, 1, 0).flags}, 0x04 | 0x10 | (Mul(200, 160) << 8));
        // One image for back's frames 0 and 1, one for back's frame 2, and one for the ghost,
        // which frames 0 and 2 share through a link.
        EXPECT_EQ(hero.GetNumberOfImages(), 3);
        PLDataFile imageFile;
        // The images are entries of the same drive, found under the names the animation stores.
        // This one is the trimmed 3 x 2 picture, not the 4 x 3 cel.
        ASSERT_TRUE(imageFile.Open((Path("sprites.drv") + ">" + hero.ImageNameGet_s(0)->name).c_str(),
                                   CFile::modeRead));
        PLImage image;
        ASSERT_EQ(image.Load(&imageFile, 0), 0);
        EXPECT_EQ(image.GetDepth(), 32);
        EXPECT_EQ(image.GetWidth(), 3);
        EXPECT_EQ(image.GetHeight(), 2);

        // Tags: one animation each, frames in playing order, repeat kept.
        PLAnimation walk, hit;
        // A tag's file is named after the animation, an underscore and the tag, with the space in
        // "hit me" turned into an underscore.
        ASSERT_TRUE(LoadAnimation(Path("sprites.drv") + ">hero_walk.anm", walk));
        ASSERT_TRUE(LoadAnimation(Path("sprites.drv") + ">hero_hit_me.anm", hit));
        ASSERT_EQ(walk.GetNumberOfFrames(), 4);  // ping-pong 0 1 2 1
        const int walkOrder[] = {0, 1, 2, 1};
        for (int i = 0; i < 4; ++i) {
            const unsigned char* record = reinterpret_cast<const unsigned char*>(walk.FrameGet(0, i));
            // The ping-pong is written out as records, so the fourth record again carries the
            // number of the editor's frame 1.
            EXPECT_EQ(record[12], walkOrder[i]);
        }
        EXPECT_EQ(walk.GetLoopFlags(), 0u);
        ASSERT_EQ(hit.GetNumberOfFrames(), 2);  // reverse: 2 1
        // Played backwards the tag starts with the editor's frame 2, so its first duration is 150.
        EXPECT_EQ(Duration(hit, 0), 150);
        EXPECT_EQ(hit.GetLoopFlags(), 3u);

        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            const std::string n = std::to_string(frame);
            ASSERT_EQ(
                Run({"anim", "render", "sprites.drv>hero.anm", "--frame", n, "-o", "f" + n + ".png"}).status,
                0);
            // Each frame is rendered twice, from the imported drive and straight from the Aseprite
            // file. The first is checked against Expected and the second against the first, byte
            // for byte, so the import cannot lose anything that shows.
            ASSERT_EQ(Run({"anim", "render", "hero.aseprite", "--frame", n, "-o", "a" + n + ".png"}).status,
                      0);
            const PngPixels fromDrive = ReadPngPixels(Path(("f" + n + ".png").c_str()));
            ASSERT_EQ(fromDrive.width, kWidth);
            ASSERT_EQ(fromDrive.height, kHeight);
            EXPECT_EQ(Pixels(fromDrive), Expected(depth, frame));
            EXPECT_EQ(fromDrive.rgba, ReadPngPixels(Path(("a" + n + ".png").c_str())).rgba);
        }
    }
}

// The picture's columns in reverse order.
std::vector<uint8_t> Flipped(const std::vector<uint8_t>& rgba, int width, int height, int bytes)
{
    // The size of a pixel is a parameter because the callers hold 4-byte RGBA and 2-byte screen
    // pixels. Whole pixels change places and the bytes within each keep their order; in a row of
    // 6, column 0 takes column 5.
    std::vector<uint8_t> out(rgba.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&out[(static_cast<size_t>(y) * width + x) * bytes],
                        &rgba[(static_cast<size_t>(y) * width + width - 1 - x) * bytes],
                        static_cast<size_t>(bytes));
    return out;
}

// A trimmed character of two layers placed off-centre, turned round as a
// player turns it, equals its picture mirrored: through the tool's render and
// through the library's one-call loading and drawing.
TEST_F(AsepriteTool, ACharacterTurnedRoundEqualsItsPictureMirrored)
{
    Write("hero.aseprite", MakeSprite(32));
    ASSERT_EQ(Run({"anim", "import", "hero.aseprite", "sprites.drv>hero.anm"}).status, 0);
    PLAssetManager manager("", PL_RUNTIME_CLASS(PLSpriteImage));
    PLImageManager images;
    // Loaded by name without the .anm ending. The returned animation is owned here, and images is
    // declared before it, so the image manager is destroyed after the animation that was loaded
    // with it.
    std::unique_ptr<PLAnimation> hero(
        manager.LoadAnimation((Path("sprites.drv") + ">hero").c_str(), &images));
    ASSERT_NE(hero, nullptr) << manager.GetLastError();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string n = std::to_string(frame);
        ASSERT_EQ(Run({"anim", "render", "sprites.drv>hero.anm", "--frame", n, "-o", "right.png"}).status, 0);
        ASSERT_EQ(Run({"anim", "render", "sprites.drv>hero.anm", "--frame", n, "--mirror", "-o", "left.png"})
                      .status,
                  0);
        const PngPixels right = ReadPngPixels(Path("right.png")), left = ReadPngPixels(Path("left.png"));
        ASSERT_EQ(left.width, right.width);
        EXPECT_EQ(left.rgba, Flipped(right.rgba, right.width, right.height, 4));
        // Without this check, a --mirror that did nothing would still pass if the picture happened
        // to equal its own mirror image.
        EXPECT_NE(left.rgba, right.rgba) << "the character is not symmetric";

        // The library: drawn both ways on a 32-bit screen, with a margin.
        const int w = kWidth + 4, h = kHeight + 2;
        std::vector<uint8_t> drawn[2];
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            PLImage screen;
            screen.Create(PL_IMAGE_UNCOMPRESSED, w, h, 32, -1, nullptr);
            // Both screens start from the same even background. The translucent ghost mixes with
            // what is already there, so undefined or differing contents would spoil the
            // comparison.
            for (int y = 0; y < h; ++y)
                std::memset(screen.GetPixelAddress(0, y), 0x40, static_cast<size_t>(w) * 4);
            // The result is the number of layers drawn: 2, or 1 in frame 1, where the ghost has no
            // image.
            EXPECT_EQ(
                PLDrawFrame(*hero, frame, &screen, 2, 1, CRect(0, 0, w, h), mirrored ? PL_BLIT_FLIP_X : 0),
                hero->GetNumberOfLayers() - (frame == 1 ? 1 : 0));
            // Rows are fetched by address one at a time, so nothing is assumed about padding
            // between them or the order in which they lie in memory.
            for (int y = 0; y < h; ++y)
                drawn[mirrored].insert(drawn[mirrored].end(), screen.GetPixelAddress(0, y),
                                       screen.GetPixelAddress(0, y) + w * 4);
        }
        EXPECT_EQ(drawn[1], Flipped(drawn[0], w, h, 4));
    }
    // Both players centre the cell in a picture whose margins are equal (the
    // web player's checkerboard squares are wider than the cell), so turned
    // round, their whole picture is mirrored.
    const std::string cd =
        "cd '" + dir.Path().string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" ";
    // Each player takes part only when the build defines its macro; without either, this loop runs
    // no command. The commands start in the test's folder, so their file names are relative, and
    // the option added to ASAN_OPTIONS keeps the settings already there.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string n = std::to_string(frame);
#ifdef PALLAS_SDL_PLAYER
        // --hold with the frame number keeps the player on that frame, so the two runs, with and
        // without --mirror, show the same moment.
        const std::string sdl = cd + PALLAS_SDL_PLAYER + " sprites.drv --start hero --hold " + n;
        ASSERT_EQ(std::system((sdl + " --offscreen right.bmp").c_str()), 0);
        ASSERT_EQ(std::system((sdl + " --mirror --offscreen left.bmp").c_str()), 0);
        PLImage right, left;
        ASSERT_EQ(right.LoadBMP(Path("right.bmp").c_str()), 0);
        ASSERT_EQ(left.LoadBMP(Path("left.bmp").c_str()), 0);
        std::vector<uint8_t> rows[2];
        for (int y = 0; y < right.GetHeight(); ++y) {
            // The loaded bitmaps are read as two bytes per pixel, here and in Flipped, so that a
            // pixel is moved whole.
            rows[0].insert(rows[0].end(), right.GetPixelAddress(0, y),
                           right.GetPixelAddress(0, y) + right.GetWidth() * 2);
            rows[1].insert(rows[1].end(), left.GetPixelAddress(0, y),
                           left.GetPixelAddress(0, y) + left.GetWidth() * 2);
        }
        EXPECT_EQ(rows[1], Flipped(rows[0], right.GetWidth(), right.GetHeight(), 2)) << "sdl-player";
#endif
#ifdef PALLAS_WEB_PLAYER_FRAME
        // The two runs differ only in the output name and the last argument, 0 for the plain
        // picture and 4 for the mirrored one.
        const std::string web = cd + PALLAS_WEB_PLAYER_FRAME + " sprites.drv hero.anm " + n + " 1 ";
        ASSERT_EQ(std::system((web + "right.rgba 0 >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((web + "left.rgba 4 >/dev/null").c_str()), 0);
        const std::string r = ReadFileText(Path("right.rgba")), l = ReadFileText(Path("left.rgba"));
        // The output is bare pixels without a header: 6 * 5 * 4 = 120 bytes. Checking the size
        // first keeps Flipped, which trusts width and height, inside the buffer.
        ASSERT_EQ(r.size(), static_cast<size_t>(kWidth) * kHeight * 4);
        EXPECT_EQ(std::vector<uint8_t>(l.begin(), l.end()),
                  Flipped(std::vector<uint8_t>(r.begin(), r.end()), kWidth, kHeight, 4))
            << "web player";
#endif
    }
}

// Expected and Blend could share a wrong idea with the tool, so two pixels are pinned to numbers
// worked out by hand. No frame is named in the command; the values are those of frame 0.
TEST_F(AsepriteTool, HandWorkedBlendOfOpacities)
{
    Write("one.aseprite", MakeSprite(32));
    ASSERT_EQ(Run({"anim", "render", "one.aseprite", "-o", "one.png"}).status, 0);
    const std::vector<Rgba> pixels = Pixels(ReadPngPixels(Path("one.png")));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    // (4, 2): the ghost's green (alpha 128; opacity 200 x 160 -> 125; 128 x 125 -> 63) over opaque red.
    EXPECT_EQ(pixels[2 * kWidth + 4], (Rgba{161, 79, 52, 255}));
    // (5, 2): the ghost alone over nothing.
    EXPECT_EQ(pixels[2 * kWidth + 5], (Rgba{40, 200, 90, 63}));
}

TEST_F(AsepriteTool, PreviewFramesAndDelaysReadBackWithGiflib)
{
    Write("hero.aseprite", MakeSprite(32));
    const ToolResult preview =
        Run({"anim", "preview", "hero.aseprite", "-o", "hero.gif", "--scale", "3", "--background", "102030"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(Path("hero.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 3);
    EXPECT_EQ(gif->SWidth, kWidth * 3);
    EXPECT_EQ(gif->SHeight, kHeight * 3);
    // GIF counts delays in hundredths of a second, so 100, 50 and 150 ms become 10, 5 and 15.
    const int delays[] = {10, 5, 15};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[f]);
        // Every pixel is the frame over the background, enlarged three times.
        const SavedImage& image = gif->SavedImages[f];
        // In a GIF, a frame's own colour table takes precedence over the one shared by the whole
        // file.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        const std::vector<Rgba> expected = Expected(32, f);
        for (int y = 0; y < kHeight * 3; ++y)
            for (int x = 0; x < kWidth * 3; ++x) {
                // GIF has no partial transparency, so the preview's frames are already mixed with
                // the --background colour. Starting from that colour at full alpha, Blend always
                // ends at alpha 255 again.
                Rgba want{0x10, 0x20, 0x30, 255};
                // Dividing by the scale leads back to the source pixel: x = 7 belongs to column 2.
                // Every one of the nine copies is checked.
                Blend(want, expected[static_cast<size_t>(y / 3 * kWidth + x / 3)], 255);
                const GifColorType c = map->Colors[image.RasterBits[y * kWidth * 3 + x]];
                ASSERT_EQ((Rgba{c.Red, c.Green, c.Blue, 255}), want) << x << "," << y;
            }
    }
    DGifCloseFile(gif, &error);
}

namespace {

// How often a GIF says it plays: -1 without the loop extension (once), else
// the count of plays after the first (0 for ever).
int GifLoopCount(const GifFileType* gif)
{
    // giflib keeps the extension blocks that precede an image with that image, so the loop
    // extension of the file is found at the first one. The caller must have made sure that there
    // is an image.
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
        // The extension is a name block of 11 bytes followed by a data block of 3, whose last two
        // bytes are the count, low byte first. The loop stops one short of the end because it
        // reads the following block too.
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3)
            return next.Bytes[1] | next.Bytes[2] << 8;
    }
    return -1;
}

// A 32 x 32 frame of 1024 colours (red and green by column and row, blue
// from both) and a frame of four, as tag "once", played once.
Bytes MakeManyColours()
{
    // Column and row steps of 8 keep each channel within 248, and every (x, y) gives a different
    // red and green pair, hence 1024 colours. That is four times what a GIF table can hold, so the
    // first frame forces a fitted palette.
    Bytes many;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int v : {x * 8, y * 8, (x + y) * 4, 255})
                many.push_back(static_cast<uint8_t>(v));
    // The second frame holds only a 2 x 2 cel of one colour, so its own table fits it exactly.
    // That is why the tool must report 1 of 2 frames and not both.
    return File(32, 32, 32,
                {{100, {Layer("a"), Tags({{0, 1, 0, 1, "once"}}), Cel(0, 0, 0, 255, 32, 32, many, true)}},
                 {100, {Cel(0, 0, 0, 255, 2, 2, Bytes(16, 200), false)}}});
}

}  // namespace

TEST_F(AsepriteTool, GifPreviewsFitTheirPaletteToEachFrameAndPlayAsOftenAsTheAnimationSays)
{
    Write("many.aseprite", MakeManyColours());
    // With no output named, the import writes many.anm and, for the tag, many_once.anm; the cases
    // below need both.
    ASSERT_EQ(Run({"anim", "import", "many.aseprite"}).status, 0);
    const struct {
        std::vector<std::string> input;
        // The untagged animation repeats for ever, which the GIF says with 0. The tag plays once,
        // which it says by leaving the extension out. The last case asks for the same tag straight
        // from the Aseprite file and must agree with the imported one.
        int loopCount;  // as the GIF says it
    } cases[] = {{{"many.anm"}, 0}, {{"many_once.anm"}, -1}, {{"many.aseprite", "--tag", "once"}, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input[0]);
        // Each case writes over the same many.gif. The input comes last in the command because a
        // case may bring an option of its own.
        std::vector<std::string> args = {"anim", "preview", "-o", "many.gif", "--background", "000000"};
        args.insert(args.end(), c.input.begin(), c.input.end());
        const ToolResult preview = Run(args);
        ASSERT_EQ(preview.status, 0) << preview.err;
        int error = 0;
        GifFileType* gif = DGifOpenFileName(Path("many.gif").c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        ASSERT_EQ(gif->ImageCount, 2);
        EXPECT_EQ(GifLoopCount(gif), c.loopCount);
        // The worst channel error over the first frame is the one the tool states.
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        ASSERT_NE(map, nullptr);
        // Measured here from the formula that made the picture, which works because all its pixels
        // are opaque and the background does not show. The tool's message must then state exactly
        // this number.
        int worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const GifColorType got = map->Colors[image.RasterBits[y * 32 + x]];
                const int want[] = {x * 8, y * 8, (x + y) * 4};
                worst = std::max({worst, std::abs(got.Red - want[0]), std::abs(got.Green - want[1]),
                                  std::abs(got.Blue - want[2])});
            }
        // Fitted to this smooth frame, the table does far better than the
        // even 6 x 7 x 6 cube, which misses some of its colours by 24.
        EXPECT_LE(worst, 8);
        EXPECT_NE(preview.err.find("1 of 2 frames have more than 256 colours: palettes fitted to them, worst "
                                   "channel error " + std::to_string(worst) + " (at most 25)"),
                  std::string::npos)
            << preview.err;
        DGifCloseFile(gif, &error);
    }
}

TEST_F(AsepriteTool, WebpPreviewsReadBackEqualToTheFramesWithTheirAlphaAndLoopCount)
{
    Write("hero.aseprite", MakeSprite(32));
    // This import also writes hero_hit_me.anm, the input of the second case.
    ASSERT_EQ(Run({"anim", "import", "hero.aseprite"}).status, 0);
    const struct {
        const char* input;
        std::vector<int> frames;  // the editor's frames shown
        // WebP stores the number of plays itself, with 0 for endless, so the tag's 3 is expected
        // unchanged. The GIF count differs: it leaves out the first play.
        int loops;
    } cases[] = {{"hero.aseprite", {0, 1, 2}, 0}, {"hero_hit_me.anm", {2, 1}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolResult preview = Run({"anim", "preview", c.input, "-o", "hero.webp", "--scale", "2"});
        ASSERT_EQ(preview.status, 0) << preview.err;
        const std::string file = ReadFileText(Path("hero.webp"));
        // This only points into the string and copies nothing, so file has to stay alive and
        // unchanged until the decoder is deleted.
        WebPData data{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
        WebPAnimDecoderOptions options;
        ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
        // The colour mode must be set before the decoder is made. MODE_RGBA gives straight alpha,
        // as Expected does; a premultiplied mode would darken the translucent pixels.
        options.color_mode = MODE_RGBA;
        WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
        ASSERT_NE(decoder, nullptr);
        WebPAnimInfo info;
        ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
        EXPECT_EQ(info.canvas_width, uint32_t{kWidth * 2});
        EXPECT_EQ(static_cast<int>(info.loop_count), c.loops);
        ASSERT_EQ(info.frame_count, c.frames.size());
        for (int frame : c.frames) {
            SCOPED_TRACE(frame);
            uint8_t* pixels = nullptr;
            int timestamp = 0;
            // The decoder hands out the whole canvas with the frame already composed, so no
            // offsets are needed. The buffer belongs to the decoder and is overwritten by the next
            // call, so it is neither kept nor freed here.
            ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &timestamp));
            const std::vector<Rgba> expected = Expected(32, frame);
            for (int y = 0; y < kHeight * 2; ++y)
                for (int x = 0; x < kWidth * 2; ++x) {
                    const uint8_t* p = pixels + (y * kWidth * 2 + x) * 4;
                    Rgba want = expected[static_cast<size_t>(y / 2 * kWidth + x / 2)];
                    // A fully transparent pixel is compared as four zeros, whatever colour lies
                    // beneath it.
                    if (want[3] == 0)
                        want = {0, 0, 0, 0};
                    ASSERT_EQ((Rgba{p[0], p[1], p[2], p[3]}), want) << x << "," << y;
                }
        }
        // Deleted inside the loop, while the string it reads from still exists.
        WebPAnimDecoderDelete(decoder);
    }
}

TEST_F(AsepriteTool, HostileFilesAreRefusedByNameAndWriteNothing)
{
    const Bytes good = MakeSprite(32);
    // The first half of a valid file, so the header is intact but announces more than follows.
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes chunkPastEnd = File(4, 4, 32, {{100, {Layer("a")}}});
    // The file header takes 128 bytes and the frame header 16, so the first chunk starts at 144
    // with its size, low byte first. 0xFF and 0x7F make it claim 32767 bytes, far more than the
    // frame holds.
    chunkPastEnd[128 + 16] = 0xFF;  // the layer chunk's size
    chunkPastEnd[128 + 17] = 0x7F;
    // 16 MiB of zeros packed into some 16 KiB, for a cel of 1 KiB.
    Bytes bombFile =
        File(16, 16, 32, {{100, {Layer("a"), Cel(0, 0, 0, 255, 16, 16, Bytes(16 << 20, 0), true)}}});
    Bytes claim =
        File(4096, 4096, 32, {{100, {Layer("a"), Cel(0, 0, 0, 255, 4096, 4096, Bytes(64, 0), true)}}});
    // The palette has two colours, so only indexes 0 and 1 exist; the second pixel asks for 7.
    Bytes pastPalette = File(
        2, 1, 8, {{100, {Palette({0, 0xFFFFFFFF}), Layer("a"), Cel(0, 0, 0, 255, 2, 1, {1, 7}, false)}}});
    // A file of one frame whose frame count, at bytes 6 and 7 of the header, is raised to 65535.
    // The claim has to be refused because the file is too short for so many frames.
    Bytes manyFrames = File(4, 4, 32, {{100, {Layer("a")}}});
    manyFrames[6] = 0xFF;
    manyFrames[7] = 0xFF;
    // Two tiles of 2 x 2 pixels at four bytes each, 32 bytes, as the tilesets below declare.
    const Bytes tile(2 * 2 * 2 * 4, 255);
    Bytes tilePastSet = File(4, 4, 32, {{100, {Tileset(0, 2, 2, 2, tile), Layer("map", kVisible, 2),
                                                TilemapCel(0, 0, 0, 1, 1, {5})}}});
    // The tilemap refers to tileset 0 but no Tileset chunk is written, unlike the case above,
    // where the set exists and is too small.
    Bytes noTileset = File(4, 4, 32, {{100, {Layer("map", kVisible, 2), TilemapCel(0, 0, 0, 1, 1, {1})}}});
    Bytes externalSet = File(4, 4, 32, {{100, {Tileset(0, 2, 2, 2, tile, 1 | 4), Layer("map", kVisible, 2)}}});
    Bytes multiply = File(
        4, 4, 32, {{100, {Layer("a", kVisible, 0, 0, 1), Cel(0, 0, 0, 255, 1, 1, {1, 2, 3, 255}, false)}}});
    // 65535 frames of 16 bytes and 64 tags over all of them: 4.3 million records from 1 MiB.
    std::vector<Frame> longFrames(65535, Frame{10, {}});
    // The tags alone need 64 * 65535 = 4194240 records, just under the limit of 4194304. The 65535
    // of the main animation take the sum to 4259775, so the limit has to be applied to the total
    // and not to each tag.
    longFrames[0].chunks = {Layer("a"), Tags(std::vector<Tag>(64, Tag{0, 65534, 0, 0, "t"}))};
    const Bytes manyRecords = File(4, 4, 32, longFrames);
    // A ping-pong tag over 300 frames played 255 times: 76,246 frames, past what an animation holds.
    std::vector<Frame> pingPongFrames(300, Frame{10, {}});
    // The first pass plays 300 frames and each of the 254 that follow adds 299, because the
    // turning frame is not repeated: 300 + 254 * 299 = 76246.
    pingPongFrames[0].chunks = {Layer("a"), Tags({{0, 299, 2, 255, "swing"}})};
    const Bytes longPingPong = File(4, 4, 32, pingPongFrames);
    const struct {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"tags past the record limit", manyRecords, "frame records; at most 4194304"},
        {"a tag longer than an animation", longPingPong,
         "tag 'swing' plays 76246 frames; an animation holds at most 65535"},
        {"cut", cut, "cut short"},
        {"chunk past the end", chunkPastEnd, "past the frame's end"},
        {"zlib bomb", bombFile, "expand past the 1024 bytes needed"},
        {"tile past its tileset", tilePastSet, "uses tile 5 of a tileset of 2"},
        {"tilemap without its tileset", noTileset, "uses tileset 0, which the file does not hold"},
        {"tileset in another file", externalSet, "keeps its tiles in another file"},
        {"cel claiming more than its data", claim, "cannot be in"},
        {"palette index past the palette", pastPalette, "index 7, past the palette of 2"},
        {"65535 frames with nothing behind", manyFrames, "claims 65535 frames"},
        {"multiply layer", multiply, "blend mode Multiply"},
        {"not an Aseprite file", Bytes(200, 'x'), "not an Aseprite file"},
    };
    // Every refusal must end with status 1, give its own reason, and leave behind neither the
    // animation nor a first image. A check made only after writing had begun would show up here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("bad.aseprite", c.bytes);
        const ToolResult result = Run({"anim", "import", "bad.aseprite", "bad.anm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(Path("bad.anm")));
        EXPECT_FALSE(fs::exists(Path("bad_000.pli")));
    }
}

// A tag plays the frames the editor plays, in its order, and ends where the
// editor ends: ping-pong counts each direction as one repeat, so a count
// that is not a whole number of cycles ends on either side.
TEST_F(AsepriteTool, TagsHoldTheFramesTheEditorPlaysAndEndWhereItEnds)
{
    // Direction is 0 forward, 1 reverse, 2 ping-pong and 3 ping-pong starting backwards. Plain
    // directions keep one pass and store the repeat as the loop count. A counted ping-pong is
    // written out in full and played once: "pp_twice" is 0 1 2 3 and then 2 1 0. An endless one
    // stores a single cycle without its first frame at the end, so the jump back does not show
    // frame 0 twice.
    const struct {
        int from, to, direction, repeat;
        const char* name;
        std::vector<int> order;
        unsigned loops;
    } cases[] = {
        {0, 3, 0, 2, "forward", {0, 1, 2, 3}, 2},
        {0, 3, 1, 0, "reverse", {3, 2, 1, 0}, 0},
        {0, 3, 2, 0, "pp_forever", {0, 1, 2, 3, 2, 1}, 0},
        {0, 3, 2, 1, "pp_once", {0, 1, 2, 3}, 1},
        {0, 3, 2, 2, "pp_twice", {0, 1, 2, 3, 2, 1, 0}, 1},
        {0, 3, 2, 3, "pp_thrice", {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}, 1},
        {1, 3, 3, 2, "ppr_twice", {3, 2, 1, 2, 3}, 1},
        {0, 1, 3, 4, "ppr_two_frames", {1, 0, 1, 0, 1}, 1},
        {2, 2, 2, 3, "pp_one_frame", {2}, 0},  // a loaded animation of one frame has no loops
    };
    // All tags go into one file, so a single import has to write every animation checked below.
    std::vector<Tag> tags;
    for (const auto& c : cases)
        tags.push_back(Tag{c.from, c.to, c.direction, c.repeat, c.name});
    std::vector<Frame> frames;
    for (int f = 0; f < 4; ++f) {
        Frame frame{100, {}};
        if (f == 0) {
            frame.chunks.push_back(Layer("a"));
            frame.chunks.push_back(Tags(tags));
        }
        // The red value, 0, 60, 120 or 180, makes the four pictures different from one another.
        frame.chunks.push_back(Cel(0, 0, 0, 255, 1, 1, {static_cast<uint8_t>(60 * f), 0, 0, 255}, false));
        frames.push_back(frame);
    }
    Write("tags.aseprite", File(1, 1, 32, frames));
    // With no output named, the tags' files take the source's name: tags_forward.anm and so on.
    const ToolResult import = Run({"anim", "import", "tags.aseprite"});
    ASSERT_EQ(import.status, 0) << import.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLAnimation tag;
        CFile file;
        ASSERT_TRUE(file.Open(Path((std::string("tags_") + c.name + ".anm").c_str()).c_str(), CFile::modeRead));
        ASSERT_TRUE(tag.Load(&file));
        std::vector<int> order;
        // Byte 12 of each record gives the number of the editor's frame, so the list is the order
        // in which the tag really plays.
        for (int i = 0; i < tag.GetNumberOfFrames(); ++i)
            order.push_back(reinterpret_cast<const unsigned char*>(tag.FrameGet(0, i))[12]);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(tag.GetLoopFlags(), c.loops);
    }
}

namespace {

// Groups composed on their own (header flag 2): a group at opacity 128 over
// a red layer, holding two overlapping layers.
Bytes MakeComposedGroups()
{
    // The canvas is three pixels wide and each pixel tests something else: x 0 has only "low" over
    // the floor, x 1 has "high" overlapping a translucent "low", and x 2 has no cel at all.
    Frame f{80, {}};
    f.chunks.push_back(Layer("floor"));
    f.chunks.push_back(Layer("group", kVisible, 1, 0, 0, 128));
    f.chunks.push_back(Layer("low", kVisible, 0, 1));
    f.chunks.push_back(Layer("high", kVisible, 0, 1, 0, 200));
    f.chunks.push_back(Tags({{0, 0, 2, 0, "still"}}));  // ping-pong over one frame
    f.chunks.push_back(Cel(0, 0, 0, 255, 2, 1, {255, 0, 0, 255, 255, 0, 0, 255}, true));
    f.chunks.push_back(Cel(2, 0, 0, 255, 2, 1, {0, 0, 255, 255, 0, 0, 255, 100}, false));
    f.chunks.push_back(Cel(3, 1, 0, 255, 1, 1, {0, 255, 0, 180}, false));
    // The last argument carries the header flags. Without the 2 among them, the group's opacity
    // would not apply to the composed picture as a whole, which is what this file is for.
    return File(3, 1, 32, {f}, 0, 1 | 2);
}

}  // namespace

TEST_F(AsepriteTool, GroupsComposedOnTheirOwnBecomeOneLayerDrawnWithTheGroupsOpacity)
{
    Write("groups.aseprite", MakeComposedGroups());
    const ToolResult import = Run({"anim", "import", "groups.aseprite"});
    ASSERT_EQ(import.status, 0) << import.err;
    PLAnimation groups;
    {
        CFile file;
        ASSERT_TRUE(file.Open(Path("groups.anm").c_str(), CFile::modeRead));
        ASSERT_TRUE(groups.Load(&file));
    }
    // The floor and the composed group. "low" and "high" have been merged into the group's picture
    // and are no layers of their own; the id is the group's index in the file.
    EXPECT_EQ(groups.GetNumberOfLayers(), 2);
    EXPECT_EQ(groups.LayerGet(1)->id, 1u);  // the group
    PLAnimation still;
    {
        CFile file;
        ASSERT_TRUE(file.Open(Path("groups_still.anm").c_str(), CFile::modeRead));
        ASSERT_TRUE(still.Load(&file));
    }
    // Over a single frame there is nothing to play back, so the ping-pong tag holds one record.
    EXPECT_EQ(still.GetNumberOfFrames(), 1);
    ASSERT_EQ(Run({"anim", "render", "groups.anm", "-o", "g.png"}).status, 0);
    // The editor composes the group first (blue, then green at 180 x 200 over
    // it), then draws the result at 128 over the red floor.
    std::vector<Rgba> want(3, Rgba{0, 0, 0, 0});
    want[0] = want[1] = {255, 0, 0, 255};
    // The group is composed on an empty canvas, not on the floor, so the red does not enter the
    // mix before the group's own opacity is applied.
    std::vector<Rgba> group(3, Rgba{0, 0, 0, 0});
    Blend(group[0], {0, 0, 255, 255}, 255);
    Blend(group[1], {0, 0, 255, 100}, 255);
    // 180 x 200 gives an alpha of 141 for the green. It is mixed with the blue beneath it inside
    // the group.
    Blend(group[1], {0, 255, 0, 180}, 200);
    // At x 0, opaque blue at 128 over red gives 255 - 128 = 127 red and 128 blue. At x 2 the
    // group's pixel is all zeros, so Blend leaves the canvas empty.
    for (int x = 0; x < 3; ++x)
        Blend(want[static_cast<size_t>(x)], group[static_cast<size_t>(x)], 128);
    EXPECT_EQ(Pixels(ReadPngPixels(Path("g.png"))), want);
}

TEST_F(AsepriteTool, SaysWhatItSkips)
{
    // The reference layer takes index 0, so the visible cel below belongs to layer 1.
    Bytes reference = Layer("trace", kVisible | 64);
    Write("skips.aseprite",
          File(4, 4, 32,
               {{100,
                 {reference, Layer("a"), UserData("x"), UserData("y"),
                  Cel(1, 0, 0, 255, 1, 1, {9, 9, 9, 255}, false)}}}));
    const ToolResult import = Run({"anim", "import", "skips.aseprite"});
    ASSERT_EQ(import.status, 0) << import.err;
    // The number in brackets counts the chunks of that kind: two UserData chunks make one note
    // with (2), not two notes.
    for (const char* note : {"reference layer 'trace' (1) skipped", "user data (2) skipped"})
        EXPECT_NE(import.err.find(note), std::string::npos) << note << "\n" << import.err;
    // The reference layer must not be counted; the wording "1 layers" is what the tool prints.
    EXPECT_NE(import.out.find("1 layers, 1 frames"), std::string::npos) << import.out;
}

namespace {

// What editors leave in real files: a tilemap layer drawn from its tileset
// (tiles flipped every way), above it a 10 x 8 cel on a 6 x 4 canvas, placed
// at (-2, -1) as after the canvas was cut smaller; a hidden layer and a
// hidden group's layer whose cels lie about their data (they must not even
// be read), a reference layer holding a large opaque picture, and a
// nine-slice with a pivot.
const int kTileA = 0, kTileB = 1, kTileC = 2, kTileD = 3;
// The order matters twice: MakeEditorFile picks colours with kTileA to kTileD, and the test turns
// the letters a to d into the same indexes.
const Rgba kTileColours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
// None of the tiles has this colour, so a pixel of the big cel cannot be mistaken for one of
// theirs.
const Rgba kBigColour = {100, 50, 25, 255};

Bytes MakeEditorFile()
{
    // Tile 0 empty, tile 1 is a b / c d.
    Bytes tiles(2 * 2 * 4, 0);
    // The 16 zero bytes above are tile 0. These 16 follow as tile 1, making up the two tiles that
    // the Tileset chunk declares. Four different corners let each flip give a different picture.
    for (int colour : {kTileA, kTileB, kTileC, kTileD})
        for (int v : kTileColours[colour])
            tiles.push_back(static_cast<uint8_t>(v));
    // Every third diagonal is opaque and the rest is transparent, so the tiles below show through
    // and a shift of the cel by one pixel changes the result.
    Bytes big;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 10; ++col)
            for (int v : (row + col) % 3 == 0 ? kBigColour : Rgba{0, 0, 0, 0})
                big.push_back(static_cast<uint8_t>(v));
    const Bytes lying = Cel(0, 0, 0, 255, 100, 100, Bytes(40, 7), false);  // 40 of 40000 bytes
    Bytes lyingHidden = lying, lyingInner = lying;
    // Byte 6 comes right after the chunk's four-byte size and two-byte type. Counting the group
    // too, the layers are tiles 0, big 1, hidden 2, trace 3, shut 4 and inner 5, so the numbers
    // here must follow the list below.
    lyingHidden[6] = 2;  // the layer index of each
    lyingInner[6] = 5;
    Frame f{100, {}};
    // The tilemap is 3 x 2 cells of 2 x 2 pixels and so fills the 6 x 4 canvas exactly. Its fifth
    // cell is tile 0, the empty one.
    f.chunks = {Tileset(0, 2, 2, 2, tiles),
                Layer("tiles", kVisible, 2),
                Layer("big"),
                Layer("hidden", kEditable),
                Layer("trace", kVisible | kReference),
                Layer("shut", kEditable, 1),
                Layer("inner", kVisible, 0, 1),
                TilemapCel(0, 0, 0, 3, 2, {1, 1 | kFlipX, 1 | kFlipD, 1 | kFlipY, 0, 1 | kFlipX | kFlipY}),
                Cel(1, -2, -1, 255, 10, 8, big, true),
                lyingHidden,
                Cel(3, -100, -100, 255, 300, 300, Bytes(300 * 300 * 4, 255), true),
                lyingInner,
                Slice("button", 1 | 2, {{0, 1, 1, 4, 3, 1, 1, 2, 1, 2, 3}})};
    return File(6, 4, 32, {f});
}

}  // namespace

TEST_F(AsepriteTool, EditorFilesWithTilemapsCutCelsAndHiddenLayersDrawAsTheEditorShowsThem)
{
    Write("level.aseprite", MakeEditorFile());
    // Writing into a subfolder shows that the slices file goes beside the named output and not
    // beside the source.
    fs::create_directory(Path("out"));
    const ToolResult import = Run({"anim", "import", "level.aseprite", "out/level.anm"});
    ASSERT_EQ(import.status, 0) << import.err;
    // Only "tiles" and "big" count. If the cels of the hidden layers had been read, their false
    // sizes would have made the import fail.
    EXPECT_NE(import.out.find("2 layers, 1 frames"), std::string::npos) << import.out;
    ASSERT_EQ(Run({"anim", "render", "out/level.anm", "-o", "level.png"}).status, 0);
    // The tiles, each 2 x 2, as letters a-d: none, x flip, diagonal / y flip, empty, x and y flips.
    const char* const kTileRows[] = {"abbaac", "cddcbd", "cd..dc", "ab..ba"};
    std::vector<Rgba> want;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char c = kTileRows[y][x];
            // The letter gives the index directly: 'a' is colour 0 and 'd' colour 3.
            Rgba pixel = c == '.' ? Rgba{0, 0, 0, 0} : kTileColours[c - 'a'];
            // The big cel lies above the tiles, so its opaque pixels win. Canvas pixel (0, 0)
            // shows its pixel (2, 1), whose sum is 3, so it is covered. The 10 x 8 cel reaches
            // past the canvas on every side, so no bounds check is needed.
            if ((x + 2 + y + 1) % 3 == 0)  // the big cel's pixel (x + 2, y + 1)
                pixel = kBigColour;
            want.push_back(pixel);
        }
    EXPECT_EQ(Pixels(ReadPngPixels(Path("level.png"))), want);
    // The whole text is compared, so key order, spacing and line breaks are fixed too. The eleven
    // numbers of the Slice key appear in order: frame, rectangle, centre, pivot. The name is that
    // of the output file without its ending.
    EXPECT_EQ(ReadFileText(Path("out/level_slices.json")),
              "{\"name\": \"level\", \"width\": 6, \"height\": 4, \"slices\": [\n"
              "  {\"name\": \"button\", \"keys\": [{\"frame\": 0, \"x\": 1, \"y\": 1, \"w\": 4, \"h\": 3, "
              "\"center\": {\"x\": 1, \"y\": 1, \"w\": 2, \"h\": 1}, \"pivot\": {\"x\": 2, \"y\": 3}}]}\n]}\n");
}

TEST_F(AsepriteTool, AFileWithNothingToImportIsRefused)
{
    // The pixel is opaque, so where it is used the file is refused for its layer or its position
    // and not because the cel is empty. At x = 4 the cel lies just past the last column, 3, of the
    // canvas.
    const Bytes pixel = {1, 2, 3, 255};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"no layers", File(4, 4, 32, {{100, {}}})},
        {"only a hidden layer", File(4, 4, 32, {{100, {Layer("a", kEditable), Cel(0, 0, 0, 255, 1, 1, pixel, false)}}})},
        {"only a reference layer",
         File(4, 4, 32, {{100, {Layer("a", kVisible | kReference), Cel(0, 0, 0, 255, 1, 1, pixel, false)}}})},
        {"a cel beside the canvas", File(4, 4, 32, {{100, {Layer("a"), Cel(0, 4, 0, 255, 1, 1, pixel, false)}}})},
        {"an empty tilemap", File(4, 4, 32, {{100, {Tileset(0, 1, 2, 2, Bytes(16, 0)), Layer("map", kVisible, 2),
                                                    TilemapCel(0, 0, 0, 2, 2, {0, 0, 0, 0})}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("empty.aseprite", c.bytes);
        const ToolResult result = Run({"anim", "import", "empty.aseprite", "empty.anm"});
        // Nothing to import counts as a failure, so no animation without layers or pictures is
        // ever written.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("nothing to import"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(Path("empty.anm")));
    }
}

// Writes the fuzz target's seeds (fuzz/corpus/aseprite/) with the writer:
//   PALLAS_SEEDS=fuzz/corpus/aseprite test_tools --gtest_also_run_disabled_tests --gtest_filter='*Seeds'
TEST(AsepriteSeeds, DISABLED_WriteSeeds)
{
    // Disabled so that an ordinary test run writes no files. The folder must be given, and the
    // assertion stops the test before a null pointer could be made into a string.
    const char* folder = std::getenv("PALLAS_SEEDS");
    ASSERT_NE(folder, nullptr);
    // One seed for each colour depth, and others for composed groups, tilemaps and the mixed
    // editor file, so that the fuzzer starts from valid input for the different paths of the
    // reader.
    const std::pair<const char*, Bytes> seeds[] = {
        {"rgba.aseprite", MakeSprite(32)},
        {"grey.aseprite", MakeSprite(16)},
        {"indexed.aseprite", MakeSprite(8)},
        {"composed-groups.aseprite", MakeComposedGroups()},
        {"tilemap-layer.aseprite", File(4, 4, 32, {{100, {Layer("map", kVisible, 2), Layer("a")}}})},
        {"editor-file.aseprite", MakeEditorFile()},
    };
    for (const auto& seed : seeds)
        WriteFileText(std::string(folder) + "/" + seed.first,
                      std::string(seed.second.begin(), seed.second.end()));
}

TEST_F(AsepriteTool, ReadsSpriteSheetsWithTheirJsonDataInBothForms)
{
    // A 5 x 3 sheet: frame 0 is the 2 x 2 block at (0, 0), frame 1 the 3 x 3 block at (2, 0).
    std::vector<unsigned char> sheet(5 * 3 * 4, 0);
    // Sets one RGBA pixel of the sheet; the 5 is the sheet's width and has to match image.width
    // below.
    auto put = [&](int x, int y, Rgba c) {
        for (int i = 0; i < 4; ++i)
            sheet[static_cast<size_t>((y * 5 + x) * 4 + i)] =
                static_cast<unsigned char>(c[static_cast<size_t>(i)]);
    };
    put(0, 0, {255, 0, 0, 255});
    put(1, 1, {0, 0, 255, 90});
    // The diagonal runs from (2, 0) to (4, 2), which is the diagonal of frame 1's own 3 x 3 block.
    for (int y = 0; y < 3; ++y)
        put(2 + y, y, {0, 255, 0, 255});
    png_image image;
    // libpng's simplified interface expects the structure to be zeroed and its version set before
    // use. The row stride of 0 in the call means rows packed without gaps, which is how sheet is
    // laid out.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 5;
    image.height = 3;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, Path("walk.png").c_str(), 0, sheet.data(), 0, nullptr));

    // A trimmed frame: 2 x 2 pixels in the sheet that belong at (1, 1) of a 4 x 3 picture.
    const std::string frame0 =
        R"("frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "rotated": false, "trimmed": true,
        "spriteSourceSize": {"x": 1, "y": 1, "w": 2, "h": 2}, "sourceSize": {"w": 4, "h": 3}, "duration": 60)";
    const std::string frame1 =
        R"("frame": {"x": 2, "y": 0, "w": 3, "h": 3}, "rotated": false, "trimmed": false,
        "spriteSourceSize": {"x": 0, "y": 0, "w": 3, "h": 3}, "sourceSize": {"w": 4, "h": 3}, "duration": 140)";
    // The repeat is given as a string, "4", and has to be read as a number. The sheet is named
    // without a folder, since it lies beside the JSON file.
    const std::string meta = R"("meta": {"app": "test", "image": "walk.png", "size": {"w": 5, "h": 3},
        "frameTags": [{"name": "blink", "from": 0, "to": 1, "direction": "pingpong_reverse", "repeat": "4"}]})";
    // The same two frames as a list, each with its name inside, and as an object whose member
    // names are the frame names. Both must give the same animation, so one set of checks serves
    // both.
    const std::pair<const char*, std::string> forms[] = {
        {"array", "{\"frames\": [{\"filename\": \"walk 0.aseprite\", " + frame0 +
                      "}, {\"filename\": \"walk 1\", " + frame1 + "}], " + meta + "}"},
        {"hash", "{\"frames\": {\"walk 0.aseprite\": {" + frame0 + "}, \"walk 1.aseprite\": {" + frame1 +
                     "}}, " + meta + "}"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.first);
        WriteFileText(Path("walk.json"), form.second);
        const ToolResult import = Run({"anim", "import", "walk.json"});
        ASSERT_EQ(import.status, 0) << import.err;
        PLAnimation walk, blink;
        {
            CFile file, tag;
            ASSERT_TRUE(file.Open(Path("walk.anm").c_str(), CFile::modeRead));
            ASSERT_TRUE(walk.Load(&file));
            ASSERT_TRUE(tag.Open(Path("walk_blink.anm").c_str(), CFile::modeRead));
            ASSERT_TRUE(blink.Load(&tag));
        }
        ASSERT_EQ(walk.GetNumberOfFrames(), 2);
        EXPECT_EQ(Duration(walk, 0), 60);
        EXPECT_EQ(Duration(walk, 1), 140);
        EXPECT_EQ(blink.GetNumberOfFrames(), 5);  // ping-pong reverse over two frames, four passes: 1 0 1 0 1
        // The order 1 0 1 0 1 starts and ends on frame 1, which lasts 140 ms.
        EXPECT_EQ(Duration(blink, 0), 140);
        EXPECT_EQ(Duration(blink, 4), 140);
        // The four passes are already written out as records, so the animation itself plays once.
        EXPECT_EQ(blink.GetLoopFlags(), 1u);

        ASSERT_EQ(Run({"anim", "render", "walk.anm", "--frame", "0", "-o", "0.png"}).status, 0);
        // One frame is rendered from the imported file and the other straight from the JSON, so
        // both ways of reading are covered.
        ASSERT_EQ(Run({"anim", "render", "walk.json", "--frame", "1", "-o", "1.png"}).status, 0);
        // Twelve pixels, because the picture has the 4 x 3 source size and not the size of the
        // sheet or of a block.
        std::vector<Rgba> want0(12, Rgba{0, 0, 0, 0}), want1(12, Rgba{0, 0, 0, 0});
        // The block's offset (1, 1) moves its pixel (0, 0) to (1, 1) and its pixel (1, 1) to (2,
        // 2). Frame 1 has no offset and keeps its diagonal at x = y.
        want0[1 * 4 + 1] = {255, 0, 0, 255};
        want0[2 * 4 + 2] = {0, 0, 255, 90};
        for (int y = 0; y < 3; ++y)
            want1[static_cast<size_t>(y * 4 + y)] = {0, 255, 0, 255};
        EXPECT_EQ(Pixels(ReadPngPixels(Path("0.png"))), want0);
        EXPECT_EQ(Pixels(ReadPngPixels(Path("1.png"))), want1);
    }
    // The rectangle starts inside the sheet but reaches column 4 + 3 = 7 of only 5, so checking
    // its corner alone would not be enough.
    WriteFileText(Path("walk.json"),
                  "{\"frames\": [{\"frame\": {\"x\": 4, \"y\": 0, \"w\": 3, \"h\": 3}, "
                  "\"sourceSize\": {\"w\": 4, \"h\": 3}}], \"meta\": {\"image\": \"walk.png\"}}");
    const ToolResult outside = Run({"anim", "import", "walk.json", "bad.anm"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("frame 0: its rectangle lies outside the 5 x 3 sheet"), std::string::npos)
        << outside.err;
    WriteFileText(Path("walk.json"), "{\"frames\": [{\"frame\": ");
    EXPECT_NE(Run({"anim", "import", "walk.json", "bad.anm"}).err.find("JSON: "), std::string::npos);
    // Checked once after both refusals, since both name the same output.
    EXPECT_FALSE(fs::exists(Path("bad.anm")));
}

TEST_F(AsepriteTool, SpriteSheetDataKeepsRepeatedFrameNamesAndRefusesBrokenJson)
{
    std::vector<unsigned char> sheet(2 * 1 * 4, 255);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, Path("dots.png").c_str(), 0, sheet.data(), 0, nullptr));
    // Describes a frame of one pixel. The sheet is white throughout, so the duration is what tells
    // the frames apart in the checks.
    const auto frameAt = [](int x, int duration) {
        return "{\"frame\": {\"x\": " + std::to_string(x) + ", \"y\": 0, \"w\": 1, \"h\": 1}, " +
               "\"sourceSize\": {\"w\": 1, \"h\": 1}, \"duration\": " + std::to_string(duration) + "}";
    };
    // Begins with the comma after "frames" and ends with the brace that closes the whole document.
    // A text that adds this to its frames is complete, and anything after it is surplus.
    const std::string meta = R"(, "meta": {"image": "dots.png"}})";

    // An export whose frame names repeat (a name pattern without the frame
    // number) lists every frame under the same member name.
    WriteFileText(Path("dots.json"),
                  "{\"frames\": {\"dot\": " + frameAt(0, 30) + ", \"dot\": " + frameAt(1, 70) + "}" + meta);
    const ToolResult twice = Run({"anim", "import", "dots.json"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    PLAnimation dots;
    {
        CFile file;
        ASSERT_TRUE(file.Open(Path("dots.anm").c_str(), CFile::modeRead));
        ASSERT_TRUE(dots.Load(&file));
    }
    // A parser that keeps one value for each member name would leave a single frame here. Both
    // have to survive, in the order of the file.
    ASSERT_EQ(dots.GetNumberOfFrames(), 2);
    EXPECT_EQ(Duration(dots, 0), 30);
    EXPECT_EQ(Duration(dots, 1), 70);

    // The second text is a complete document followed by " {}", so it must be refused although its
    // first part is valid. In the last, the frames array and the 64 brackets within it make the 65
    // levels.
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } broken[] = {
        {"cut short", "{\"frames\": [" + frameAt(0, 30), "JSON: "},
        {"text after the value", "{\"frames\": [" + frameAt(0, 30) + "]" + meta + " {}", " at byte "},
        {"a bad literal", "{\"frames\": [" + frameAt(0, 30) + "], \"meta\": nul}", "JSON: "},
        {"65 levels inside the frames", "{\"frames\": [" + std::string(64, '[') + std::string(64, ']') + "]}",
         "JSON: nesting too deep"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        WriteFileText(Path("bad.json"), c.text);
        const ToolResult refused = Run({"anim", "import", "bad.json", "bad.anm"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // The JSON library starts its messages with this word. The user should see the tool's own
        // message, not the library's exception text.
        EXPECT_EQ(refused.err.find("json.exception"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(Path("bad.anm")));
    }
}
