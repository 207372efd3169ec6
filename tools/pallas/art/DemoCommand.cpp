// pallas demo: makes a game's assets with the library, packs them into a data
// drive, and renders a short scene purely from that drive, the way a game
// does: a PLManager subclass loads animations and binds their images through
// an image manager, tiles and sprites are blitted with clipping, trimmed
// sprites land by their offsets, a sprite is scaled, and text is drawn with a
// bitmap font. The hero walks both ways from one set of frames (the frames
// of the way back carry the mirroring flag, by the players' frame-flag
// convention of sprites/PLSpriteImage.h) over a soft shadow, a 32-bit image
// whose fourth byte is its alpha. Writes frames as PNG (and the first as
// BMP).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "art/Assets.h"
#include "import/FontImport.h"
#include "common/Inputs.h"
#include "common/Names.h"
#include "output/Outputs.h"
#include "common/Pixels.h"
#include "output/SavedBytes.h"
#include "common/Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

const int kScreenWidth = 320;
const int kScreenHeight = 200;
const int kTile = 16;
const int kFrames = 4;

// Colours as 0xRRGGBB; on a 24-bit image SetColor stores them blue first, as
// BMP files and the 24-to-16-bit conversion expect.
const uint32_t kSkin = 0xF0C090, kHair = 0x603010, kShirt = 0xC03030, kTrousers = 0x304080, kBoots = 0x202020,
               kEye = 0x101010, kPack = 0x805020;

void Fill(PLImage& image, uint32_t colour, int left, int top, int right, int bottom)
{
    CRect all(0, 0, image.GetWidth(), image.GetHeight());
    image.SetColor(colour);
    image.FillRect(CRect(left, top, right, bottom), all);
}

// One walk frame of the hero, drawn on a key-coloured 48 x 48 canvas and
// trimmed: the stored image is only as large as the figure.
std::unique_ptr<PLImage> DrawHero(int frame)
{
    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 48, 48, 24, -1, nullptr);
    Fill(canvas, canvas.GetHeader()->colorKey, 0, 0, 48, 48);
    const int bob = frame % 2;             // the body rises on the passing frames
    const int stride = frame == 1 ? 3 : frame == 3 ? -3 : 0;
    // The figure faces right (eyes and nose forward, hair and a pack at the
    // back), so that the mirrored frames visibly walk the other way.
    Fill(canvas, kHair, 18, 8 - bob, 30, 11 - bob);
    Fill(canvas, kSkin, 18, 11 - bob, 30, 20 - bob);
    Fill(canvas, kHair, 18, 11 - bob, 21, 16 - bob);
    Fill(canvas, kSkin, 30, 14 - bob, 32, 16 - bob);
    canvas.SetColor(kEye);
    canvas.PutPixel(24, 14 - bob);
    canvas.PutPixel(28, 14 - bob);
    Fill(canvas, kPack, 7, 20 - bob, 12, 31 - bob);
    Fill(canvas, kShirt, 16, 20 - bob, 32, 32 - bob);
    Fill(canvas, kSkin, 12 - stride / 3, 21 - bob, 16, 30 - bob);   // arms swing against the legs
    Fill(canvas, kSkin, 32, 21 - bob, 36 + stride / 3, 30 - bob);
    Fill(canvas, kTrousers, 17 + stride, 32 - bob, 23 + stride, 42);
    Fill(canvas, kTrousers, 25 - stride, 32 - bob, 31 - stride, 42);
    Fill(canvas, kBoots, 16 + stride, 42, 23 + stride, 45);
    Fill(canvas, kBoots, 25 - stride, 42, 32 - stride, 45);
    canvas.Shrink();
    return std::unique_ptr<PLImage>(canvas.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
}

// The hero's shadow: a dark ellipse whose alpha fades towards its edge, as
// a 32-bit image (blue, green, red, alpha).
std::unique_ptr<PLImage> DrawShadow()
{
    const int width = 30, height = 10;
    std::unique_ptr<PLImage> shadow(new PLImage);
    shadow->Create(PL_IMAGE_UNCOMPRESSED, width, height, 32, -1, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / (width / 2.0),
                         dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            const double fade = r >= 1 ? 0 : r <= 0.4 ? 1 : (1 - r) / 0.6;
            const uint32_t pixel =
                0x00081008u | static_cast<uint32_t>(std::lround(150 * fade * fade * (3 - 2 * fade))) << 24;
            std::memcpy(shadow->GetPixelAddress(x, y), &pixel, 4);
        }
    return shadow;
}

// A small deterministic generator, so the demo draws the same every run.
struct Noise {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    }
};

std::unique_ptr<PLImage> DrawTile(int kind)
{
    PLImage tile;
    tile.Create(PL_IMAGE_UNCOMPRESSED, kTile, kTile, 24, -1, nullptr);
    const uint32_t base[] = {0x3A8A3A, 0xC8A86B, 0x2A5AB8};
    const uint32_t detail[] = {0x2A6A2A, 0x9A7A4B, 0x8AB0F0};
    Fill(tile, base[kind], 0, 0, kTile, kTile);
    Noise noise{static_cast<uint32_t>(kind * 977 + 5)};
    tile.SetColor(detail[kind]);
    if (kind == 2) {  // water: wave lines
        for (int y = 3; y < kTile; y += 6)
            for (int x = 0; x < kTile; ++x)
                if ((x + y) % 8 < 3)
                    tile.PutPixel(x, y);
    } else {
        for (int i = 0; i < 18; ++i) {
            // Two statements: the order in which a call's arguments are
            // evaluated differs between compilers, and so would the tile.
            const int x = static_cast<int>(noise.Next() % kTile);
            const int y = static_cast<int>(noise.Next() % kTile);
            tile.PutPixel(x, y);
        }
    }
    return std::unique_ptr<PLImage>(tile.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
}

// The hero's walk both ways (walk.anm): layer 0 the shadow under the feet
// (alpha), layer 1 the figure; frames 0..3 walk right, frames 4..7 show the
// same images mirrored, walking left. Frame flags follow the players'
// convention. hero.anm keeps the plain four-frame strip.
void MakeWalkBothWays(PLAnimation& animation, const std::vector<std::string>& names, const char* shadowName)
{
    animation.SetName("walk");
    animation.SetFPS(8);
    animation.SetSize(48, 48);
    animation.SetNumberOfFrames(2 * kFrames);
    animation.LayerAdd(0, -1);
    animation.LayerAdd(1, -1);
    const int16_t shadow = static_cast<int16_t>(animation.ImageNameAdd(shadowName, -1));
    std::vector<int16_t> figures;
    for (const std::string& name : names)
        figures.push_back(static_cast<int16_t>(animation.ImageNameAdd(name.c_str(), -1)));
    for (int i = 0; i < 2 * kFrames; ++i) {
        std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
        PLAnimationFrame frame{};
        frame.image = shadow;
        frame.x = 9;
        frame.y = 40;
        frame.flags = PLFrameFlags(PL_BLIT_ALPHA, 0);
        std::memcpy(record.data(), &frame, sizeof frame);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), i);
        frame = PLAnimationFrame{};
        frame.image = figures[static_cast<size_t>(i % kFrames)];
        frame.flags = i < kFrames ? 0 : PLFrameFlags(PL_BLIT_FLIP_X, 0);
        std::memcpy(record.data(), &frame, sizeof frame);
        animation.FrameAdd(1, reinterpret_cast<PLAnimationFrame*>(record.data()), i);
    }
}

// An animation of one layer whose frame i shows image `names[i]`.
void MakeStrip(PLAnimation& animation, const char* name, int fps, int size,
               const std::vector<std::string>& names)
{
    animation.SetName(name);
    animation.SetFPS(static_cast<uint8_t>(fps));
    animation.SetSize(static_cast<uint16_t>(size), static_cast<uint16_t>(size));
    animation.SetNumberOfFrames(static_cast<int>(names.size()));
    animation.LayerAdd(0, -1);
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
        PLAnimationFrame frame{};
        frame.image = static_cast<int16_t>(animation.ImageNameAdd(names[i].c_str(), -1));
        std::memcpy(record.data(), &frame, sizeof frame);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), static_cast<int>(i));
    }
}

// 3 x 5 glyphs for when the machine has no console font; drawn twice the size.
BitmapFont BuiltInFont()
{
    static const char* const kGlyphs[] = {
        "A.#.#.#####.##.#", "B##.#.###.#.###.", "C.###..#..#...##", "D##.#.##.##.###.",
        "E####..##.#..###", "F####..##.#..#..", "G.###..#.##.#.##", "H#.##.#####.##.#",
        "I###.#..#..#.###", "J..#..#..##.#.#.", "K#.##.###.#.##.#", "L#..#..#..#..###",
        "M#.########.##.#", "N##.#.##.##.##.#", "O.#.#.##.##.#.#.", "P##.#.###.#..#..",
        "Q.#.#.##.###..##", "R##.#.###.#.##.#", "S.###...#...###.", "T###.#..#..#..#.",
        "U#.##.##.##.####", "V#.##.##.##.#.#.", "W#.##.########.#", "X#.##.#.#.#.##.#",
        "Y#.##.#.#..#..#.", "Z###..#.#.#..###", "0####.##.##.####", "1.#.##..#..#.###",
        "2##...#.#.#..###", "3##...#.#...###.", "4#.##.####..#..#", "5####..##...###.",
        "6.###..####.####", "7###..#.#..#..#.", "8####.#####.####", "9####.####..###.",
        "..............#.", ",..........#.#..", "!.#..#..#.....#.", "-......###......",
        ":....#.....#....", " ...............",
    };
    BitmapFont font;
    font.width = 8;
    font.height = 12;
    for (const char* g : kGlyphs) {
        const char* cells = g + 1;  // five rows of three cells
        std::vector<unsigned char> pixels(static_cast<size_t>(font.width) * font.height, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (cells[y * 3 + x] == '#')
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            pixels[static_cast<size_t>(1 + y * 2 + dy) * font.width + 1 + x * 2 + dx] = 1;
        font.glyphs[static_cast<unsigned char>(g[0])] = pixels;
        if (g[0] >= 'A' && g[0] <= 'Z')
            font.glyphs[g[0] - 'A' + 'a'] = pixels;
    }
    return font;
}

// The first console font the machine has, preferring a clear Latin one.
std::string FindConsoleFont()
{
    const char* preferred[] = {"Lat15-Terminus16.psf.gz", "Lat15-Fixed16.psf.gz",
                               "default8x16.psf.gz", "Lat15-VGA16.psf.gz"};
    for (const char* folder : {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts"}) {
        for (const char* name : preferred) {
            const fs::path candidate = fs::path(folder) / name;
            if (fs::exists(candidate))
                return candidate.string();
        }
    }
    return "";
}

struct Assets {
    std::vector<NamedBytes> files;  // names relative to the assets folder
    std::string fontSource;
};

Assets MakeAssets()
{
    Assets assets;
    std::vector<std::string> heroNames, tileNames;
    for (int f = 0; f < kFrames; ++f) {
        std::unique_ptr<PLImage> hero = DrawHero(f);
        const PLImageHeader& h = *hero->GetHeader();
        std::printf("  hero_%d.pli    %2u x %2u sprite, trimmed from 48 x 48 at (%u, %u)\n", f,
                    h.width, h.height, h.xOffset, h.yOffset);
        heroNames.push_back(Format("hero_%d.pli", f));
        assets.files.push_back({heroNames.back(), SavedImage(*hero)});
    }
    const char* tileKinds[] = {"grass", "path", "water"};
    for (int t = 0; t < 3; ++t) {
        tileNames.push_back(Format("tile_%s.pli", tileKinds[t]));
        assets.files.push_back({tileNames.back(), SavedImage(*DrawTile(t))});
    }
    std::printf("  tile_*.pli    3 tiles of %d x %d\n", kTile, kTile);

    assets.files.push_back({"hero_shadow.pli", SavedImage(*DrawShadow())});
    std::printf("  hero_shadow.pli  32-bit shadow whose fourth byte is its alpha\n");

    PLAnimation hero, walk, tiles;
    MakeStrip(hero, "hero", 8, 48, heroNames);
    MakeWalkBothWays(walk, heroNames, "hero_shadow.pli");
    MakeStrip(tiles, "tiles", 0, kTile, tileNames);
    assets.files.push_back({"hero.anm", SavedAnimation(hero)});
    assets.files.push_back({"tiles.anm", SavedAnimation(tiles)});
    assets.files.push_back({"hero.txt", ExportedAnimation(hero)});
    std::printf("  hero.anm      walk animation, %d frames at %d fps (text form: hero.txt)\n",
                kFrames, hero.GetFPS());
    assets.files.push_back({"walk.anm", SavedAnimation(walk)});
    std::printf("  walk.anm      the walk both ways over a shadow: %d frames, %d of them mirrored\n",
                walk.GetNumberOfFrames(), kFrames);
    std::printf("  tiles.anm     tile set, one frame per tile\n");

    BitmapFont font;
    assets.fontSource = FindConsoleFont();
    if (!assets.fontSource.empty()) {
        font = ParseBitmapFont(ReadMaybeCompressed(assets.fontSource), assets.fontSource);
    } else {
        font = BuiltInFont();
        assets.fontSource = "the demo's own 3 x 5 glyphs";
    }
    PLAnimation fontAnimation;
    std::vector<NamedBytes> glyphs;
    MakeFontAnimation(font, "font", 0xFFF0C0, false, fontAnimation, glyphs, "");
    assets.files.insert(assets.files.end(), glyphs.begin(), glyphs.end());
    assets.files.push_back({"font.anm", SavedAnimation(fontAnimation)});
    std::printf("  font.anm      %zu glyphs of %d x %d from %s\n", glyphs.size(), font.width,
                font.height, assets.fontSource.c_str());
    return assets;
}

// A key-coloured offscreen image of the given size, drawn with the keyed blit.
std::unique_ptr<PLImage> KeyedCanvas(int width, int height)
{
    std::unique_ptr<PLImage> canvas(new PLSpriteImage);
    canvas->Create(PL_IMAGE_UNCOMPRESSED, width, height, 16, -1, nullptr);
    canvas->SetTransparentColor(canvas->GetHeader()->colorKey);
    CRect all(0, 0, width, height);
    canvas->SetColor(canvas->GetHeader()->colorKey);
    canvas->FillRect(all, all);
    return canvas;
}

void RenderFrame(int f, PLAnimation& hero, PLAnimation& walk, PLAnimation& tiles, PLBitmapFont& font,
                 PLImage& screen)
{
    CRect all(0, 0, kScreenWidth, kScreenHeight);
    // The tile map scrolls left by 5 pixels a frame; edge tiles are clipped.
    const int scroll = f * 5;
    for (int row = 0; row * kTile < kScreenHeight; ++row) {
        for (int col = -1; col * kTile < kScreenWidth + kTile; ++col) {
            const int kind = row >= 9 && row <= 10 ? 1 : (row >= 2 && row <= 4 && col >= 12 && col <= 16) ? 2 : 0;
            PLImage* tile = tiles.ImageNameGet(tiles.FrameGet(0, kind)->image);
            if (tile != nullptr)
                tile->Blit(&screen, col * kTile - scroll, row * kTile, -1, -1, 0, 0, all, 0, 0, 0, 0);
        }
    }
    // The hero walks along the path, and again the other way from the same
    // images (the mirrored frames); each trimmed frame lands by its offsets
    // inside the 48 x 48 cell the animation was drawn in, over its shadow.
    PLDrawFrame(walk, f, &screen, 40 + f * 12, 112, all);
    PLDrawFrame(walk, kFrames + f, &screen, 170 - f * 12, 112, all);
    PLImage* sprite = hero.ImageNameGet(hero.FrameGet(0, f % hero.GetNumberOfFrames())->image);
    if (sprite != nullptr) {
        // Twice the size, through a scaled blit into a keyed offscreen image.
        std::unique_ptr<PLImage> big = KeyedCanvas(sprite->GetWidth() * 2, sprite->GetHeight() * 2);
        sprite->BlitScaled(big.get(), 0, 0, -1, -1, 0, 0, big->GetWidth(), big->GetHeight());
        big->GetHeader()->xOffset = static_cast<uint16_t>(sprite->GetHeader()->xOffset * 2);
        big->GetHeader()->yOffset = static_cast<uint16_t>(sprite->GetHeader()->yOffset * 2);
        big->Blit(&screen, 220, 70, -1, -1, 0, 0, all, 0, 0, 0, 0);
    }
    // A title bar, and text clipped to a panel whose corner is the origin.
    screen.SetColor(0x302010);  // channel 0 goes to the top field at 16 bits
    screen.FillRect(CRect(0, 0, kScreenWidth, 22), all);
    font.DisplayString(&screen, "PallasCore demo - all from demo.drv", 4, 3, all, 0, 0, 0);
    // The panel is as wide as its text, within the screen.
    const std::string status = Format("frame %d of %d - walking both ways", f + 1, kFrames);
    const int panelWidth = std::min(kScreenWidth - 16, font.GetStringWidth(status.c_str()) + 8);
    CRect panel(0, 0, panelWidth, 20);
    screen.SetColor(0x000000);
    screen.FillRect(CRect(8, 172, 8 + panelWidth, 192), all);
    font.DisplayString(&screen, status.c_str(), 4, 2, panel, 8, 172, 0);
}

int Render(const std::string& drive, const fs::path& outDir)
{
    AssetManager manager(drive + ">", PL_RUNTIME_CLASS(PLSpriteImage));
    PLImageManager images;
    std::unique_ptr<PLAnimation> hero(manager.LoadAnimation("hero", &images));
    std::unique_ptr<PLAnimation> walk(manager.LoadAnimation("walk", &images));
    std::unique_ptr<PLAnimation> tiles(manager.LoadAnimation("tiles", &images));
    PLBitmapFont font;
    if (!hero || !walk || !tiles || !font.Load("font"))
        throw ToolError(manager.Failure("the demo's drive is missing animations"));
    std::printf(
        "loaded from %s: hero (%d frames), walk (%d), tiles (%d), font; image manager holds %d images\n",
        drive.c_str(), hero->GetNumberOfFrames(), walk->GetNumberOfFrames(), tiles->GetNumberOfFrames(),
        images.count());

    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, kScreenWidth, kScreenHeight, 16, -1, nullptr);
    for (int f = 0; f < kFrames; ++f) {
        RenderFrame(f, *hero, *walk, *tiles, font, screen);
        const std::string png = (outDir / Format("frame_%d.png", f)).string();
        WritePng(png, ImageToRgba(screen, false), false);
        std::printf("  wrote %s\n", png.c_str());
        if (f == 0) {
            const std::string bmp = (outDir / "frame_0.bmp").string();
            SaveAnyImage(screen, bmp);
            std::printf("  wrote %s\n", bmp.c_str());
        }
    }
    // The animations give their image locks back to the manager here.
    hero.reset();
    walk.reset();
    tiles.reset();
    return 0;
}

}  // namespace

int DemoCommand(int argc, char** argv)
{
    Options options("pallas demo [OUTDIR]",
                    "Draws sprites, tiles and a font with the library, packs them into\n"
                    "OUTDIR/demo.drv, and renders a scene from the drive into OUTDIR\n"
                    "(default: out/demo).");
    if (!options.Parse(argc, argv, 2))
        return 0;
    options.Expect(0, 1);
    const fs::path outDir = options.Positional().empty() ? fs::path("out/demo") : fs::path(options.Positional()[0]);
    RefuseStandardStream(outDir.string(), "the demo's folder");
    std::error_code ec;
    fs::create_directories(outDir / "assets", ec);
    if (ec)
        throw ToolError(Format("cannot make %s: %s", outDir.c_str(), ec.message().c_str()));

    std::printf("making assets in %s:\n", (outDir / "assets").c_str());
    Assets assets = MakeAssets();
    std::vector<NamedBytes> onDisk, inDrive;
    const std::string drive = (outDir / "demo.drv").string();
    for (const NamedBytes& file : assets.files) {
        onDisk.push_back({(outDir / "assets" / file.name).string(), file.bytes});
        inDrive.push_back({drive + ">" + file.name, file.bytes});
    }
    WriteOutputs(onDisk);
    fs::remove(drive, ec);  // start a fresh archive each run
    WriteOutputs(inDrive);
    std::printf("packed %zu files into %s (%llu bytes)\n", inDrive.size(), drive.c_str(),
                static_cast<unsigned long long>(fs::file_size(drive)));

    std::printf("rendering the scene from the drive:\n");
    Render(drive, outDir);
    std::printf("done: open %s to see the first frame\n", (outDir / "frame_0.png").c_str());
    return 0;
}

}  // namespace pallas
