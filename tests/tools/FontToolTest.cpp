// pallas font: text as people type it (UTF-8), BDF advances kept, damaged
// fonts refused; and the tool's conventions (--version, errors that say
// what is wrong).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "PallasCore.h"
#include "PngPixels.h"
#include "ToolRunner.h"

namespace fs = std::filesystem;

namespace {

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
    Le32(font, 0);
    Le32(font, 32);
    Le32(font, 1);  // has a Unicode table
    Le32(font, 3);
    Le32(font, 4);
    Le32(font, 4);
    Le32(font, 4);
    font += std::string("\xF0\xF0\xF0\xF0", 4);
    font += std::string("\x80\x00\x00\x00", 4);
    font += std::string("\x90\x00\x00\x00", 4);
    font += "e\xFF";
    font += "\xC3\xA9\xFF";
    font += "\xC3\xA4\xFF";
    return font;
}

std::string Gzip(const std::string& data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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
    bool Ink(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0; }
};

Png ReadPng(const std::string& path)
{
    return Png{ReadPngPixels(path)};
}

// The columns of a rendered line that hold ink anywhere.
std::string InkColumns(const Png& png)
{
    std::string columns;
    for (int x = 0; x < png.width; ++x) {
        bool ink = false;
        for (int y = 0; y < png.height; ++y)
            ink = ink || png.Ink(x, y);
        columns.push_back(ink ? '#' : '.');
    }
    return columns;
}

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
        r = Run({"font", "render", "fonts.drv>accents.anm", c.text, "refused.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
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
    damagedGz[damagedGz.size() - 6] ^= 0x55;  // the stored checksum no longer matches
    const std::string bdf = kProportionalBdf;
    std::string wrongRows = bdf;
    wrongRows.replace(wrongRows.find("80\n80\n80\n80\n"), 12, "80\n80\n");
    std::string wrongCount = bdf;
    wrongCount.replace(wrongCount.find("CHARS 4"), 7, "CHARS 9");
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
        EXPECT_FALSE(fs::exists(Path("out.anm")));
    }
    const ToolResult folder = Run({"font", "import", ".", "out.anm"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find(". is a folder, not a file"), std::string::npos) << folder.err;
}

TEST(ToolConventions, VersionIsTheProjectVersionEverywhere)
{
    TempDir dir;
    const ToolResult r = RunTool({"--version"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("pallas ") + PALLAS_VERSION + "\n");
    const std::string pc = ReadFileText(PALLAS_PC_FILE);
    EXPECT_NE(pc.find(std::string("Version: ") + PALLAS_VERSION + "\n"), std::string::npos) << pc;
}

TEST(ToolConventions, AMalformedNumberInAnimationTextIsAnErrorOfTheTool)
{
    TempDir dir;
    WriteFileText(dir.File("bad.txt"), "Animation x Layer 0 Frame 1 two @ End End");
    const ToolResult r = RunTool({"anim", "import", "bad.txt", "drive.drv>bad.anm"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pallas anim: bad.txt: Line 1:  Expecting number, found [two].\n");
    EXPECT_FALSE(fs::exists(dir.File("drive.drv")));
}
