// Tests of the glyph map reader and of UTF-8 drawing, measuring and layout
// with a Unicode font whose glyph images record where they are drawn.
#include "font/PLUnicodeFont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"
#include "core/PLManager.h"
#include "font/PLTextLayout.h"
#include "image/PLBlitFlags.h"
#include "image/PLImage.h"

namespace {

// One recorded blit: the frame whose image was drawn, the position asked for, and the last two
// Blit arguments, which carry the blit flags and the font colour.
struct Drawn {
    int frame;
    int x, y, flags, second;
};

// A glyph image that records its blits, by the frame it belongs to.
class TracingImage : public PLImage {
public:
    // The log is held by reference, so it must outlive the image. The fixture ensures this by
    // declaring drawn before images, as members are destroyed in reverse order.
    TracingImage(int frame, std::vector<Drawn>& log) : frame_(frame), log_(log) {}
    void Blit(PLImage*, int x, int y, int, int, int, int, CRect&, int, int, int first,
              int second) override
    {
        log_.push_back({frame_, x, y, first, second});
    }

private:
    int frame_;
    std::vector<Drawn>& log_;
};

// Overriding one LoadAnimation hides the base's other overloads of that name, so the using
// declaration brings them back.
class OneFontManager : public PLManager {
public:
    using PLManager::LoadAnimation;
    // Gives out the prepared animation once, whatever name is asked for. Clearing the pointer
    // passes ownership to the caller; without that, the destructor would delete an animation
    // already handed over. A second call without a new animation returns null.
    PLAnimation* LoadAnimation(const char*, PLImageManager*) override
    {
        PLAnimation* given = animation;
        animation = nullptr;
        return given;
    }
    ~OneFontManager() override { delete animation; }
    PLAnimation* animation = nullptr;
};

struct G {
    uint32_t codePoint;
    int frame;  // -1 for none
    int left;
    // Advance in 64ths of a pixel, so 5 * 64 moves the pen 5 pixels and 352 moves it 5.5.
    int advance64;
};

class PLUnicodeFontTest : public testing::Test {
protected:
    // Loads `font` with an animation of `frames` frames whose images trace
    // into `drawn`, and a map of `glyphs` and `pairs`.
    void LoadFont(PLUnicodeFont& font, int frames, const std::vector<G>& glyphs,
                  const std::vector<PLKerningRecord>& pairs, uint32_t fallback = '?',
                  bool smooth = false, int mapSpacing = 1)
    {
        auto* animation = new PLAnimation;
        animation->SetSize(8, 12);
        animation->SetNumberOfFrames(frames);
        animation->LayerAdd(0, -1);
        std::vector<PLGlyphRecord> records;
        for (const G& g : glyphs) {
            // The record stores its frame as an unsigned 16-bit number, so the test tables' -1 has
            // to become the no-frame marker here.
            records.push_back({g.codePoint, static_cast<uint16_t>(g.frame < 0 ? PL_GLYPH_NO_FRAME : g.frame),
                               static_cast<int16_t>(g.left), g.advance64});
            if (g.frame < 0)
                continue;
            // The fixture owns the images and the animation gets plain pointers to them. A test's
            // font is a local, so it is gone before the fixture's images are. A second LoadFont
            // adds to this list and keeps the earlier images alive.
            images.push_back(std::make_unique<TracingImage>(g.frame, drawn));
            // The image is 4 pixels wide, unlike the advances in the maps, so a test can tell
            // whether a width came from the map or from the image.
            images.back()->Create(PL_IMAGE_UNCOMPRESSED, 4, 12, 16, -1, nullptr);
            // A frame refers to its image by position in the animation's name table, not by frame
            // number: the first glyph with an image gets index 0 even if its frame is 63.
            const int index = animation->ImageNameAdd(("g" + std::to_string(g.frame)).c_str(), -1);
            animation->ImageNameGet_s(index)->image = images.back().get();
            animation->FrameGet(0, g.frame)->image = static_cast<int16_t>(index);
        }
        // This has to be set before Load, as LoadAnimation hands out whatever is stored here at
        // that moment.
        manager.animation = animation;
        // A failed ASSERT leaves this helper but not the test that called it, so the test would
        // run on with a half-prepared font.
        ASSERT_EQ(font.Load("font"), 1);
        PLGlyphMap& map = font.GetGlyphMap();
        map.SetMetrics(9, 12, mapSpacing, fallback, smooth);
        ASSERT_EQ(map.SetRecords(records.data(), records.size(), pairs.data(), pairs.size()), 1);
    }

    std::vector<Drawn> drawn;
    std::vector<std::unique_ptr<TracingImage>> images;
    OneFontManager manager;
    PLImage canvas;
    CRect clip{0, 0, 200, 100};
};

// Latin with Polish letters, Greek, Cyrillic and kana; U+00DF and U+304B
// are missing. Frames from 256 on hold the glyphs above Latin-1.
const std::vector<G> kScripts = {
    {' ', -1, 0, 3 * 64},  {'?', 63, 0, 5 * 64},  {'A', 65, 0, 6 * 64},   {'V', 86, 0, 6 * 64},
    {'a', 97, 0, 5 * 64},  {0x105, 256, 0, 5 * 64}, {0x142, 257, -1, 3 * 64}, {0x3B1, 258, 0, 6 * 64},
    {0x436, 259, 0, 7 * 64}, {0x3042, 260, 1, 10 * 64}, {0xFFFD, 261, 0, 8 * 64}};

}  // namespace

TEST_F(PLUnicodeFontTest, GlyphMapSurvivesSaveAndLoad)
{
    PLGlyphMap map;
    map.SetMetrics(11, 14, 1, 0xFFFD, true);
    // Glyphs are listed by rising code point. The values cover a negative left bearing, a glyph
    // without a frame and 0x10FFFF, the highest Unicode code point.
    const PLGlyphRecord glyphs[] = {{'A', 65, -2, 400}, {0x3B1, PL_GLYPH_NO_FRAME, 3, 90}, {0x10FFFF, 300, 0, 1}};
    // Pairs are ordered by the first character, then by the second: A V, A U+03B1, V A.
    const PLKerningRecord pairs[] = {{'A', 'V', -70}, {'A', 0x3B1, 5}, {'V', 'A', -64}};
    ASSERT_EQ(map.SetRecords(glyphs, 3, pairs, 3), 1);
    CMemFile file;
    ASSERT_EQ(map.Save(file), 1);
    // Saving leaves the position behind the last byte written, so loading needs the file wound
    // back first.
    file.SeekToBegin();

    PLGlyphMap read;
    ASSERT_EQ(read.Load(file), 1);
    EXPECT_EQ(read.GetAscent(), 11);
    EXPECT_EQ(read.GetLineHeight(), 14);
    EXPECT_EQ(read.GetFallback(), 0xFFFDu);
    EXPECT_TRUE(read.IsSmooth());
    PLGlyphInfo info{};
    ASSERT_TRUE(read.Find('A', info));
    EXPECT_EQ(info.frame, 65);
    EXPECT_EQ(info.left, -2);
    EXPECT_EQ(info.advance, 400);
    ASSERT_TRUE(read.Find(0x3B1, info));
    // The stored no-frame marker is handed out as -1.
    EXPECT_EQ(info.frame, -1);
    EXPECT_TRUE(read.Find(0x10FFFF, info));
    EXPECT_FALSE(read.Find('B', info));
    EXPECT_EQ(read.Kerning('A', 'V'), -70);
    EXPECT_EQ(read.Kerning('V', 'A'), -64);
    EXPECT_EQ(read.Kerning('A', 0x3B1), 5);
    // A pair that is not in the table kerns by 0.
    EXPECT_EQ(read.Kerning('V', 'V'), 0);
}

TEST_F(PLUnicodeFontTest, DamagedGlyphMapsAreRefusedAndLeaveTheMapEmpty)
{
    PLGlyphMap good;
    good.SetMetrics(9, 12, 1, '?', false);
    const PLGlyphRecord glyphs[] = {{'?', 63, 0, 320}, {'A', 65, 0, 384}};
    // Both pairs start with the same character, so patching the second one's right character is
    // enough to make a duplicate.
    const PLKerningRecord pairs[] = {{'A', 'A', -64}, {'A', 'B', -64}};
    ASSERT_EQ(good.SetRecords(glyphs, 2, pairs, 2), 1);
    CMemFile file;
    good.Save(file);
    file.SeekToBegin();
    std::string bytes(file.GetLength(), '\0');
    file.Read(&bytes[0], static_cast<uint32_t>(bytes.size()));

    // Byte offsets: header 0..31, glyphs 32..55, pairs 56..79.
    struct Case {
        const char* what;
        size_t offset;      // where to write `patch`
        std::string patch;  // empty: cut the file at `offset` instead
    };
    // Patches are little-endian and carry an explicit length, because a plain literal would end at
    // its first zero byte. The pair count 0x40000000 times 12 bytes is 0x300000000, which wraps to
    // 0 in 32 bits, so a size check done in that width would let it pass. The order case turns the
    // first code point into 0x42, above the 0x41 that follows; the Unicode case makes the second
    // one 0x110000, one past the limit.
    const Case cases[] = {
        {"cut inside the header", 20, ""},
        {"cut inside the glyphs", 40, ""},
        {"cut inside the pairs", 79, ""},
        {"other magic", 0, "PLGX"},
        {"other version", 4, std::string("\x02\x00", 2)},
        {"glyph count beyond the stream", 8, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"pair count beyond the stream", 12, std::string("\x00\x00\x00\x40", 4)},
        {"glyphs out of order", 32, std::string("\x42\x00\x00\x00", 4)},
        {"glyph beyond Unicode", 44, std::string("\x00\x00\x11\x00", 4)},
        {"pair repeated", 68, std::string("\x41\x00\x00\x00\x41\x00\x00\x00", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = c.patch.empty() ? bytes.substr(0, c.offset) : bytes;
        if (!c.patch.empty())
            damaged.replace(c.offset, c.patch.size(), c.patch);
        PLGlyphMap map;
        // The map is filled with the good data first, so the checks below show that a failed load
        // drops earlier records and not merely that a new map is empty.
        map.LoadFromMemory(bytes.data(), bytes.size());
        ASSERT_EQ(map.GetGlyphCount(), 2u);
        EXPECT_EQ(map.LoadFromMemory(damaged.data(), damaged.size()), 0);
        EXPECT_EQ(map.GetGlyphCount(), 0u);
        EXPECT_EQ(map.GetKerningCount(), 0u);
        PLGlyphInfo info{};
        EXPECT_FALSE(map.Find('A', info));
    }
}

TEST_F(PLUnicodeFontTest, Utf8TextInFourScriptsDrawsEachGlyphAtItsPen)
{
    PLUnicodeFont font;
    LoadFont(font, 262, kScripts, {});
    // "Aą łαж あ" : A, a-ogonek, space, l-stroke (left bearing -1), alpha,
    // zhe, space, hiragana a (left bearing 1).
    const char* text = "A\xC4\x85 \xC5\x82\xCE\xB1\xD0\xB6 \xE3\x81\x82";
    // Pens relative to x = 10 run 0, 6, 11, 14, 17, 23, 30, 33 and end at 43. Each image lands at
    // pen plus left bearing: l-stroke at 10 + 14 - 1 = 23, hiragana a at 10 + 33 + 1 = 44.
    const PLTextStats stats = font.DrawUtf8(&canvas, text, 10, 20, clip);
    // The two spaces count as glyphs though they have no frame, hence 8 glyphs but 6 blits.
    EXPECT_EQ(stats.glyphs, 8);
    EXPECT_EQ(stats.missing, 0);
    EXPECT_EQ(stats.invalid, 0);
    const std::vector<std::pair<int, int>> expected = {
        {65, 10}, {256, 16}, {257, 23}, {258, 27}, {259, 33}, {260, 44}};
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drawn[i].frame, expected[i].first) << i;
        EXPECT_EQ(drawn[i].x, expected[i].second) << i;
        EXPECT_EQ(drawn[i].y, 20);
        EXPECT_EQ(drawn[i].flags, 0);
    }
    EXPECT_EQ(font.GetUtf8Width(text), 43);
}

TEST_F(PLUnicodeFontTest, MissingAndDamagedCharactersDrawTheFallbackAndAreCounted)
{
    PLUnicodeFont font;
    LoadFont(font, 262, kScripts, {}, 0xFFFD);
    struct Case {
        const char* what;
        std::string text;
        // Each character falls under one count: glyphs for those found in the map, missing for
        // valid code points without a record, invalid for malformed bytes. The last two both draw
        // the fallback.
        int glyphs, missing, invalid;
    };
    // A cut sequence counts as one invalid character and decoding resumes at the next byte that
    // can start one, while stray continuation bytes count singly. Some literals are split before a
    // letter because A and a are hexadecimal digits and would otherwise be read as part of the
    // escape.
    const Case cases[] = {
        {"missing Latin-1 and kana", "A\xC3\x9F\xE3\x81\x8B", 1, 2, 0},
        {"cut two-byte sequence", "A\xC3", 1, 0, 1},
        {"stray continuation bytes", "\x80\xBF" "A", 1, 0, 2},
        {"overlong slash", "\xC0\xAF", 0, 0, 1},
        {"surrogate", "\xED\xA0\x80", 0, 0, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 1},
        {"cut four-byte sequence then a letter", "\xF0\x9F\x98" "a", 1, 0, 1},
        {"control characters take no room", "A\n\tA", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is shared by all cases, so it must be emptied before each one.
        drawn.clear();
        const PLTextStats stats = font.DrawUtf8(&canvas, c.text.data(), c.text.size(), 0, 0, clip, 0, 0, 0);
        EXPECT_EQ(stats.glyphs, c.glyphs);
        EXPECT_EQ(stats.missing, c.missing);
        EXPECT_EQ(stats.invalid, c.invalid);
        int fallbacks = 0;
        for (const Drawn& d : drawn)
            fallbacks += d.frame == 261;
        // Frame 261 belongs to U+FFFD, which no case contains as text, so each blit of it stands
        // for a fallback.
        EXPECT_EQ(fallbacks, c.missing + c.invalid);
        EXPECT_EQ(drawn.size(), static_cast<size_t>(c.glyphs + c.missing + c.invalid));
        PLTextStats measured{};
        const int width = font.GetUtf8Width(c.text.data(), c.text.size(), &measured);
        EXPECT_EQ(measured.missing, c.missing);
        EXPECT_EQ(measured.invalid, c.invalid);
        // The width must end where the last glyph's advance ends: 8 for the fallback, 5 for a, 6
        // for A. These glyphs have no left bearing, so x equals the pen. For "A\xC3" the fallback
        // is drawn at 6 and the width is 6 + 8 = 14.
        EXPECT_EQ(width, drawn.empty() ? 0 : drawn.back().x + (drawn.back().frame == 261 ? 8 : drawn.back().frame == 97 ? 5 : 6));
    }
}

TEST_F(PLUnicodeFontTest, KerningAndFractionalAdvancesMoveThePen)
{
    PLUnicodeFont font;
    // Advances of 5.5 pixels; "AV" tightened by 1.25 pixels, "VA" by 0.5.
    LoadFont(font, 128, {{'?', 63, 0, 352}, {'A', 65, 0, 352}, {'V', 86, 0, 352}},
             {{'A', 'V', -80}, {'V', 'A', -32}});
    font.DrawUtf8(&canvas, "AVAA", 0, 0, clip);
    // Pens: 0, 5.5 - 1.25 = 4.25, 9.75 - 0.5 = 9.25, 14.75; drawn at each rounded.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].x, 0);
    EXPECT_EQ(drawn[1].x, 4);
    EXPECT_EQ(drawn[2].x, 9);
    // 14.75 is rounded to the nearest pixel; cutting off the fraction would give 14.
    EXPECT_EQ(drawn[3].x, 15);
    EXPECT_EQ(font.GetUtf8Width("AVAA"), 20);  // 20.25
    EXPECT_EQ(font.GetUtf8Width("AA"), 11);
    // Text spacing beyond the map's own adds between glyphs only.
    font.SetTextSpacing(3);
    // The map was made with a spacing of 1, so a text spacing of 3 adds 2 pixels in the single
    // gap: 11 + 2 = 13.
    EXPECT_EQ(font.GetUtf8Width("AA"), 13);
    // One glyph has no gap, so the spacing adds nothing, and the advance of 5.5 rounds up to 6.
    EXPECT_EQ(font.GetUtf8Width("A"), 6);
}

TEST_F(PLUnicodeFontTest, SmoothFontsBlendAndTheFontColourReachesTheBlit)
{
    PLUnicodeFont font;
    LoadFont(font, 128, {{'?', 63, 0, 320}, {'A', 65, 0, 320}}, {}, '?', true);
    font.DrawUtf8(&canvas, "A", 0, 0, clip);
    font.SetColour(0xFF2010);
    // The caller's flags, including bits the font does not set itself, must be joined with the
    // font's own and not replaced by them.
    font.DrawUtf8(&canvas, "A", 0, 0, clip, 0, 0, PL_BLIT_FLIP_X | 0x8000);
    // White means no tinting: the colour flag is left out and 0 is passed as the colour, just as
    // before a colour was set.
    font.SetColour(0xFFFFFF);
    font.DrawUtf8(&canvas, "A", 0, 0, clip, 0, 0, PL_BLIT_OPACITY | 0x4000);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].flags, PL_BLIT_ALPHA);
    EXPECT_EQ(drawn[0].second, 0);
    EXPECT_EQ(drawn[1].flags, PL_BLIT_ALPHA | PL_BLIT_COLOUR | PL_BLIT_FLIP_X | 0x8000);
    EXPECT_EQ(drawn[1].second, 0xFF2010);
    EXPECT_EQ(drawn[2].flags, PL_BLIT_ALPHA | PL_BLIT_OPACITY | 0x4000);
    EXPECT_EQ(drawn[2].second, 0);
}

TEST_F(PLUnicodeFontTest, WithoutAMapLatin1TextMeasuresAsDisplayString)
{
    PLUnicodeFont font;
    LoadFont(font, 256, {{'?', 63, 0, 0}, {'A', 65, 0, 0}, {0xE9, 0xE9, 0, 0}}, {});
    // Clearing the map leaves the animation and its images in place. Characters then select the
    // frame with their own code, and the advance comes from the image width plus the text spacing.
    font.GetGlyphMap().Clear();
    font.SetTextSpacing(2);
    // "Aé" as UTF-8 draws the frames DisplayString draws for "A\xE9".
    EXPECT_EQ(font.GetUtf8Width("A\xC3\xA9"), font.GetStringWidth("A\xE9"));
    PLTextStats stats{};
    font.GetUtf8Width("A\xCE\xB1", 3, &stats);
    EXPECT_EQ(stats.glyphs, 1);
    // Alpha, U+03B1, lies beyond Latin-1, so without a map it has no frame and the question mark's
    // frame stands in for it.
    EXPECT_EQ(stats.missing, 1);
    drawn.clear();
    font.DrawUtf8(&canvas, "A\xCE\xB1", 0, 0, clip);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].frame, '?');
    // The image of A is 4 pixels wide and the text spacing is 2, which puts the next glyph at 6.
    EXPECT_EQ(drawn[1].x, 6);
}

// Layout: a font whose every printable ASCII character advances 10 pixels,
// line height 12, line spacing 1.
TEST_F(PLUnicodeFontTest, LayoutWrapsBreaksAndAligns)
{
    std::vector<G> ascii;
    // The space advances like the others but has no frame; the loop stops before 127, the delete
    // control character.
    for (uint32_t c = ' '; c < 127; ++c)
        ascii.push_back({c, c == ' ' ? -1 : static_cast<int>(c), 0, 640});
    PLUnicodeFont font;
    LoadFont(font, 128, ascii, {});

    struct Line {
        std::string text;
        int x, y;
    };
    struct Case {
        const char* what;
        const char* text;
        // Width of the box in pixels; 0 turns wrapping off and aligns the lines within the widest
        // one.
        int width;
        PLTextAlign align;
        std::vector<Line> lines;
    };
    // Lines are 12 + 1 = 13 pixels apart, and a line that fills the width exactly still fits.
    // Centring rounds down, also below zero: (45 - 30) / 2 gives 7 and (5 - 10) / 2 gives -3,
    // where plain integer division would give -2. A line takes at least one glyph however narrow
    // the box, so wrapping always advances. A carriage return with its line feed is one break, and
    // a break at the end opens a last empty line.
    const Case cases[] = {
        {"wraps at the space", "hello world", 50, PL_ALIGN_LEFT, {{"hello", 0, 0}, {"world", 0, 13}}},
        {"drops the spaces at a break", "ab   cd ef", 50, PL_ALIGN_LEFT, {{"ab", 0, 0}, {"cd ef", 0, 13}}},
        {"breaks a long word", "abcdefghijkl", 50, PL_ALIGN_LEFT,
         {{"abcde", 0, 0}, {"fghij", 0, 13}, {"kl", 0, 26}}},
        {"long word after a short one", "a bcdefgh", 50, PL_ALIGN_LEFT,
         {{"a", 0, 0}, {"bcdef", 0, 13}, {"gh", 0, 26}}},
        {"explicit and empty lines", "ab\n\ncd\r\nef\r", 0, PL_ALIGN_LEFT,
         {{"ab", 0, 0}, {"", 0, 13}, {"cd", 0, 26}, {"ef", 0, 39}, {"", 0, 52}}},
        {"centred in the width", "ab cde\nfghi", 60, PL_ALIGN_CENTRE,
         {{"ab cde", 0, 0}, {"fghi", 10, 13}}},
        {"centred, odd room rounds left", "abc", 45, PL_ALIGN_CENTRE, {{"abc", 7, 0}}},
        {"right in the widest line", "a\nabc", 0, PL_ALIGN_RIGHT, {{"a", 20, 0}, {"abc", 0, 13}}},
        {"narrower than a glyph", "ab", 5, PL_ALIGN_CENTRE, {{"a", -3, 0}, {"b", -3, 13}}},
        {"leading spaces are kept", "  ab", 0, PL_ALIGN_LEFT, {{"  ab", 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLTextLayout layout(font);
        layout.SetWidth(c.width);
        layout.SetAlign(c.align);
        // The count must match before the loop, which indexes the layout's lines by the expected
        // ones.
        ASSERT_EQ(layout.Layout(c.text), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const PLTextLine& line = layout.GetLines()[i];
            // A line stores a byte offset and length into the caller's text, not a copy, so the
            // text is needed again to read it.
            EXPECT_EQ(std::string(c.text + line.offset, line.length), c.lines[i].text) << i;
            EXPECT_EQ(line.x, c.lines[i].x) << i;
            EXPECT_EQ(line.y, c.lines[i].y) << i;
            EXPECT_EQ(line.width, static_cast<int>(c.lines[i].text.size()) * 10) << i;
        }
    }
}

TEST_F(PLUnicodeFontTest, LayoutDrawingFillsTheMeasuredBox)
{
    std::vector<G> ascii;
    for (uint32_t c = ' '; c < 127; ++c)
        ascii.push_back({c, c == ' ' ? -1 : static_cast<int>(c), 0, 640});
    PLUnicodeFont font;
    LoadFont(font, 128, ascii, {});
    font.SetLineSpacing(4);
    PLTextLayout layout(font);
    layout.SetWidth(80);
    layout.SetAlign(PL_ALIGN_RIGHT);
    const char* text = "one two three\nfour";
    const CRect box = layout.Measure(text);
    EXPECT_EQ(box.left, 10);  // "one two", "three" and "four" right-aligned in 80
    EXPECT_EQ(box.right, 80);
    EXPECT_EQ(box.top, 0);
    // Three lines at a step of 12 + 4 = 16: the spacing counts between lines but not below the
    // last one.
    EXPECT_EQ(box.bottom, 2 * 16 + 12);
    drawn.clear();
    const PLTextStats stats = layout.Draw(&canvas, text, 5, 7, clip);
    // 7 for "one two" with its inner space, 5 for "three" and 4 for "four"; the space dropped at
    // the wrap is not drawn or counted.
    EXPECT_EQ(stats.glyphs, 16);
    int left = 1000, right = -1000, top = 1000, bottom = -1000;
    // Gathers the extent of the glyph cells, 10 by 12 pixels, rather than of the 4 pixel wide
    // images, since the measured box is built from advances and line height.
    for (const Drawn& d : drawn) {
        left = std::min(left, d.x);
        right = std::max(right, d.x + 10);
        top = std::min(top, d.y);
        bottom = std::max(bottom, d.y + 12);
    }
    EXPECT_EQ(left, 5 + box.left);
    EXPECT_EQ(right, 5 + box.right);
    EXPECT_EQ(top, 7 + box.top);
    EXPECT_EQ(bottom, 7 + box.bottom);
}

TEST_F(PLUnicodeFontTest, ANewMapOrAnimationReplacesWhatEarlierDrawingLookedUp)
{
    PLUnicodeFont font;
    LoadFont(font, 128, {{'?', 63, 0, 320}, {'A', 65, 0, 320}, {'V', 86, 0, 320}}, {{'A', 'V', -64}});
    // Measuring here makes the font look up both glyphs and their kerning, 5 + 5 - 1 = 9, so
    // anything it remembers would be out of date after the change below.
    EXPECT_EQ(font.GetUtf8Width("AV"), 9);
    const PLGlyphRecord wider[] = {{'?', 63, 0, 640}, {'A', 65, 2, 640}, {'V', 86, 0, 640}};
    // Replacing the records through the map itself, without telling the font, must be enough.
    // Passing no pairs also removes the kerning, so the width becomes 10 + 10 = 20.
    ASSERT_EQ(font.GetGlyphMap().SetRecords(wider, 3, nullptr, 0), 1);
    EXPECT_EQ(font.GetUtf8Width("AV"), 20);
    drawn.clear();
    font.DrawUtf8(&canvas, "A", 0, 0, clip);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 2);
    // A font loaded again draws the new animation's images.
    LoadFont(font, 128, {{'?', 63, 0, 320}, {'A', 66, 0, 320}}, {});
    drawn.clear();
    font.DrawUtf8(&canvas, "A", 0, 0, clip);
    ASSERT_EQ(drawn.size(), 1u);
    // The second load maps A to frame 66 instead of 65, so a remembered glyph or image from the
    // first animation would show up as 65.
    EXPECT_EQ(drawn[0].frame, 66);
}
