// pallas image, anim, font and demo, checked against the library's own results.
#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <memory>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// A 24-bit test card with a key-coloured border, so trimming has work to do.
void MakeCard(PLImage& image, int width, int height)
{
    image.Create(PL_IMAGE_UNCOMPRESSED, width, height, 24, -1, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image.GetPixelAddress(x, y);
            // The border is 3 columns left, 1 right, 2 rows above and 4 below, uneven so that
            // mixed-up sides show. On a 13 x 9 card the inside is x 3 to 11 and y 2 to 4: 9 x 3
            // pixels at offset (3, 2).
            const bool border = x < 3 || y < 2 || x >= width - 1 || y >= height - 4;
            // Bytes are in the order blue, green, red, so the border is pure green, the colour
            // key.
            p[0] = border ? 0x00 : static_cast<unsigned char>(x * 17);
            p[1] = border ? 0xFF : static_cast<unsigned char>(y * 29);
            // Bit 0x40 keeps red above zero inside the border, so no inner pixel can equal the key
            // and be trimmed or turned transparent by chance. The bit also survives the cut to
            // five bits of red.
            p[2] = border ? 0x00 : static_cast<unsigned char>((x * y) | 0x40);
        }
}

// The pixel rows of an uncompressed image, without the padding and spare bytes.
std::string Rows(PLImage& image)
{
    std::string rows;
    const int rowBytes = image.GetWidth() * image.GetBytesPerPixel();
    // The address is asked for anew on each row, so the result does not depend on how far apart
    // rows lie in memory.
    for (int y = 0; y < image.GetHeight(); ++y)
        rows.append(reinterpret_cast<const char*>(image.GetPixelAddress(0, y)), rowBytes);
    return rows;
}

// Takes the stored data as it lies, for RLE images, where rows have no fixed length and Rows would
// not apply.
std::string PixelData(PLImage& image)
{
    return std::string(reinterpret_cast<const char*>(image.GetPixelBuffer()),
                       image.GetHeader()->size);
}


// Each test gets a new fixture object and so its own directory. The tool runs inside it and takes
// bare file names, while library calls in the test process need the full name from Path.
class AssetTool : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    TempDir dir;
};

}  // namespace

TEST_F(AssetTool, ConvertsLikeTheLibrary)
{
    PLImage card;
    MakeCard(card, 13, 9);
    // Success is 0 for SaveBMP, LoadBMP and the image's Load, but 1 for the image's Save and the
    // animation's Load; the checks in these tests follow that.
    ASSERT_EQ(card.SaveBMP(Path("card.bmp").c_str()), 0);

    // The options go to the tool; flags and depth steer the same conversion made through the
    // library.
    struct Case {
        std::vector<std::string> options;
        unsigned long flags;
        int depth;
    } cases[] = {
        {{"--depth", "16"}, PL_IMAGE_UNCOMPRESSED, 16},
        {{"--depth", "15"}, PL_IMAGE_UNCOMPRESSED, 15},
        {{"--rle"}, PL_IMAGE_RLE, 16},
        {{"--rle-table"}, PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16},
        {{"--rle", "--depth", "15"}, PL_IMAGE_RLE, 15},
    };
    for (const Case& c : cases) {
        // With a single option, front and back are the same word, so the trace reads "--rle
        // --rle".
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        std::vector<std::string> args{"image", "convert", "card.bmp", "out.pli"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;

        // The expected image is built in steps: first 16 bits uncompressed, then RLE if asked for,
        // then 15 bits. Convert hands back a new image here, which the unique_ptr owns.
        std::unique_ptr<PLImage> expected(card.Convert(c.flags == PL_IMAGE_UNCOMPRESSED
                                                           ? PL_IMAGE_UNCOMPRESSED
                                                           : PL_IMAGE_UNCOMPRESSED,
                                                       16, 0));
        // The new image is made from the old one before reset deletes the old one, so the source
        // is still alive during the conversion.
        if (c.flags != PL_IMAGE_UNCOMPRESSED)
            expected.reset(expected->Convert(c.flags, 16, 0));
        // With 1 as the last argument the image itself is converted, so the return value is not
        // taken and expected stays the owner.
        if (c.depth == 15)
            expected->Convert(expected->GetHeader()->flags, 15, 1);
        PLImage got;
        ASSERT_EQ(got.Load(Path("out.pli").c_str()), 0);
        // The whole header is compared as bytes, so size, depth, flags and every other field must
        // agree, not just the pixels.
        EXPECT_EQ(std::memcmp(got.GetHeader(), expected->GetHeader(), sizeof(PLImageHeader)), 0);
        // Padding at the row ends may differ between equal uncompressed images, so only their
        // visible bytes count. RLE data has to match byte for byte.
        if (c.flags == PL_IMAGE_UNCOMPRESSED)
            EXPECT_EQ(Rows(got), Rows(*expected));
        else
            EXPECT_EQ(PixelData(got), PixelData(*expected));
    }
}

TEST_F(AssetTool, TrimsAndRoundTripsThroughPngAndBmp)
{
    PLImage card;
    MakeCard(card, 13, 9);
    ASSERT_EQ(card.Save(Path("card.pli").c_str()), 1);

    // An ordinary image's PNG shows the key colour as a colour; --keyed
    // makes it transparent, as a keyed sprite draws.
    ToolResult r;
    for (const bool keyed : {true, false}) {  // the opaque PNG is used below
        SCOPED_TRACE(keyed ? "--keyed" : "ordinary");
        std::vector<std::string> args{"image", "convert", "card.pli", "card.png"};
        if (keyed)
            args.push_back("--keyed");
        r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const PngPixels png = ReadPngPixels(Path("card.png"));
        ASSERT_EQ(png.width, 13);
        ASSERT_EQ(png.height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                // The library's pixels are blue, green, red and the PNG's are red, green, blue,
                // alpha, hence the crossed indices 0 and 2 below.
                const unsigned char* want = card.GetPixelAddress(x, y);
                const unsigned char* got = &png.rgba[(y * 13 + x) * 4];
                const bool key = want[0] == 0 && want[1] == 0xFF && want[2] == 0;
                ASSERT_EQ(got[0], want[2]);
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[2], want[0]);
                // Alpha is 0 only when --keyed was given and the pixel has the key colour. The
                // colour bytes are checked in both runs, so a transparent pixel must still be
                // green underneath.
                ASSERT_EQ(got[3], keyed && key ? 0 : 255) << x << "," << y;
            }
    }

    // PNG in, trimmed image file out: the key border goes, the offsets stay.
    r = Run({"image", "convert", "card.png", "trim.pli", "--trim"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The offset is the card's 3 border columns on the left and 2 border rows on top.
    EXPECT_NE(r.out.find("trimmed from 13 x 9 at (3, 2)"), std::string::npos) << r.out;
    PLImage trimmed;
    ASSERT_EQ(trimmed.Load(Path("trim.pli").c_str()), 0);
    PLImage reference;
    MakeCard(reference, 13, 9);
    // The library's own trimming sets the standard: the tool's file must have the same header,
    // offsets included, and the same rows.
    reference.Shrink();
    EXPECT_EQ(std::memcmp(trimmed.GetHeader(), reference.GetHeader(), sizeof(PLImageHeader)), 0);
    EXPECT_EQ(Rows(trimmed), Rows(reference));

    // And back out as a BMP that the library reads as the same pixels.
    r = Run({"image", "convert", "trim.pli", "trim.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    PLImage bmp;
    ASSERT_EQ(bmp.LoadBMP(Path("trim.bmp").c_str()), 0);
    EXPECT_EQ(Rows(bmp), Rows(reference));

    r = Run({"image", "info", "trim.pli", "trim.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The trim line can only stem from the image file's header, which keeps the offset and the
    // untrimmed 13 x 9 size.
    EXPECT_NE(r.out.find("trim        offset (3, 2) of 13 x 9"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BMP"), std::string::npos);
}

TEST_F(AssetTool, FailedConversionsWriteNothing)
{
    PLImage card;
    // A 5 x 5 card is all key colour, as rows from 1 on already count as lower border. That does
    // no harm, since no conversion here should get as far as writing pixels.
    MakeCard(card, 5, 5);
    ASSERT_EQ(card.Save(Path("card.pli").c_str()), 1);
    // The file starts with the signature of an image file, so it is recognised as one and fails on
    // what comes after.
    WriteFileText(Path("junk.pli"), "PLIM but not really");
    struct Case {
        std::vector<std::string> args;
        // Status 2 stands for a request the tool refuses, such as an option that does not suit the
        // output, an unknown extension or a depth of 12. Status 1 stands for an input that is
        // missing or cannot be loaded.
        int status;
    } cases[] = {
        {{"image", "convert", "card.pli", "out.bmp", "--rle"}, 2},
        {{"image", "convert", "card.pli", "out.gif"}, 2},
        {{"image", "convert", "missing.pli", "out.pli"}, 1},
        {{"image", "convert", "junk.pli", "out.pli"}, 1},
        {{"image", "convert", "card.pli", "out.pli", "--depth", "12"}, 2},
    };
    for (const Case& c : cases) {
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[2] << " " << r.err;
        EXPECT_FALSE(r.err.empty());
        // Looking through the whole directory, and not just for the output name, also catches
        // temporary files left behind.
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "card.pli" || name == "junk.pli") << name;
        }
    }
}

// Failures read as words: the file error's cause and the system's text, the
// loader's result as text, never a bare code or the system's text for a
// number that is not the system's.
TEST_F(AssetTool, LoadFailuresReadAsText)
{
    WriteFileText(Path("junk.pli"), "PLIM but not really");
    WriteFileText(Path("short.bmp"), "BM");
    // A 2 x 2, 24-bit BMP whose pixel data is missing: the library's loader
    // takes such a file and refuses it.
    std::string cut = "BM" + std::string(8, '\0') + std::string("\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 20) +
                      std::string(24, '\0');
    // The 54 bytes are complete headers: pixel offset 0x36 (54), header size 0x28 (40), 2 x 2
    // pixels, one plane, 0x18 (24) bits. Two rows of 6 bytes padded to 8 should follow, but the
    // file ends there. The length 20 given above keeps the zeros inside the literal.
    WriteFileText(Path("cut.bmp"), cut);
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {"missing.pli", "file not found ("},
        {"junk.pli", "junk.pli: an image file of an unknown version"},
        {"short.bmp", "short.bmp: not an image the tool reads"},
        {"cut.bmp", "cut.bmp: the BMP pixel data is cut short"},
    };
    for (const Case& c : cases) {
        const ToolResult r = Run({"image", "convert", c.input, "out.pli"});
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("code"), std::string::npos) << r.err;
        // "Unknown error" is the C library's answer to a number it has no text for, so finding it
        // would mean that a loader's result was passed off as a system error.
        EXPECT_EQ(r.err.find("Unknown error"), std::string::npos) << r.err;
    }
}

TEST_F(AssetTool, AnimationsRoundTripThroughTextOnDiskAndInDrives)
{
    PLAnimation walk;
    walk.SetName("walk");
    walk.SetFPS(12);
    walk.SetLoopFlags(1);
    walk.SetSize(32, 48);
    walk.SetNumberOfFrames(2);
    walk.LayerAdd(7, -1);
    // A frame record can be longer than PLAnimationFrame, so the buffer takes its size from the
    // animation. The known fields are copied to its start and the rest stays zero.
    std::vector<unsigned char> record(walk.GetFrameStructureSize(), 0);
    PLAnimationFrame frame{};
    frame.image = static_cast<int16_t>(walk.ImageNameAdd("walk:I1", -1));
    frame.x = -3;
    frame.y = 5;
    frame.flags = 9;
    std::memcpy(record.data(), &frame, sizeof frame);
    // Only frame 0 of layer 0 gets a record; frame 1 is left empty on purpose and is checked after
    // the round trip.
    walk.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), 0);
    {
        // The block ends the file's life, which closes it before the tool opens the same file.
        CFile file;
        ASSERT_TRUE(file.Open(Path("walk.anm").c_str(), CFile::modeCreate | CFile::modeReadWrite));
        walk.Save(&file);
    }

    ToolResult r = Run({"anim", "export", "walk.anm", "walk.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    char* text = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&text, &length);
    walk.Export(memory);
    // The stream must be closed before text and length are read, as open_memstream only settles
    // them on a flush or close. The buffer then belongs to the caller, hence the free below.
    std::fclose(memory);
    EXPECT_EQ(ReadFileText(Path("walk.txt")), std::string(text, length));
    std::free(text);

    // The part after > names an entry inside the drive file. No earlier step made game.drv, so the
    // import has to create it.
    r = Run({"anim", "import", "walk.txt", "game.drv>walk.anm", "--strict"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // an exported text holds no word the import skips
    r = Run({"anim", "info", "game.drv>walk.anm", "--frames"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("animation \"walk\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fps 12"), std::string::npos);
    EXPECT_NE(r.out.find("frame size 32 x 48"), std::string::npos);
    EXPECT_NE(r.out.find("layer 0  id 7"), std::string::npos);
    EXPECT_NE(r.out.find("frame   0  image   0 walk:I1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("at (-3, 5)  flags 9"), std::string::npos);

    // The drive's entry loads in the library as the same animation.
    PLDataFile stream;
    ASSERT_TRUE(stream.Open((dir.File("game.drv") + ">walk.anm").c_str(), CFile::modeRead));
    PLAnimation back;
    ASSERT_EQ(back.Load(&stream), 1);
    EXPECT_EQ(back.GetNumberOfFrames(), 2);
    // Frame 1 never got a record, and -1 marks it as having no image. The unary plus makes a copy,
    // because the check takes its arguments by reference and a packed field cannot be bound that
    // way.
    EXPECT_EQ(+back.FrameGet(0, 1)->image, -1);  // packed records: read by value
    EXPECT_EQ(+back.FrameGet(0, 0)->flags, 9);

    WriteFileText(Path("bad.txt"), "Animation x Layer 0 Frame 1 two");
    // This import runs without --strict, so the text has to be refused as an error in itself, and
    // no half-made animation may stay behind.
    r = Run({"anim", "import", "bad.txt", "bad.anm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(Path("bad.anm")));
}

namespace {

// A PSF 2 font of 256 glyphs, 6 x 4, without a Unicode table; glyph 'A'
// (65) is a frame, 'B' a single dot, the rest blank.
std::string MakePsf2()
{
    std::string font;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            font.push_back(static_cast<char>(v >> (8 * i)));
    };
    font += "\x72\xb5\x4a\x86";
    // Seven numbers follow the 4-byte signature and make up the 32-byte header: version 0, header
    // size 32, flags 0 (no Unicode table), 256 glyphs, 4 bytes a glyph, height 4, width 6.
    le32(0);
    le32(32);
    le32(0);
    le32(256);
    le32(4);
    le32(4);
    le32(6);
    // A row of 6 pixels is rounded up to one byte, so each glyph takes 4 bytes and glyph n starts
    // at n * 4.
    std::string glyphs(256 * 4, '\0');
    // The top bit is the leftmost pixel: 0xFC sets all six, 0x84 only the first and the last,
    // which gives a hollow frame.
    const unsigned char a[4] = {0xFC, 0x84, 0x84, 0xFC};
    std::memcpy(&glyphs[65 * 4], a, 4);
    // Row 1 of 'B': 0x20 is the third bit from the top, so the dot lies at (2, 1).
    glyphs[66 * 4 + 1] = static_cast<char>(0x20);
    return font + glyphs;
}

}  // namespace

TEST_F(AssetTool, ImportsFontsAndRendersText)
{
    WriteFileText(Path("tiny.psf"), MakePsf2());
    fs::create_directories(dir.Path() / "fonts");
    ToolResult r = Run({"font", "import", "tiny.psf", "fonts/tiny.anm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("cell 6 x 4, 256 glyphs"), std::string::npos) << r.out;

    PLAnimation font;
    {
        CFile file;
        ASSERT_TRUE(file.Open(Path("fonts/tiny.anm").c_str(), CFile::modeRead));
        ASSERT_EQ(font.Load(&file), 1);
    }
    ASSERT_EQ(font.GetNumberOfFrames(), 256);
    EXPECT_EQ(font.GetWidth(), 6u);
    // Frames are numbered by character code, so frame 65 is 'A'. The plus again copies the packed
    // field.
    const int index = +font.FrameGet(0, 65)->image;
    ASSERT_GE(index, 0);
    PLImage glyph;
    // The image name stored in the font is relative to the font's own directory, so fonts/ has to
    // be put in front.
    ASSERT_EQ(glyph.Load((dir.File("fonts/") + font.ImageNameGet_s(index)->name).c_str()), 0);
    ASSERT_EQ(glyph.GetDepth(), 16);
    ASSERT_EQ(glyph.GetWidth(), 6);
    // Ink where the bits are set, the colour key elsewhere (0x00FF00 reads
    // back from 16 bits without its two low green bits).
    const unsigned long key = 0x00FC00;
    // In 'A' the corner (0, 0) and the end of the last row (5, 3) belong to the frame, while (2,
    // 1) lies in its hollow.
    EXPECT_NE(glyph.GetPixel(0, 0), key);
    EXPECT_EQ(glyph.GetPixel(2, 1), key);
    EXPECT_NE(glyph.GetPixel(5, 3), key);

    // A BDF font goes the same way.
    WriteFileText(Path("tiny.bdf"),
                  "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nCHARS 1\n"
                  "STARTCHAR A\nENCODING 65\nBBX 4 4 0 0\nBITMAP\nF0\n90\n90\nF0\nENDCHAR\n"
                  "ENDFONT\n");
    r = Run({"font", "import", "tiny.bdf", "game.drv>bdf.anm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 glyphs"), std::string::npos) << r.out;

    r = Run({"font", "render", "fonts/tiny.anm", "ABA", "text.png", "--margin", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngPixels png = ReadPngPixels(Path("text.png"));
    EXPECT_EQ(png.width, 3 * 6 + 2);  // three advances plus two spacings
    EXPECT_EQ(png.height, 4);
    EXPECT_EQ(png.rgba[3], 255);                   // ink at the first glyph's corner
    // Pixel (2, 1) of the text is the hollow of the first 'A'; the + 3 picks its alpha byte.
    EXPECT_EQ(png.rgba[(1 * png.width + 2) * 4 + 3], 0);  // transparent inside it

    // 00FF00 is the colour key itself, so ink in that colour would vanish when drawn. The tool
    // refuses it as a bad request, with status 2.
    r = Run({"font", "import", "tiny.bdf", "x.anm", "--color", "00FF00"});
    EXPECT_EQ(r.status, 2);
}

TEST(DemoTool, RunsToCompletionAndWritesItsFiles)
{
    TempDir dir;
    const ToolResult r = RunTool({"demo", "scene"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"scene/demo.drv", "scene/frame_0.png", "scene/frame_0.bmp",
                             "scene/frame_3.png", "scene/assets/hero.anm", "scene/assets/hero.txt"})
        EXPECT_TRUE(fs::exists(dir.Path() / name)) << name;
    const PngPixels frame = ReadPngPixels(dir.File("scene/frame_0.png"));
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    PLImage bmp;
    EXPECT_EQ(bmp.LoadBMP(dir.File("scene/frame_0.bmp").c_str()), 0);
    EXPECT_EQ(bmp.GetWidth(), 320);
    // A 16-bit BMP carries the 5-6-5 masks, so that other programs show it.
    const std::string bytes = ReadFileText(dir.File("scene/frame_0.bmp"));
    // The 12 bytes of masks follow the 14-byte file header and the 40-byte info header, so the
    // file needs at least 66 bytes before substr may look at them.
    ASSERT_GE(bytes.size(), 66u);
    // Low byte first these are 0xF800, 0x07E0 and 0x001F for red, green and blue. The length 12 is
    // needed because the literal starts with a zero byte.
    EXPECT_EQ(bytes.substr(54, 12), std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12));

    // The upper-case pattern has to match lower-case entry names, and comparing the whole output
    // also fixes the order and rules out further matches.
    const ToolResult list = RunTool({"drive", "list", "scene/demo.drv", "*.ANM"}, dir.Path());
    EXPECT_EQ(list.out, "font.anm\nhero.anm\ntiles.anm\nwalk.anm\n");
}
