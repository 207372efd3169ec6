// pallas font: text as people type it (UTF-8), BDF advances kept, damaged
// fonts refused; and the tool's conventions (--version, errors that say
// what is wrong).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Appends v lowest byte first, the order PSF 2 headers use. Each cast keeps the low 8 bits of the
// shifted value, so 32 becomes 20 00 00 00.
void Le32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// A PSF 2 font of 4 x 4 cells with a Unicode table: glyph 0 is 'e' (a full
// block), glyph 1 is U+00E9 'é' (one dot), glyph 2 is U+00E4 'ä' (two dots).
std::string Psf2WithTable()
{
    std::string font = "\x72\xb5\x4a\x86";
    // After the magic come seven words: version, header size, flags, glyph count, bytes per glyph,
    // height and width. With the magic that makes 8 x 4 = 32 bytes, the header size given here.
    Le32(font, 0);
    Le32(font, 32);
    Le32(font, 1);  // has a Unicode table
    Le32(font, 3);
    Le32(font, 4);
    Le32(font, 4);
    Le32(font, 4);
    // A row is one byte with its leftmost pixel in the top bit: 0xF0 inks columns 0 to 3, 0x80
    // column 0, and 0x90 columns 0 and 3. The explicit length 4 is needed because a plain literal
    // would end at the first zero row.
    font += std::string("\xF0\xF0\xF0\xF0", 4);
    font += std::string("\x80\x00\x00\x00", 4);
    font += std::string("\x90\x00\x00\x00", 4);
    // A table entry is the glyph's character in UTF-8, closed by 0xFF, a byte UTF-8 never
    // contains. Entries follow glyph order, so moving one gives its character to another glyph.
    font += "e\xFF";
    font += "\xC3\xA9\xFF";
    font += "\xC3\xA4\xFF";
    return font;
}

std::string Gzip(const std::string& data)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the worst case for this input, so one deflate call with Z_FINISH can
    // complete the stream and no output loop is needed. The resize below cuts it to the bytes
    // written.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A proportional BDF font: cell 11 x 4; 'i' advances 3, the space 4, 'W'
// 11; 'j' has ink left of the pen, which the font form cannot hold.
const char* kProportionalBdf =
    "STARTFONT 2.1\n"
    "FONT -test-prop\n"
    "SIZE 4 75 75\n"
    "FONTBOUNDINGBOX 11 4 0 0\n"
    "CHARS 4\n"
    "STARTCHAR space\nENCODING 32\nSWIDTH 0 0\nDWIDTH 4 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
    "STARTCHAR i\nENCODING 105\nDWIDTH 3 0\nBBX 1 4 1 0\nBITMAP\n80\n80\n80\n80\nENDCHAR\n"
    "STARTCHAR W\nENCODING 87\nDWIDTH 11 0\nBBX 10 4 0 0\nBITMAP\nFFC0\nFFC0\nFFC0\nFFC0\n"
    "ENDCHAR\n"
    "STARTCHAR j\nENCODING 106\nDWIDTH 3 0\nBBX 2 4 -1 0\nBITMAP\n40\n40\n40\nC0\nENDCHAR\n"
    "ENDFONT\n";

struct Png : PngPixels {
    // Ink means any alpha but 0, whatever the colour. Pixels are four bytes with alpha last: in a
    // picture 12 wide, pixel (2, 1) has its alpha at (12 + 2) * 4 + 3 = 59.
    bool Ink(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0; }
};

Png ReadPng(const std::string& path)
{
    // Fills the PngPixels base by aggregate initialisation, which works as long as Png declares no
    // constructor of its own.
    return Png{ReadPngPixels(path)};
}

// The columns of a rendered line that hold ink anywhere.
std::string InkColumns(const Png& png)
{
    // One character per column, so the string is as long as the picture is wide and comparing it
    // checks the width as well as the ink.
    std::string columns;
    for (int x = 0; x < png.width; ++x) {
        bool ink = false;
        for (int y = 0; y < png.height; ++y)
            ink = ink || png.Ink(x, y);
        columns.push_back(ink ? '#' : '.');
    }
    return columns;
}

// GoogleTest builds a new fixture for each test, so files never carry over between tests. Run
// hands the tool the same directory that Path looks in, so a bare name in the arguments and
// Path(name) mean one file.
class FontTool : public ::testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) { return RunTool(args, dir.Path()); }
    std::string Path(const char* name) { return dir.File(name); }
    TempDir dir;
};

}  // namespace

TEST_F(FontTool, RendersUtf8TextAndRefusesWhatTheFontFormCannotHold)
{
    WriteFileText(Path("accents.psf.gz"), Gzip(Psf2WithTable()));
    ToolResult r = Run({"font", "import", "accents.psf.gz", "fonts.drv>accents.anm"});
    ASSERT_EQ(r.status, 0) << r.err;

    // "éä e" as UTF-8: four characters, four glyph slots (Latin-1 bytes
    // would make six, two of them Ã).
    r = Run({"font", "render", "fonts.drv>accents.anm", "\xC3\xA9\xC3\xA4 e", "line.png",
             "--margin", "0", "--spacing", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    Png png = ReadPng(Path("line.png"));
    // é, ä, e at 0, 4 and 8 (the space has no glyph and is skipped): dots at
    // columns 0, 4 and 7, and the block of 'e' at 8 to 11.
    EXPECT_EQ(InkColumns(png), "#...#..#####");
    // A character that merely has no glyph is reported while the status stays 0, unlike the texts
    // below, which fail the whole command.
    EXPECT_NE(r.err.find("no glyph for U+0020"), std::string::npos) << r.err;

    struct Refused {
        const char* text;
        const char* reason;
    } refused[] = {
        {"price 5\xE2\x82\xAC", "U+20AC"},          // the euro sign is beyond U+00FF
        {"caf\xE9", "not UTF-8"},                   // a Latin-1 byte on its own
        {"\xC0\xA9", "not UTF-8"},                  // an overlong form of '©'
        {"\xF0\x9F\x98\x80 smile", "U+1F600"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.text);
        // Margin and spacing can stay at their defaults here, as no picture is compared.
        r = Run({"font", "render", "fonts.drv>accents.anm", c.text, "refused.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The cases share this name, so a picture left by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(Path("refused.png")));
    }
}

TEST_F(FontTool, BdfGlyphsKeepTheirAdvances)
{
    WriteFileText(Path("prop.bdf"), kProportionalBdf);
    ToolResult r = Run({"font", "import", "prop.bdf", "prop.anm"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What the font form could not keep is said: the ink of 'j' left of its pen.
    EXPECT_NE(r.err.find("1 glyphs have ink outside their advance"), std::string::npos) << r.err;

    // Traced for "i iW" at spacing 1: 'i' gives ".#" and a gap, the space three blank columns and
    // a gap, 'i' again ".#" and a gap, then ten columns of 'W'. That is 3 + 4 + 3 + 10 = 20
    // columns, since no spacing follows the last glyph.
    struct Case {
        const char* text;
        const char* spacing;  // import and render alike
        const char* columns;
    } cases[] = {
        // i (advance 3), space (4), i, W (11): glyph images are the advance
        // less the text spacing 1 wide, and the spacing makes up the rest.
        {"i iW", "1", ".#......#.##########"},
        {"ii", "1", ".#..#"},
        {"ii", "0", ".#..#."},
        // With spacing 2 the image of 'W' is 9 wide: its tenth column is cut.
        {"W W", "2", "#########......#########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " spacing " + c.spacing);
        // The import is repeated per case because the spacing decides how wide the glyph images
        // are cut. Rendering with another value than the import's would no longer add up to the
        // BDF advances.
        r = Run({"font", "import", "prop.bdf", "p.anm", "--spacing", c.spacing});
        ASSERT_EQ(r.status, 0) << r.err;
        r = Run({"font", "render", "p.anm", c.text, "p.png", "--margin", "0", "--spacing",
                 c.spacing});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(InkColumns(ReadPng(Path("p.png"))), c.columns);
    }
}

TEST_F(FontTool, DamagedFontsAreRefusedWithTheReason)
{
    const std::string psf = Psf2WithTable();
    const std::string gz = Gzip(psf);
    std::string damagedGz = gz;
    // A gzip stream ends in 8 bytes, a CRC-32 and then the length, so the sixth byte from the end
    // lies in the CRC. XOR with a non-zero value is sure to change it, while the compressed data
    // stays whole.
    damagedGz[damagedGz.size() - 6] ^= 0x55;  // the stored checksum no longer matches
    const std::string bdf = kProportionalBdf;
    std::string wrongRows = bdf;
    // The first match is the bitmap of 'i': four rows of three characters, 12 in all, become two
    // rows under an unchanged BBX.
    wrongRows.replace(wrongRows.find("80\n80\n80\n80\n"), 12, "80\n80\n");
    std::string wrongCount = bdf;
    // Only the declared count changes; the four glyphs stay as they were.
    wrongCount.replace(wrongCount.find("CHARS 4"), 7, "CHARS 9");
    // The cuts are placed by byte count. Dropping 3 bytes of the PSF removes exactly the entry for
    // U+00E4; 40 bytes leave the 32-byte header and two of three glyphs; 61 bytes from "STARTCHAR
    // W" end just after the first of its four bitmap rows. Changing the sample fonts means working
    // these out again.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"table.psf", psf.substr(0, psf.size() - 3), "Unicode table ends after 2 of 3 glyphs"},
        {"glyphs.psf", psf.substr(0, 40), "does not match its size"},
        {"cut.psf.gz", gz.substr(0, gz.size() / 2), "cut short"},
        {"bad.psf.gz", damagedGz, "damaged"},
        {"cut.bdf", bdf.substr(0, bdf.find("STARTCHAR W") + 61), "cut short"},
        {"noend.bdf", bdf.substr(0, bdf.find("ENDFONT")), "no ENDFONT"},
        {"rows.bdf", wrongRows, "2 bitmap rows where its BBX says 4"},
        {"count.bdf", wrongCount, "CHARS 9 but holds 4"},
        {"empty.bdf", "", "not a PSF or BDF font"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(Path(c.name), c.bytes);
        const ToolResult r = Run({"font", "import", c.name, "out.anm"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Checked after every case under one shared name, so a refused import must leave no output
        // at all.
        EXPECT_FALSE(fs::exists(Path("out.anm")));
    }
    // "." is the test's own directory, and the message must repeat the argument as it was given.
    const ToolResult folder = Run({"font", "import", ".", "out.anm"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find(". is a folder, not a file"), std::string::npos) << folder.err;
}

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kTerminusOtb = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
const char* const kTerminusPsf = "/usr/share/consolefonts/Uni2-Terminus16.psf.gz";

// Lets a test skip instead of fail on a machine without the fonts. An empty list counts as
// present.
bool HaveFiles(std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
        if (!fs::exists(path))
            return false;
    return true;
}

std::string FileBytes(const std::string& path)
{
    // Used for fonts and glyph maps, so the text reader has to hand back binary content unchanged,
    // zero bytes included.
    return ReadFileText(path);
}

// The glyph map an import wrote, read by the library.
void LoadMap(PLGlyphMap& map, const std::string& path)
{
    const std::string bytes = FileBytes(path);
    // ASSERT macros need a function returning void, hence the map as a reference parameter.
    // Success is 1 here, whereas PLImage::Load reports it as 0.
    ASSERT_EQ(map.LoadFromMemory(bytes.data(), bytes.size()), 1) << path;
}

// Opens a font directly in FreeType to give the expected metrics and bitmaps, independent of the
// tool. It owns both handles for the length of a test.
struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeType(const char* path, int pixels)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path, 0, &face);
        // A width of 0 means the same as the height.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    }
    ~FreeType()
    {
        // The face goes first: closing the library also destroys the faces still open in it, so
        // the reverse order would release the face twice.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// HarfBuzz's shaped advance sum of a UTF-8 text at `pixels` per em, in pixels.
double ShapedWidth(const char* path, int pixels, const std::string& text)
{
    hb_blob_t* blob = hb_blob_create_from_file(path);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Scaling by 64 makes HarfBuzz answer in 64ths of a pixel, so fractions survive in the integer
    // advances. At 16 pixels an em is 1024 units, and an advance of 672 is 10.5 pixels once the
    // sum is divided by 64.
    hb_font_set_scale(font, pixels * 64, pixels * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
    // Takes script, direction and language from the text just added, so it must stand between
    // adding and shaping. The samples mix Latin, Greek and Cyrillic.
    hb_buffer_guess_segment_properties(buffer);
    // With no feature list the default features apply, kerning among them.
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    // The array belongs to the buffer, so the sum has to be finished before the buffer is
    // destroyed.
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int64_t sum = 0;
    for (unsigned i = 0; i < count; ++i)
        sum += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return static_cast<double>(sum) / 64.0;
}

}  // namespace

TEST_F(FontTool, TerminusBitmapStrikeImportsAsItsConsoleFont)
{
    if (!HaveFiles({kTerminusOtb, kTerminusPsf}))
        GTEST_SKIP() << "the Terminus fonts are not installed (scripts/install-deps.sh)";
    // The same Terminus 16 drawn through both readers: the console font by
    // the PSF reader, the bitmap strike through FreeType in monochrome.
    ASSERT_EQ(Run({"font", "import", kTerminusPsf, "psf.anm"}).status, 0);
    ToolResult r = Run({"font", "import", kTerminusOtb, "otb.anm", "--size", "16", "--mono",
                        "--spacing", "0", "--chars", "20-7E,A0-FF"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Every printable Latin-1 character but the soft hyphen, which one
    // shows and the other does not.
    std::string text;
    // Leaves 0x21 to 0x7E (94 characters) and 0xA1 to 0xFF without 0xAD (94 more), 188 in all, the
    // count the width check below relies on.
    for (int c = 0x21; c <= 0xFF; ++c) {
        if ((c >= 0x7F && c <= 0xA0) || c == 0xAD)
            continue;
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            // Two-byte UTF-8, with the shift binding tighter than the OR: 0xE9 gives 0xC0 | 3 =
            // 0xC3, then 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    for (const char* font : {"psf", "otb"}) {
        r = Run({"font", "render", std::string(font) + ".anm", text, std::string(font) + ".png",
                 "--spacing", "0", "--margin", "0", "--background", "000000"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Png psf = ReadPng(Path("psf.png"));
    const Png otb = ReadPng(Path("otb.png"));
    // 188 cells of 8 pixels make 1504. The size checks are fatal because the loop below indexes
    // both pictures with the length of the first.
    ASSERT_EQ(psf.width, 8 * 188);
    ASSERT_EQ(otb.width, psf.width);
    ASSERT_EQ(otb.height, psf.height);
    // Counts bytes, not pixels: one differing pixel can add up to four.
    int differing = 0;
    for (size_t i = 0; i < psf.rgba.size(); ++i)
        differing += psf.rgba[i] != otb.rgba[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(FontTool, SmoothGlyphsKeepFreeTypeCoverageAsAlpha)
{
    if (!HaveFiles({kDejaVuSans}))
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/install-deps.sh)";
    ToolResult r = Run({"font", "import", kDejaVuSans, "dv.anm", "--size", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    PLGlyphMap map;
    // The import to dv.anm also writes the map dv.glm and one dv_NNN.pli image per frame, which
    // are read below.
    LoadMap(map, Path("dv.glm"));
    FreeType ft(kDejaVuSans, 16);
    // FreeType gives the ascender in 64ths of a pixel; adding 63 before the shift rounds up. 950
    // gives 1013 >> 6 = 15, and so does an exact 960.
    const int ascent = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
    EXPECT_EQ(map.GetAscent(), ascent);
    // A Latin letter, one with a descender and a bearing left of the pen,
    // an accented one, Greek and Cyrillic (the last two above Latin-1).
    for (const uint32_t code : {0x41u, 0x6Au, 0xE9u, 0x3A9u, 0x416u}) {
        SCOPED_TRACE(code);
        PLGlyphInfo info{};
        ASSERT_TRUE(map.Find(code, info));
        // The flags must match the way the importer rasterises, or the coverage would differ
        // through hinting alone.
        ASSERT_EQ(FT_Load_Char(ft.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT), 0);
        // Refers to the face's single glyph slot, which the next FT_Load_Char overwrites, so it is
        // valid for this round of the loop.
        const FT_Bitmap& bitmap = ft.face->glyph->bitmap;
        PLImage image;
        char name[32];
        // Frame numbers are padded to three digits: frame 7 is dv_007.pli.
        std::snprintf(name, sizeof name, "dv_%03d.pli", info.frame);
        ASSERT_EQ(image.Load(Path(name).c_str()), 0) << name;
        ASSERT_EQ(image.GetDepth(), 32);
        // The column of the image where FreeType's bitmap starts, both being measured from the
        // pen: a bitmap at 1 in an image starting at -1 begins in column 2.
        const int x0 = ft.face->glyph->bitmap_left - info.left;
        // The same for rows. bitmap_top counts up from the baseline, so ascent less it is the
        // distance from the line's top: ascent 15, top 12 and an image offset of 2 give row 1.
        const int y0 = ascent - ft.face->glyph->bitmap_top - image.GetHeader()->yOffset;
        int inked = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                const int gx = x - x0;
                const int gy = y - y0;
                const bool inside = gx >= 0 && gy >= 0 && gx < static_cast<int>(bitmap.width) &&
                                    gy < static_cast<int>(bitmap.rows);
                // Rows are pitch bytes apart, which may exceed the width. Image pixels outside the
                // bitmap must have alpha 0.
                const int expected = inside ? bitmap.buffer[gy * bitmap.pitch + gx] : 0;
                const unsigned char* p = image.GetPixelAddress(x, y);
                ASSERT_EQ(p[3], expected) << x << "," << y;
                inked += expected != 0;
            }
        }
        // Without this, two blank glyphs, or offsets that put the bitmap outside the image, would
        // compare as equal zeros and pass.
        EXPECT_GT(inked, 10);
    }
}

TEST_F(FontTool, KernedWidthsMatchHarfBuzz)
{
    if (!HaveFiles({kDejaVuSans}))
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/install-deps.sh)";
    for (const char* size : {"12", "16", "24"}) {
        SCOPED_TRACE(size);
        ToolResult r = Run({"font", "import", kDejaVuSans, "dv.anm", "--size", size});
        ASSERT_EQ(r.status, 0) << r.err;
        PLUnicodeFont font;
        // The widths below are measured with the glyph map alone; no glyph image is loaded.
        LoadMap(font.GetGlyphMap(), Path("dv.glm"));
        ASSERT_GT(font.GetGlyphMap().GetKerningCount(), 0u);
        double worst = 0;
        for (const char* text :
             {"AVATAR", "To Ty Yo Wa", "LT VA P. F, r.", "\xD0\x93\xD0\xB4\xD0\xB5 \xD0\xA2\xD1\x8B?",
              "\xCE\x91\xCE\xA5\xCE\xA4\xCE\x9F \xCE\xA4\xCE\xB1", "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\xBB\xC3\xB3\xC5\x82w",
              "Kerning makes \"AV\" and \"To\" sit closer than HH."}) {
            const double shaped = ShapedWidth(kDejaVuSans, std::atoi(size), text);
            const double ours = font.GetUtf8Width(text);
            // The limit of one pixel holds for the whole text, so the long last sentence gets no
            // more slack than "AVATAR".
            EXPECT_LE(std::abs(ours - shaped), 1.0) << text;
            worst = std::max(worst, std::abs(ours - shaped));
        }
        std::printf("kerned widths at %s px: worst difference from HarfBuzz %.3f px\n", size, worst);
        // Kerning is really there: "AV" and "To" sit closer.
        EXPECT_LT(font.GetGlyphMap().Kerning('A', 'V'), 0);
        EXPECT_LT(font.GetGlyphMap().Kerning('T', 'o'), 0);
    }
}

TEST_F(FontTool, UnicodeTextRendersAndCountsWhatTheFontLacks)
{
    if (!HaveFiles({kDejaVuSans}))
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/install-deps.sh)";
    ASSERT_EQ(Run({"font", "import", kDejaVuSans, "fonts.drv>dv.anm", "--size", "14"}).status, 0);
    // Polish, Greek, Cyrillic, and two kana the default characters leave out.
    const char* text = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xCE\xB3\xCE\xB5\xCE\xB9\xCE\xAC "
                       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE3\x81\x8B\xE3\x81\xAA";
    ToolResult r = Run({"font", "render", "fonts.drv>dv.anm", text, "line.png", "--margin", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Missing characters and damaged UTF-8 are counted separately, and missing ones leave the
    // status at 0.
    EXPECT_NE(r.err.find("2 characters the font lacks and 0 damaged"), std::string::npos) << r.err;
    const Png png = ReadPng(Path("line.png"));
    const std::string columns = InkColumns(png);
    // With margin 0 the first letter's ink has to begin in the very first column.
    EXPECT_EQ(columns.find('#'), 0u);
    EXPECT_GT(png.width, 150);
    // Wrapped to 60 pixels and centred: more lines, none wider.
    r = Run({"font", "render", "fonts.drv>dv.anm", text, "box.png", "--margin", "0", "--width",
             "60", "--align", "centre"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Png box = ReadPng(Path("box.png"));
    EXPECT_LE(box.width, 60);
    // line.png is the unwrapped text, so its height stands for one line and the box must be at
    // least four lines tall.
    EXPECT_GE(box.height, 4 * png.height);
}

TEST_F(FontTool, DamagedOrUnsuitableOutlineFontsAreRefusedByName)
{
    if (!HaveFiles({kDejaVuSans, kTerminusOtb}))
        GTEST_SKIP() << "DejaVu Sans or Terminus is not installed (scripts/install-deps.sh)";
    const std::string dejavu = FileBytes(kDejaVuSans);
    std::string wrecked = dejavu;
    // An sfnt file starts with a 12-byte header, followed by 16-byte table records. This
    // overwrites the space of 20 records, bytes 12 to 331, and leaves the header so that the file
    // still looks like a font.
    for (size_t i = 12; i < 12 + 16 * 20; ++i)  // the table directory
        wrecked[i] = static_cast<char>(0xEE);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string bytes;  // written to the first argument when not empty
        const char* reason;
    };
    const Case cases[] = {
        {"cut short", {"cut.ttf", "--size", "16"}, dejavu.substr(0, 3000), "cut.ttf: "},
        {"table directory destroyed", {"wreck.ttf", "--size", "16"}, wrecked, "wreck.ttf: "},
        {"OpenType tag and nothing else", {"tag.otf", "--size", "16"}, "OTTO", "tag.otf: not a font FreeType reads"},
        {"no size", {kDejaVuSans}, "", "needs --size"},
        {"size beyond the largest", {kDejaVuSans, "--size", "5000"}, "", "--size"},
        {"no such strike", {kTerminusOtb, "--size", "13"}, "", "without a 13-pixel strike (it has 12, 14"},
        {"bad ranges", {kDejaVuSans, "--size", "16", "--chars", "7E-20"}, "", "ends before it starts"},
        {"nothing asked for is there", {kDejaVuSans, "--size", "16", "--chars", "E000-E0FF"}, "",
         "none of the characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without bytes name installed fonts, which are read where they are and must not be
        // written.
        if (!c.bytes.empty())
            WriteFileText(Path(c.args[0].c_str()), c.bytes);
        std::vector<std::string> args = {"font", "import", c.args[0], "out.anm"};
        // The font comes first in args and is already placed, so the options are appended from the
        // second element, after the output name.
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const ToolResult r = Run(args);
        // The cases mix bad files with bad options, so any non-zero status passes.
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Exactly one line end: the refusal is a single line with no usage text or second message
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.anm")));
        EXPECT_FALSE(fs::exists(Path("out.glm")));
    }
}

TEST(ToolConventions, VersionIsTheProjectVersionEverywhere)
{
    TempDir dir;
    const ToolResult r = RunTool({"--version"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("pallas ") + PALLAS_VERSION + "\n");
    const std::string pc = ReadFileText(PALLAS_PC_FILE);
    // The line end is part of the search, so a longer version that merely begins with this one
    // does not match.
    EXPECT_NE(pc.find(std::string("Version: ") + PALLAS_VERSION + "\n"), std::string::npos) << pc;
}

TEST(ToolConventions, AMalformedNumberInAnimationTextIsAnErrorOfTheTool)
{
    TempDir dir;
    WriteFileText(dir.File("bad.txt"), "Animation x Layer 0 Frame 1 two @ End End");
    const ToolResult r = RunTool({"anim", "import", "bad.txt", "drive.drv>bad.anm"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so the file name, the double space and the line end are
    // all fixed by this test.
    EXPECT_EQ(r.err, "pallas anim: bad.txt: Line 1:  Expecting number, found [two].\n");
    // The part of the target before '>' is the file on disk; a failed import must not even create
    // it.
    EXPECT_FALSE(fs::exists(dir.File("drive.drv")));
}
