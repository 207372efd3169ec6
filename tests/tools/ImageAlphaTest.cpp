// pallas image and alpha: pictures with transparency become 32-bit images
// whose fourth byte is the alpha and come back out of PNGs and BMPs with the
// same pixels; alpha turns into the colour key only when asked or when the
// target has no room for it; and a PNG shows the key colour transparent only
// for keyed sprites.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace {

const int kWidth = 5;
const int kHeight = 4;

// RGBA of a test picture: every alpha the rules care about (0 with a colour
// that must survive, 1, 127, 128, 254, 255), the key colour among the opaque
// pixels, and colours that differ in every channel.
std::vector<unsigned char> Picture(bool grey)
{
    static const unsigned char kAlphas[] = {0, 1, 127, 128, 254, 255, 255, 64, 200, 255};
    std::vector<unsigned char> rgba;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int i = y * kWidth + x;
            unsigned char r = static_cast<unsigned char>(i * 13 + 7);
            unsigned char g = static_cast<unsigned char>(255 - i * 11);
            unsigned char b = static_cast<unsigned char>(i * 29 + 3);
            if (grey)
                g = b = r;
            else if (i == 6)
                r = 0, g = 255, b = 0;  // the key colour, opaque
            rgba.insert(rgba.end(), {r, g, b, kAlphas[i % 10]});
        }
    return rgba;
}

enum class PngKind { Rgba, GreyAlpha, PaletteWithTrns };

// Writes the picture through libpng as the kind asks: RGBA, grey + alpha,
// or a palette whose alphas go into a tRNS chunk.
bool WritePng(const std::string& path, PngKind kind)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    const std::vector<unsigned char> rgba = Picture(kind == PngKind::GreyAlpha);
    if (kind == PngKind::Rgba) {
        image.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }
    if (kind == PngKind::GreyAlpha) {
        image.format = PNG_FORMAT_GA;
        std::vector<unsigned char> ga;
        for (size_t i = 0; i < rgba.size(); i += 4)
            ga.insert(ga.end(), {rgba[i], rgba[i + 3]});
        return png_image_write_to_file(&image, path.c_str(), 0, ga.data(), 0, nullptr) != 0;
    }
    // Every pixel its own palette entry.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = kWidth * kHeight;
    std::vector<unsigned char> indices(kWidth * kHeight);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<unsigned char>(i);
    return png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, rgba.data()) != 0;
}

// A 32-bit TGA of the picture, rows from the top, 8 bits of alpha.
std::string Tga32()
{
    const std::vector<unsigned char> rgba = Picture(false);
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = kWidth;
    b[14] = kHeight;
    b[16] = 32;
    b[17] = 0x28;  // top-down, 8 alpha bits
    for (size_t i = 0; i < rgba.size(); i += 4)
        b += {static_cast<char>(rgba[i + 2]), static_cast<char>(rgba[i + 1]), static_cast<char>(rgba[i]),
              static_cast<char>(rgba[i + 3])};
    return b;
}

// A GIF of 2 x 1 pixels whose second pixel is the transparent index: four
// colours, 3-bit LZW codes clear, 0, 1, end (0x44 0x0A).
std::string TransparentGif()
{
    std::string b = "GIF89a";
    b += {2, 0, 1, 0, static_cast<char>(0x81), 0, 0};
    b += {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    b += {0x21, static_cast<char>(0xF9), 4, 1, 0, 0, 1, 0};  // index 1 is transparent
    b += {',', 0, 0, 0, 0, 2, 0, 1, 0, 0};
    b += {2, 2, 0x44, 0x0A, 0, ';'};
    return b;
}

// ImageMagick's own converter, not a wrapper that might flatten alpha.
std::string ImageMagick()
{
    for (const char* program : {"convert-im6.q16", "magick"}) {
        const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return program;
    }
    return std::string();
}

class ImageAlpha : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    TempDir dir;
};

}  // namespace

TEST_F(ImageAlpha, PicturesWithAlphaRoundTripThroughTheImageFile)
{
    struct Case {
        const char* name;
        PngKind kind;
    } cases[] = {
        {"rgba.png", PngKind::Rgba},
        {"grey-alpha.png", PngKind::GreyAlpha},
        {"palette-trns.png", PngKind::PaletteWithTrns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WritePng(Path(c.name), c.kind));
        const std::vector<unsigned char> want = Picture(c.kind == PngKind::GreyAlpha);

        ToolResult r = Run({"image", "convert", c.name, "sprite.pli"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("depth 32"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("alpha kept"), std::string::npos) << r.out;

        // The image file holds blue, green, red and the alpha, not premultiplied.
        PLImage image;
        ASSERT_EQ(image.Load(Path("sprite.pli").c_str()), 0);
        ASSERT_EQ(image.GetHeader()->depth, 32);
        ASSERT_EQ(image.GetWidth(), kWidth);
        ASSERT_EQ(image.GetHeight(), kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = image.GetPixelAddress(x, y);
                const unsigned char* w = &want[(y * kWidth + x) * 4];
                ASSERT_TRUE(p[0] == w[2] && p[1] == w[1] && p[2] == w[0] && p[3] == w[3])
                    << "at " << x << "," << y;
            }

        r = Run({"image", "info", "sprite.pli", c.name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("alpha       yes, the fourth byte"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("kind        ordinary"), std::string::npos) << r.out;

        r = Run({"image", "convert", "sprite.pli", "back.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const PngPixels back = ReadPngPixels(Path("back.png"));
        ASSERT_EQ(back.width, kWidth);
        ASSERT_EQ(back.height, kHeight);
        EXPECT_EQ(back.rgba, want);
    }
}

TEST_F(ImageAlpha, TgaAndGifKeepTheirAlphaAndBmpsCarryItToOtherPrograms)
{
    WriteFileText(Path("two.gif"), TransparentGif());
    ToolResult gif = Run({"image", "convert", "two.gif", "two.png"});
    ASSERT_EQ(gif.status, 0) << gif.err;
    const PngPixels two = ReadPngPixels(Path("two.png"));
    ASSERT_EQ(two.width, 2);
    EXPECT_EQ(std::vector<unsigned char>(two.rgba.begin(), two.rgba.begin() + 4),
              (std::vector<unsigned char>{10, 20, 30, 255}));
    EXPECT_EQ(two.rgba[7], 0);

    const std::vector<unsigned char> want = Picture(false);
    WriteFileText(Path("sprite.tga"), Tga32());
    ToolResult r = Run({"image", "convert", "sprite.tga", "sprite.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("alpha kept"), std::string::npos) << r.out;

    r = Run({"image", "info", "sprite.bmp", "sprite.tga"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("header 124 bytes: 5 x 4, 32 bits, compression 3"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("alpha       no"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("alpha       yes"), std::string::npos) << r.out;

    // The tool reads its own BMP back with the alpha.
    r = Run({"image", "convert", "sprite.bmp", "back.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPngPixels(Path("back.png")).rgba, want);

    const std::string magick = ImageMagick();
    if (magick.empty())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
    const std::string command =
        "cd '" + dir.Path().string() + "' && " + magick + " sprite.bmp -depth 8 rgba:sprite.rgba";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string raw = ReadFileText(Path("sprite.rgba"));
    EXPECT_EQ(raw, std::string(want.begin(), want.end()));
}

TEST_F(ImageAlpha, AlphaBecomesTheKeyOnlyWhereAsked)
{
    ASSERT_TRUE(WritePng(Path("sprite.png"), PngKind::Rgba));
    const std::vector<unsigned char> picture = Picture(false);
    struct Case {
        std::vector<std::string> options;
        int threshold;  // alpha below it is the key; 0: alpha kept
        int depth;
    } cases[] = {
        {{}, 0, 32},
        {{"--alpha-key"}, 128, 24},
        {{"--alpha-key", "--threshold", "1"}, 1, 24},
        {{"--alpha-key", "--threshold", "255"}, 255, 24},
        {{"--depth", "16"}, 128, 16},  // no room for alpha at 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "none" : c.options.back());
        std::vector<std::string> args{"image", "convert", "sprite.png", "out.pli"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.threshold > 0) {
            EXPECT_NE(
                r.out.find("alpha below " + std::to_string(c.threshold) + " became the colour key 0x00FF00"),
                std::string::npos)
                << r.out;
            // The opaque pixel of the key's colour is named: it turns transparent.
            EXPECT_NE(r.err.find("1 opaque pixel(s) have the colour of the key"), std::string::npos) << r.err;
        }
        PLImage image;
        ASSERT_EQ(image.Load(Path("out.pli").c_str()), 0);
        ASSERT_EQ(image.GetHeader()->depth, c.depth);
        if (c.depth != 24)
            continue;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const unsigned char* p = image.GetPixelAddress(i % kWidth, i / kWidth);
            const unsigned char* w = &picture[static_cast<size_t>(i) * 4];
            const bool key = w[3] < c.threshold;
            EXPECT_EQ(p[2], key ? 0x00 : w[0]) << i;
            EXPECT_EQ(p[1], key ? 0xFF : w[1]) << i;
            EXPECT_EQ(p[0], key ? 0x00 : w[2]) << i;
        }
        // A keyed image's PNG shows the key as a colour unless --keyed.
        r = Run({"image", "convert", "out.pli", "plain.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const PngPixels plain = ReadPngPixels(Path("plain.png"));
        ASSERT_EQ(plain.width, kWidth);
        for (size_t i = 3; i < plain.rgba.size(); i += 4)
            ASSERT_EQ(plain.rgba[i], 255) << i / 4;
    }
    const ToolResult bad = Run({"image", "convert", "sprite.png", "x.pli", "--threshold", "0"});
    EXPECT_EQ(bad.status, 2) << bad.err;
}

// An image file's own colour key is the one alpha turns into.
TEST_F(ImageAlpha, AlphaBecomesTheImagesOwnKey)
{
    PLImage sprite;
    sprite.Create(PL_IMAGE_UNCOMPRESSED, 3, 1, 32, -1, nullptr);
    const unsigned char pixels[12] = {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 100};
    std::memcpy(sprite.GetPixelBuffer(), pixels, sizeof pixels);
    sprite.SetTransparentColor(0xFF00FF);
    ASSERT_EQ(sprite.Save(Path("magenta.pli").c_str()), 1);

    const ToolResult r = Run({"image", "convert", "magenta.pli", "keyed.pli", "--alpha-key"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("became the colour key 0xFF00FF (2 pixels)"), std::string::npos) << r.out;
    PLImage keyed;
    ASSERT_EQ(keyed.Load(Path("keyed.pli").c_str()), 0);
    EXPECT_EQ(keyed.GetHeader()->colorKey, 0xFF00FFu);
    const unsigned char want[9] = {10, 20, 30, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF};
    EXPECT_EQ(std::memcmp(keyed.GetPixelBuffer(), want, sizeof want), 0);
}

// The issue as a user met it: an opaque picture with a pure-green area keeps
// that area through PNG, image file and BMP; only the run-length forms (and
// --keyed) show the key transparent.
TEST_F(ImageAlpha, TheKeyIsTransparentOnlyInKeyedSprites)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (i % 3 == 0)
            rgb.insert(rgb.end(), {0, 255, 0});
        else
            rgb.insert(rgb.end(), {200, 16, static_cast<unsigned char>(i * 8)});
    }
    ASSERT_NE(png_image_write_to_file(&image, Path("green.png").c_str(), 0, rgb.data(), 0, nullptr), 0);
    struct Case {
        std::vector<std::string> steps;  // options of the first conversion
        bool keyed;
        const char* kind;  // what image info says of the image file
    } cases[] = {
        {{}, false, "kind        ordinary"},
        {{"--keyed"}, true, "kind        ordinary"},
        {{"--rle"}, true, "kind        keyed sprite"},
        {{"--rle-table"}, true, "kind        keyed sprite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.empty() ? "none" : c.steps.back());
        const bool rle = !c.steps.empty() && c.steps[0] != "--keyed";
        std::vector<std::string> args{"image", "convert", "green.png", "mid.pli"};
        if (rle)
            args.push_back(c.steps[0]);
        ToolResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        r = Run({"image", "info", "mid.pli"});
        EXPECT_NE(r.out.find(c.kind), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("alpha       no"), std::string::npos) << r.out;
        args = {"image", "convert", "mid.pli", "out.png"};
        if (!rle && c.keyed)
            args.push_back("--keyed");
        r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const PngPixels png = ReadPngPixels(Path("out.png"));
        ASSERT_EQ(png.width, kWidth);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const bool green = i % 3 == 0;
            EXPECT_EQ(png.rgba[static_cast<size_t>(i) * 4 + 3], c.keyed && green ? 0 : 255) << i;
            if (!rle) {  // the run-length forms are 16-bit: colours lose low bits
                EXPECT_EQ(png.rgba[static_cast<size_t>(i) * 4], rgb[static_cast<size_t>(i) * 3]);
            }
        }
    }
}

TEST_F(ImageAlpha, TrimKeepsTheVisiblePixelsAndTheirPlace)
{
    // A 9 x 7 picture, transparent but for a 3 x 2 block at (4, 3) and one
    // faint pixel at (2, 4).
    std::vector<unsigned char> rgba(9 * 7 * 4, 0);
    auto put = [&](int x, int y, unsigned char a) {
        unsigned char* p = &rgba[(static_cast<size_t>(y) * 9 + x) * 4];
        p[0] = static_cast<unsigned char>(x * 20);
        p[1] = static_cast<unsigned char>(y * 30);
        p[2] = 99;
        p[3] = a;
    };
    for (int y = 3; y < 5; ++y)
        for (int x = 4; x < 7; ++x)
            put(x, y, 255);
    put(2, 4, 1);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 9;
    image.height = 7;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, Path("t.png").c_str(), 0, rgba.data(), 0, nullptr), 0);

    const ToolResult r = Run({"image", "convert", "t.png", "t.pli", "--trim"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("trimmed from 9 x 7 at (2, 3)"), std::string::npos) << r.out;
    PLImage trimmed;
    ASSERT_EQ(trimmed.Load(Path("t.pli").c_str()), 0);
    const PLImageHeader& h = *trimmed.GetHeader();
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.depth, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            const unsigned char* p = trimmed.GetPixelAddress(x, y);
            const unsigned char* w = &rgba[(static_cast<size_t>(y + 3) * 9 + x + 2) * 4];
            ASSERT_TRUE(p[0] == w[2] && p[1] == w[1] && p[2] == w[0] && p[3] == w[3]) << x << "," << y;
        }
}
