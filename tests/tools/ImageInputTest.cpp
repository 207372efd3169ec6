// pallas image convert on the files artists have: BMPs of every header, bit
// count and compression, TGA, GIF, JPEG and PNM, made here byte by byte and
// compared pixel for pixel with what they hold; BMPs the tool writes; and
// standard input and output, and outputs inside drives.
#include <gtest/gtest.h>


#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <png.h>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Sixteen colours, none of them the colour key; the pictures below index them.
const std::array<Rgb, 16> kPalette = {{{0, 0, 0},       {255, 255, 255}, {255, 0, 0},
                                       {0, 0, 255},     {255, 255, 0},   {0, 255, 255},
                                       {255, 0, 255},   {128, 64, 32},   {10, 20, 30},
                                       {200, 150, 100}, {33, 99, 165},   {66, 132, 198},
                                       {250, 128, 114}, {75, 0, 130},    {240, 230, 140},
                                       {1, 2, 3}}};

const int kWidth = 7;   // odd, so that rows need padding at every bit count
const int kHeight = 3;

int IndexAt(int x, int y, int bits)
{
    return (x * 3 + y * 5 + 1) % (1 << bits);
}

// Colour i of a table: tables longer than 16 repeat the palette.
const Rgb& TableColour(int i)
{
    return kPalette[static_cast<size_t>(i % 16)];
}

// A BMP with a colour table of 2^bits colours; `headerSize` 40, 108 or 124.
Bytes PaletteBmp(int bits, uint32_t headerSize)
{
    const uint32_t colours = 1u << bits;
    const uint32_t row = (kWidth * bits + 31) / 32 * 4;
    const uint32_t offset = 14 + headerSize + colours * 4;
    Bytes b = "BM";
    Put32(b, offset + row * kHeight);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, headerSize);
    Put32(b, kWidth);
    Put32(b, kHeight);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, 0);
    Put32(b, row * kHeight);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
    b.resize(14 + headerSize, '\0');
    for (uint32_t i = 0; i < colours; ++i) {
        const Rgb& c = TableColour(static_cast<int>(i));
        b += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        Bytes line(row, '\0');
        for (int x = 0; x < kWidth; ++x) {
            const int bit = x * bits;
            line[bit / 8] = static_cast<char>(line[bit / 8] | IndexAt(x, y, bits)
                                                                  << (8 - bits - bit % 8));
        }
        b += line;
    }
    return b;
}

// A direct-colour BMP: `pixel` gives each pixel's stored value of `bits`
// bits; masks follow the header when `masks` is not empty (compression 3).
Bytes DirectBmp(int bits, uint32_t headerSize, const std::vector<uint32_t>& masks,
                const std::function<uint32_t(const Rgb&)>& pixel)
{
    const uint32_t row = (kWidth * bits + 31) / 32 * 4;
    const bool inHeader = headerSize > 40;
    const uint32_t extra = masks.empty() || inHeader ? 0 : 12;
    const uint32_t offset = 14 + headerSize + extra;
    Bytes b = "BM";
    Put32(b, offset + row * kHeight);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, headerSize);
    Put32(b, kWidth);
    Put32(b, kHeight);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, masks.empty() ? 0 : 3);
    Put32(b, row * kHeight);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    for (uint32_t m : masks)
        Put32(b, m);
    if (inHeader && masks.size() == 3)
        Put32(b, 0);  // alpha mask
    b.resize(offset, '\0');
    for (int y = kHeight - 1; y >= 0; --y) {
        Bytes line;
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t v = pixel(kPalette[static_cast<size_t>(IndexAt(x, y, 4))]);
            for (int i = 0; i < bits / 8; ++i)
                line.push_back(static_cast<char>(v >> (8 * i)));
        }
        line.resize(row, '\0');
        b += line;
    }
    return b;
}

uint8_t Expand(uint32_t v, int bits)
{
    return static_cast<uint8_t>(bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4));
}
Rgb Through555(const Rgb& c)
{
    return {Expand(c.r >> 3, 5), Expand(c.g >> 3, 5), Expand(c.b >> 3, 5)};
}
uint32_t Pack555(const Rgb& c)
{
    return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
}

// A run-length BMP of 8 bits (RLE8) or 4 bits (RLE4) of the stream given,
// with the 16-colour palette; rows of kWidth pixels, kHeight rows.
Bytes RunLengthBmp(int bits, const Bytes& stream)
{
    const uint32_t offset = 14 + 124 + 16 * 4;
    Bytes b = "BM";
    Put32(b, offset + static_cast<uint32_t>(stream.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 124);
    Put32(b, kWidth);
    Put32(b, kHeight);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, bits == 8 ? 1 : 2);
    Put32(b, static_cast<uint32_t>(stream.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 16);
    Put32(b, 0);
    b.resize(14 + 124, '\0');
    for (const Rgb& c : kPalette)
        b += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
    return b + stream;
}

Bytes Tga(bool runLength)
{
    Bytes b;
    b += {0, 0, static_cast<char>(runLength ? 10 : 2)};
    b += Bytes(5, '\0');
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, kWidth);
    Put16(b, kHeight);
    b += {24, 0x20};  // 24 bits, rows from the top
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = kPalette[static_cast<size_t>(IndexAt(x, y, 4))];
            if (runLength)
                b.push_back(0);  // a raw packet of one pixel
            b += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
        }
    return b;
}

Bytes Ppm()
{
    Bytes b = "P6\n# made by a test\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) +
              "\n255\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = kPalette[static_cast<size_t>(IndexAt(x, y, 4))];
            b += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    return b;
}

// A grey PGM of 16-bit samples: sample g x 257 is grey g at 8 bits.
Bytes WidePgm()
{
    Bytes b = "P5 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t g = kPalette[static_cast<size_t>(IndexAt(x, y, 4))].r;
            b += {static_cast<char>(g), static_cast<char>(g)};
        }
    return b;
}

// A GIF of the 16-colour picture. Its LZW codes stay 5 bits wide: a clear
// code goes out before the table would grow to 32 entries.
Bytes Gif()
{
    Bytes b = "GIF89a";
    Put16(b, kWidth);
    Put16(b, kHeight);
    b += {static_cast<char>(0xF3), 0, 0};  // global table of 16 colours
    for (const Rgb& c : kPalette)
        b += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    b += ',';
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, kWidth);
    Put16(b, kHeight);
    b.push_back(0);
    b.push_back(4);  // minimum code size
    Bytes data;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    auto emit = [&](uint32_t code) {
        bitBuffer |= code << bitCount;
        bitCount += 5;
        while (bitCount >= 8) {
            data.push_back(static_cast<char>(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    int sinceClear = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (sinceClear % 10 == 0)
                emit(16);
            emit(static_cast<uint32_t>(IndexAt(x, y, 4)));
            ++sinceClear;
        }
    emit(17);
    if (bitCount > 0)
        data.push_back(static_cast<char>(bitBuffer & 0xFF));
    b.push_back(static_cast<char>(data.size()));
    b += data;
    b.push_back(0);
    b.push_back(';');
    return b;
}

// A baseline JPEG of one 8 x 8 block in one flat grey: every coefficient
// but DC is zero, so the decoded pixels are that grey give or take one.
Bytes FlatJpeg()
{
    Bytes j = "\xFF\xD8";
    j += Bytes("\xFF\xDB\x00\x43\x00", 5) + Bytes(64, '\x01');  // quantisation table of ones
    j += Bytes("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    // DC table: one code of length 1 for category 0 and one of length 2 for
    // category 8; AC table: one code (length 1) for end of block.
    j += Bytes("\xFF\xC4\x00\x15\x00", 5) + Bytes("\x01\x01", 2) + Bytes(14, '\0') +
         Bytes("\x00\x08", 2);
    j += Bytes("\xFF\xC4\x00\x14\x10", 5) + Bytes("\x01", 1) + Bytes(15, '\0') +
         Bytes("\x00", 1);
    j += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // DC category 8 (code 10), value 200 (diff from 0, so level 128 + 200/8),
    // then the end-of-block code 0, padded with ones.
    j += Bytes("\xB2\x1F", 2);
    j += "\xFF\xD9";
    return j;
}

struct Picture : PngPixels {
    Rgb At(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Picture ReadPng(const std::string& path)
{
    return Picture{ReadPngPixels(path)};
}

class ImageInput : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    // Runs a shell command line in the work folder with PALLAS set to the tool.
    int Shell(const std::string& line)
    {
        const std::string command = "cd '" + dir.Path().string() + "' && PALLAS='" +
                                    PALLAS_TOOL + "' && " + line;
        return std::system(command.c_str());
    }
    TempDir dir;
};

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(ImageInput, ReadsTheFormatsArtistsHaveByColour)
{
    auto palette = [](int bits) {
        return [bits](int x, int y) { return TableColour(IndexAt(x, y, bits)); };
    };
    auto through555 = [](int x, int y) {
        return Through555(kPalette[static_cast<size_t>(IndexAt(x, y, 4))]);
    };
    // RLE8 rows, bottom first: a run of 3, a literal run of 4, end of line;
    // a delta of 2 right and 1 up (skipped pixels take colour 0), a run.
    const Bytes rle8 = Bytes("\x03\x05\x00\x04\x01\x02\x03\x04\x00\x00", 10) +
                       Bytes("\x00\x02\x02\x01\x02\x09\x00\x01", 8);
    auto rle8Pixels = [](int x, int y) {
        if (y == 2)
            return kPalette[x < 3 ? 5 : static_cast<size_t>(x - 2)];
        if (y == 0 && x >= 2 && x < 4)
            return kPalette[9];
        return kPalette[0];
    };
    // RLE4: a run of 5 alternating 0xA and 0xB, a literal of 3 (padded), end.
    const Bytes rle4 = Bytes("\x05\xAB\x00\x03\x12\x30\x00\x01", 8);
    auto rle4Pixels = [](int x, int y) {
        if (y != 2)
            return kPalette[0];
        if (x < 5)
            return kPalette[x % 2 == 0 ? 10 : 11];
        return kPalette[static_cast<size_t>(x - 4)];
    };
    auto bgr = [](const Rgb& c) { return static_cast<uint32_t>(c.b | c.g << 8 | c.r << 16); };

    struct Case {
        const char* name;
        Bytes bytes;
        std::function<Rgb(int, int)> expected;
        int depth;  // of the image file the tool makes
    } cases[] = {
        {"v5-24.bmp", DirectBmp(24, 124, {}, bgr), palette(4), 24},
        {"v4-32-masks.bmp", DirectBmp(32, 108, {0xFF0000, 0xFF00, 0xFF}, bgr), palette(4), 24},
        {"pal8.bmp", PaletteBmp(8, 40), palette(8), 24},
        {"pal4.bmp", PaletteBmp(4, 40), palette(4), 24},
        {"pal1.bmp", PaletteBmp(1, 124), palette(1), 24},
        {"555-fields.bmp", DirectBmp(16, 40, {0x7C00, 0x3E0, 0x1F}, Pack555), through555, 24},
        {"555-plain.bmp", DirectBmp(16, 40, {}, Pack555), through555, 15},
        {"rle8.bmp", RunLengthBmp(8, rle8), rle8Pixels, 24},
        {"rle4.bmp", RunLengthBmp(4, rle4), rle4Pixels, 24},
        {"plain.tga", Tga(false), palette(4), 24},
        {"packed.tga", Tga(true), palette(4), 24},
        {"picture.ppm", Ppm(), palette(4), 24},
        {"picture.gif", Gif(), palette(4), 24},
        {"wide.pgm", WidePgm(),
         [](int x, int y) {
             const uint8_t g = kPalette[static_cast<size_t>(IndexAt(x, y, 4))].r;
             return Rgb{g, g, g};
         },
         24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(Path(c.name), c.bytes);
        ToolResult r = Run({"image", "convert", c.name, "out.pli"});
        ASSERT_EQ(r.status, 0) << r.err;
        PLImage image;
        ASSERT_EQ(image.Load(Path("out.pli").c_str()), 0);
        EXPECT_EQ(image.GetHeader()->depth, c.depth);
        r = Run({"image", "convert", c.name, "out.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture png = ReadPng(Path("out.png"));
        ASSERT_EQ(png.width, kWidth);
        ASSERT_EQ(png.height, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgb want = c.expected(x, y), got = png.At(x, y);
                ASSERT_TRUE(got == want) << "at " << x << "," << y << ": " << +got.r << " "
                                         << +got.g << " " << +got.b << " instead of "
                                         << +want.r << " " << +want.g << " " << +want.b;
            }
    }
}

TEST_F(ImageInput, WhiteInAPlain16BitBmpStaysWhite)
{
    // 16 bits without masks are 5-5-5: read as 5-6-5 white turned cyan-tinted.
    WriteFileText(Path("white.bmp"), DirectBmp(16, 40, {}, [](const Rgb&) { return 0x7FFFu; }));
    const ToolResult r = Run({"image", "convert", "white.bmp", "white.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture png = ReadPng(Path("white.png"));
    ASSERT_EQ(png.width, kWidth);
    EXPECT_TRUE((png.At(3, 1) == Rgb{255, 255, 255}));
}

TEST_F(ImageInput, JpegDecodesCloseToItsColour)
{
    WriteFileText(Path("grey.jpg"), FlatJpeg());
    const ToolResult r = Run({"image", "convert", "grey.jpg", "grey.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture png = ReadPng(Path("grey.png"));
    ASSERT_EQ(png.width, 8);
    ASSERT_EQ(png.height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgb got = png.At(x, y);
            EXPECT_EQ(got.r, got.g);
            EXPECT_NEAR(got.r, 128 + 200 / 8, 1);
        }
}

TEST_F(ImageInput, DamagedInputsAreRefusedWithTheirReason)
{
    auto bgr = [](const Rgb& c) { return static_cast<uint32_t>(c.b | c.g << 8 | c.r << 16); };
    Bytes cutRle = RunLengthBmp(8, Bytes("\x03\x05\x00\x04\x01", 5));
    Bytes cutGif = Gif();
    cutGif.resize(cutGif.size() - 12);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"cut-header.bmp", PaletteBmp(8, 124).substr(0, 100), "cut short"},
        {"cut-rows.bmp", DirectBmp(24, 124, {}, bgr).substr(0, 200), "cut short"},
        {"cut-rle.bmp", cutRle, "cut short"},
        {"cut.gif", cutGif, "cut short"},
        {"cut.tga", Tga(true).substr(0, 40), "cut short"},
        {"cut.ppm", Ppm().substr(0, 40), "cut short"},
        {"cut.jpg", FlatJpeg().substr(0, FlatJpeg().size() - 2), "cut short"},
        {"huge.ppm", "P6 60000 60000 255\n" + Bytes(64, 'x'), "60000 x 60000"},
        {"long-number.ppm", "P6 3 27777777777777 255\n" + Bytes(64, 'x'), "header is not valid"},
        {"cut-wide.pgm", WidePgm().substr(0, WidePgm().size() - 1), "cut short"},
        {"empty.png", "", "empty"},
        {"text.txt", "just some words, not a picture", "not an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(Path(c.name), c.bytes);
        fs::remove(Path("out.pli"));
        const ToolResult r = Run({"image", "convert", c.name, "out.pli"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.pli")));
    }
    const ToolResult folder = Run({"image", "convert", ".", "out.pli"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find(". is a folder"), std::string::npos) << folder.err;
}

TEST_F(ImageInput, IndexImagesBecomeBmpsWithAColourTable)
{
    // Images of 8 bits or fewer hold indices and no colours: the tool shows
    // them in grey, and the BMPs it writes carry that grey table.
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        PLImage image;
        image.Create(PL_IMAGE_UNCOMPRESSED, kWidth, kHeight, bits, -1, nullptr);
        std::memset(image.GetPixelBuffer(), 0, image.GetHeader()->size);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int bit = x * bits;
                image.GetPixelAddress(0, y)[bit / 8] |=
                    static_cast<unsigned char>(IndexAt(x, y, bits) << (8 - bits - bit % 8));
            }
        ASSERT_EQ(image.Save(Path("index.pli").c_str()), 1);
        ToolResult r = Run({"image", "convert", "index.pli", "index.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bmp = ReadFileText(Path("index.bmp"));
        const uint32_t colours = 1u << bits;
        ASSERT_GE(bmp.size(), 54u + colours * 4);
        auto le32 = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bmp.data() + at, 4);
            return v;
        };
        EXPECT_EQ(le32(2), bmp.size());
        EXPECT_EQ(le32(10), 54 + colours * 4);  // the rows follow the table
        EXPECT_EQ(le32(46), colours);
        const unsigned char* last = reinterpret_cast<const unsigned char*>(bmp.data()) + 54 +
                                    (colours - 1) * 4;
        EXPECT_EQ(last[0] + last[1] + last[2], 3 * 255);

        // Read back, the table gives every pixel its grey: index i of n bits
        // is i * 255 / (2^n - 1), as the PNG of the image file shows it.
        r = Run({"image", "convert", "index.bmp", "from-bmp.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = Run({"image", "convert", "index.pli", "from-pli.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture fromBmp = ReadPng(Path("from-bmp.png"));
        const Picture fromPli = ReadPng(Path("from-pli.png"));
        ASSERT_EQ(fromBmp.width, kWidth);
        ASSERT_EQ(fromPli.width, kWidth);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t grey =
                    static_cast<uint8_t>(IndexAt(x, y, bits) * 255 / ((1 << bits) - 1));
                ASSERT_TRUE((fromBmp.At(x, y) == Rgb{grey, grey, grey})) << x << "," << y;
                ASSERT_TRUE((fromPli.At(x, y) == Rgb{grey, grey, grey})) << x << "," << y;
            }
    }
}

TEST_F(ImageInput, The16BitBmpsTheToolWritesShowTheirColours)
{
    PLImage image;
    image.Create(PL_IMAGE_UNCOMPRESSED, 2, 1, 16, -1, nullptr);
    reinterpret_cast<uint16_t*>(image.GetPixelAddress(0, 0))[0] = 0xF800;  // red, 5-6-5
    reinterpret_cast<uint16_t*>(image.GetPixelAddress(0, 0))[1] = 0x07E0;  // green
    ASSERT_EQ(image.Save(Path("two.pli").c_str()), 1);
    ToolResult r = Run({"image", "convert", "two.pli", "two.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bmp = ReadFileText(Path("two.bmp"));
    ASSERT_GE(bmp.size(), 66u);
    EXPECT_EQ(bmp.substr(54, 12), std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12));
    // The image file written next keeps the header's own masks (none).
    r = Run({"image", "convert", "two.bmp", "back.pli"});
    ASSERT_EQ(r.status, 0) << r.err;
    PLImage back;
    ASSERT_EQ(back.Load(Path("back.pli").c_str()), 0);
    EXPECT_EQ(back.GetHeader()->depth, 16);
    EXPECT_EQ(std::memcmp(back.GetPixelAddress(0, 0), image.GetPixelAddress(0, 0), 4), 0);
}

TEST_F(ImageInput, StandardStreamsAndDrivesTakeImages)
{
    WriteFileText(Path("picture.ppm"), Ppm());
    // Standard input to standard output, the format named by --format.
    ASSERT_EQ(Shell("\"$PALLAS\" image convert - - --format bmp < picture.ppm > piped.bmp"), 0);
    PLImage piped;
    ASSERT_EQ(piped.LoadBMP(Path("piped.bmp").c_str()), 0);
    EXPECT_EQ(piped.GetWidth(), kWidth);
    const unsigned char* p = piped.GetPixelAddress(1, 2);
    const Rgb& want = kPalette[static_cast<size_t>(IndexAt(1, 2, 4))];
    EXPECT_TRUE((Rgb{p[2], p[1], p[0]} == want));

    ToolResult r = Run({"image", "convert", "picture.ppm", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;

    // Into a drive, and from there out again.
    r = Run({"image", "convert", "picture.ppm", "art.drv>pic.pli", "--depth", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"image", "convert", "art.drv>pic.pli", "art.drv>pic.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    PLDataFile entry;
    ASSERT_TRUE(entry.Open((Path("art.drv") + ">pic.pli").c_str(), CFile::modeRead));
    PLImage stored;
    ASSERT_EQ(stored.Load(&entry, 0), 0);
    EXPECT_EQ(stored.GetHeader()->depth, 16);
    EXPECT_EQ(stored.GetWidth(), kWidth);
    r = Run({"drive", "list", "art.drv"});
    EXPECT_EQ(r.out, "pic.pli\npic.png\n");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"art.drv", "picture.ppm", "piped.bmp"}));
}

namespace {

// A PNG written with libpng's own writer: 16-bit or paletted, any size,
// rows made by `row(y, out)` (out holds one row of the file's samples).
bool WritePng(const std::string& path, int width, int height, int bitDepth, int colourType,
              const std::function<void(int, std::vector<png_byte>&)>& row)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color black{0, 0, 0};
        png_set_PLTE(png, info, &black, 1);
    }
    png_write_info(png, info);
    std::vector<png_byte> samples(png_get_rowbytes(png, info));
    for (int y = 0; y < height; ++y) {
        row(y, samples);
        png_write_row(png, samples.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

// Painting programs export 16-bit channels: each becomes the nearest 8-bit
// value, (v * 255 + 32767) / 65535, which dropping the low byte misses by
// one for about half of all values.
TEST_F(ImageInput, SixteenBitPngChannelsRoundToTheNearestEightBitValue)
{
    // 256 x 256 pixels: red takes every 16-bit value once, the others mix them.
    const auto sample = [](int pixel, int channel) {
        const uint32_t i = static_cast<uint32_t>(pixel);
        const uint32_t values[] = {i, 65535 - i, (i * 7919u) & 0xFFFF, (i * 40503u + 12345u) & 0xFFFF};
        return values[channel];
    };
    ASSERT_TRUE(WritePng(Path("deep.png"), 256, 256, 16, PNG_COLOR_TYPE_RGB_ALPHA, [&](int y, std::vector<png_byte>& out) {
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = sample(y * 256 + x, c);
                out[static_cast<size_t>((x * 4 + c) * 2)] = static_cast<png_byte>(v >> 8);
                out[static_cast<size_t>((x * 4 + c) * 2 + 1)] = static_cast<png_byte>(v);
            }
    }));
    const ToolResult r = Run({"image", "convert", "deep.png", "eight.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngPixels eight = ReadPngPixels(Path("eight.png"));
    ASSERT_EQ(eight.rgba.size(), size_t{256 * 256 * 4});
    int wrong = 0;
    for (int i = 0; i < 256 * 256; ++i)
        for (int c = 0; c < 4; ++c)
            wrong += eight.rgba[static_cast<size_t>(i * 4 + c)] != (sample(i, c) * 255 + 32767) / 65535;
    EXPECT_EQ(wrong, 0);
}

// A whole, valid PNG of 16000 x 16000 pixels (some 50 KB: one colour
// compresses well) is refused by its header, before 1 GB is set aside.
TEST_F(ImageInput, APngPastThePixelLimitIsRefusedBeforeItIsDecoded)
{
    ASSERT_TRUE(WritePng(Path("huge.png"), 16000, 16000, 1, PNG_COLOR_TYPE_PALETTE,
                         [](int, std::vector<png_byte>& out) { std::fill(out.begin(), out.end(), 0); }));
    for (const char* command : {"convert", "info"}) {
        SCOPED_TRACE(command);
        const ToolResult r = Run({"image", command, "huge.png", "huge.bmp"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("16000 x 16000 pixels is larger than the tool reads (at most 33554432 pixels)"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("huge.bmp")));
}
