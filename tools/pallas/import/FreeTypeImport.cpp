// FreeType rendering of TrueType/OpenType glyphs, HarfBuzz for the kerning
// pairs, and the Unicode font form they become.
#include "import/FreeTypeImport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include "common/Tool.h"
#include "output/SavedBytes.h"

namespace pallas {

namespace {

// FreeType's own words for its error codes.
const char* FreeTypeReason(FT_Error error)
{
#undef FTERRORS_H_
// FreeType's error header is built to be included again with these macros set: it then expands to
// a list of entries instead of constants. Undefining its include guard lets it in a second time,
// and the symbolic name e is dropped.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
    // The include below supplies the whole initializer, ending with the entry whose text is null.
    // The loop skips that entry, so it cannot match code 0.
    static const struct {
        int code;
        const char* text;
    } kReasons[] =
#include FT_ERRORS_H
    for (const auto& reason : kReasons)
        if (reason.text != nullptr && reason.code == error)
            return reason.text;
    return "unknown FreeType error";
}

// Owns both handles, so that the many throws in RasterizeFont release them. The face goes first
// because closing the library also destroys the faces still open in it. Null handles are skipped,
// which covers a failure halfway through opening.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeLibrary()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

// Glyph boxes larger than this are refused as damage, whatever the font says.
int LargestGlyphSide(int pixelSize)
{
    // A size of 16 allows 128 pixels. RasterizeFont holds the ascent, line height and advance to
    // the same limit.
    return 4 * pixelSize + 64;
}

// Returns the ranges ascending and without overlap, so that walking them gives each code once and
// in order. RasterizeFont's binary searches depend on that.
CodeRanges MergeRanges(CodeRanges ranges)
{
    std::sort(ranges.begin(), ranges.end());
    CodeRanges merged;
    for (const auto& r : ranges) {
        // The + 1 also joins ranges that merely touch: 20-7E and 7F-FF become 20-FF. Taking the
        // larger end matters when one range lies inside another, as 30-40 in 20-7E.
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

// Sets the face's size, which must happen before its metrics are read or a glyph is loaded.
// Outlines take any size; a font with bitmaps only must have a strike that matches, as bitmaps are
// not scaled here.
void SelectSize(FT_Face face, const std::string& name, int pixelSize)
{
    if (FT_IS_SCALABLE(face)) {
        const FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        if (error != 0)
            throw ToolError(Format("%s: cannot be sized to %d pixels (%s)", name.c_str(), pixelSize,
                                   FreeTypeReason(error)));
        return;
    }
    std::string sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Bitmap_Size& strike = face->available_sizes[i];
        // A strike matches by its height or by its size in pixels per em, held in 64ths and
        // rounded: 832 gives (832 + 32) / 64 = 13. The first match is used.
        if (strike.height == pixelSize || (strike.y_ppem + 32) / 64 == pixelSize) {
            const FT_Error error = FT_Select_Size(face, i);
            if (error != 0)
                throw ToolError(Format("%s: its %d-pixel strike cannot be used (%s)", name.c_str(),
                                       pixelSize, FreeTypeReason(error)));
            return;
        }
        // Collects the heights passed over, so that the error can tell the user which sizes would
        // work.
        sizes += Format("%s%d", sizes.empty() ? "" : ", ", strike.height);
    }
    throw ToolError(Format("%s: a bitmap font without a %d-pixel strike (it has %s)", name.c_str(),
                           pixelSize, sizes.empty() ? "none" : sizes.c_str()));
}

// The rendered bitmap as coverage; mono bitmaps become 0 and 255.
RasterGlyph TakeBitmap(const FT_GlyphSlot slot, uint32_t code, bool mono, int ascent,
                       const std::string& name, int pixelSize)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    RasterGlyph glyph;
    glyph.codePoint = code;
    const int largest = LargestGlyphSide(pixelSize);
    // Comes before the coverage is allocated, so a damaged font cannot ask for a huge buffer.
    if (static_cast<int>(bitmap.width) > largest || static_cast<int>(bitmap.rows) > largest)
        throw ToolError(Format("%s: the glyph for U+%04X is %u x %u pixels at a %d-pixel size; "
                               "the font is damaged",
                               name.c_str(), code, bitmap.width, bitmap.rows, pixelSize));
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
    bool ink = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the pitch, which can include padding and is signed; the width would
        // give wrong rows for padded bitmaps.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < width; ++x) {
            int value = 0;
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                value = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                // Scales other grey counts to 0-255: with 5 levels, 2 becomes 2 * 255 / 4 = 127
                // and 4 becomes 255. The max keeps a count of 1 or 0 from dividing by zero or
                // less.
                value = bitmap.num_grays == 256 ? row[x] : row[x] * 255 / std::max(1, bitmap.num_grays - 1);
                if (mono)
                    value = value >= 128 ? 255 : 0;
                break;
            case FT_PIXEL_MODE_BGRA:
                // Colour bitmaps give only their alpha, since the font's colour is chosen later,
                // when the images are made.
                value = row[x * 4 + 3];
                break;
            default:
                throw ToolError(Format("%s: the glyph for U+%04X has a pixel mode this tool does "
                                       "not read (%d)",
                                       name.c_str(), code, bitmap.pixel_mode));
            }
            coverage[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
            ink = ink || value != 0;
        }
    }
    // A bitmap without ink leaves the box and coverage unset, so later code can take a width above
    // 0 to mean that there is something to draw.
    if (ink) {
        glyph.left = slot->bitmap_left;
        // FreeType measures up from the baseline, this box down from the line's top: with ascent
        // 12 and bitmap_top 9 the ink begins at row 3. A glyph taller than the ascent gets a
        // negative top.
        glyph.top = ascent - slot->bitmap_top;
        glyph.width = width;
        glyph.height = height;
        glyph.coverage = std::move(coverage);
    }
    return glyph;
}

// Kerning from the font's own positioning (kern table or GPOS pair
// adjustments): each first character is shaped once before every other,
// "a b0 a b1 a ...", and its advance there less its advance alone is the
// pair's kerning. Ligatures are turned off so that glyphs stay one to one.
std::vector<PLKerningRecord> FindKerning(const std::vector<unsigned char>& bytes, int pixelSize,
                                         const std::vector<uint32_t>& codes)
{
    std::vector<PLKerningRecord> pairs;
    // The blob refers to the caller's bytes without copying them, so they must stay in place until
    // it is destroyed at the end.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Makes HarfBuzz positions 64ths of a pixel, the unit of the glyph advances.
    hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    const hb_feature_t features[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                     {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
                                     {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u},
                                     {HB_TAG('r', 'l', 'i', 'g'), 0, 0, ~0u}};
    std::vector<uint32_t> text;
    // HarfBuzz applies a kern table itself when the font has no GPOS.
    hb_blob_t* kern = hb_face_reference_table(face, HB_TAG('k', 'e', 'r', 'n'));
    // Shaping every pair is costly, so a font with no positioning data skips it and returns no
    // pairs.
    const bool kerned = hb_ot_layout_has_positioning(face) || hb_blob_get_length(kern) > 0;
    hb_blob_destroy(kern);
    if (kerned) {
        for (const uint32_t a : codes) {
            hb_codepoint_t glyph = 0;
            if (!hb_font_get_nominal_glyph(font, a, &glyph))
                continue;
            // The advance without a neighbour. If it is 640 and the advance before some character
            // is 576, the pair's kerning is -64, one pixel closer.
            const hb_position_t alone = hb_font_get_glyph_h_advance(font, glyph);
            text.clear();
            // Builds 2n + 1 characters for n codes. The first character of pair j always stands at
            // index 2j, which is how the results are read back.
            for (const uint32_t b : codes) {
                text.push_back(a);
                text.push_back(b);
            }
            text.push_back(a);
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_codepoints(buffer, text.data(), static_cast<int>(text.size()), 0,
                                     static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer);
            // The guess may choose right to left from the script, which would return the glyphs in
            // reverse order and break the index rule.
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_shape(font, buffer, features, sizeof features / sizeof features[0]);
            unsigned count = 0;
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            if (count != text.size())
                continue;  // something merged glyphs: no pairs trusted for this one
            for (size_t j = 0; j < codes.size(); ++j) {
                // The cluster is the index of the character a glyph came from. If it differs, the
                // order has changed and the remaining positions cannot be matched to their pairs;
                // those already found are kept.
                if (infos[2 * j].cluster != 2 * j)
                    break;
                const int32_t adjust = positions[2 * j].x_advance - alone;
                // Only pairs that differ are stored. As both loops follow the codes, the pairs
                // come out ordered by first character, then by second.
                if (adjust != 0)
                    pairs.push_back({a, codes[j], adjust});
            }
        }
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return pairs;
}

}  // namespace

std::string GlyphMapPathOf(const std::string& fontPath)
{
    const size_t folder = fontPath.find_last_of("/>\\");
    const size_t dot = fontPath.rfind('.');
    // A dot counts only after the last folder or archive separator: "a.b/font" has no extension
    // and becomes "a.b/font.glm", while "a.b/font.ttf" becomes the same path by losing its own.
    const bool extension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
    return (extension ? fontPath.substr(0, dot) : fontPath) + ".glm";
}

bool IsSfntFont(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 4)
        return false;
    static const char* const kTags[] = {"\x00\x01\x00\x00", "OTTO", "true", "ttcf", "typ1"};
    // Compares exactly four bytes with memcmp, since the first tag holds zero bytes that would end
    // a string comparison. Only the tag is tested; whether the font can be read is found out when
    // it is opened.
    for (const char* tag : kTags)
        if (std::memcmp(bytes.data(), tag, 4) == 0)
            return true;
    return false;
}

// Keeps the ranges in the order given, overlaps included; RasterizeFont sorts and merges them.
// "20-7E,A0" gives 20-7E and A0-A0.
CodeRanges ParseCodeRanges(const std::string& text)
{
    CodeRanges ranges;
    size_t start = 0;
    // The test includes the text's end, so an empty text or a trailing comma yields an empty item,
    // which number() refuses.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        auto number = [&](const std::string& digits) {
            std::string d = digits;
            // The prefix is dropped only when something follows it; a bare "U+" stays and fails as
            // hexadecimal.
            if (d.size() > 2 && (d[0] == 'U' || d[0] == 'u') && d[1] == '+')
                d = d.substr(2);
            char* end = nullptr;
            const unsigned long value = std::strtoul(d.c_str(), &end, 16);
            // A stop before the end of the text means a character that is not a digit. The upper
            // limit also refuses values that overflow and come back as the largest unsigned long.
            if (d.empty() || *end != '\0' || value > 0x10FFFF)
                throw UsageError("--chars takes hexadecimal code points and ranges up to "
                                 "10FFFF, such as 20-7E,A0-FF; not '" + item + "'");
            return static_cast<uint32_t>(value);
        };
        const uint32_t first = number(item.substr(0, dash));
        const uint32_t last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        if (last < first)
            throw UsageError("--chars: the range '" + item + "' ends before it starts");
        ranges.emplace_back(first, last);
        // After the last item this is one past the text's size, which ends the loop.
        start = comma + 1;
    }
    return ranges;
}

CodeRanges DefaultCodeRanges()
{
    // Printable ASCII, Latin-1 with Latin Extended-A, Greek, Cyrillic and the replacement
    // character. Characters the font lacks are skipped by RasterizeFont, so a font need not cover
    // them all.
    return {{0x20, 0x7E}, {0xA0, 0x17F}, {0x370, 0x3FF}, {0x400, 0x4FF}, {0xFFFD, 0xFFFD}};
}

RasterFont RasterizeFont(const std::vector<unsigned char>& bytes, const std::string& name,
                         int pixelSize, bool mono, const CodeRanges& ranges)
{
    if (pixelSize < 1 || pixelSize > kLargestPixelSize)
        throw UsageError(Format("--size takes 1 to %d pixels", kLargestPixelSize));
    // Declared before anything that can throw with a handle open. The memory face reads from the
    // caller's bytes while it lives, and they outlast this local.
    FreeTypeLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0)
        throw ToolError("FreeType cannot start (out of memory)");
    FT_Error error = FT_New_Memory_Face(ft.library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                        0, &ft.face);
    if (error != 0)
        throw ToolError(Format("%s: not a font FreeType reads (%s)", name.c_str(),
                               FreeTypeReason(error)));
    FT_Face face = ft.face;
    SelectSize(face, name, pixelSize);

    RasterFont font;
    font.smooth = !mono;
    const FT_Size_Metrics& metrics = face->size->metrics;
    // The metrics are in 64ths. Ascent and descent round up so that no ink row is lost, the height
    // rounds to nearest: 723, -200 and 900 give 12, 4 and 14.
    font.ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    font.lineHeight = static_cast<int>((metrics.height + 32) >> 6);
    const int descent = static_cast<int>((-metrics.descender + 63) >> 6);
    if (font.ascent <= 0 || font.ascent > LargestGlyphSide(pixelSize) || descent < 0 ||
        font.lineHeight > LargestGlyphSide(pixelSize))
        throw ToolError(Format("%s: its metrics at %d pixels (ascent %d, line height %d) are "
                               "damaged",
                               name.c_str(), pixelSize, font.ascent, font.lineHeight));
    // The font's own height can be less than its parts: with 12, 4 and 14 the line becomes 16
    // high.
    font.lineHeight = std::max(font.lineHeight, font.ascent + descent);

    // The characters the font has, counted before any glyph is rendered.
    std::vector<uint32_t> codes;
    for (const auto& range : MergeRanges(ranges)) {
        // Control characters below 0x20 are never imported, even when a range names them.
        for (uint32_t c = std::max<uint32_t>(range.first, 0x20); c <= range.second; ++c) {
            // Index 0 is the font's missing-glyph box, so the character is left out rather than
            // drawn as a box.
            if (FT_Get_Char_Index(face, c) == 0)
                continue;
            if (codes.size() == kMostImportedGlyphs)
                throw ToolError(Format("%s: more than %d characters to import; name fewer with "
                                       "--chars",
                                       name.c_str(), static_cast<int>(kMostImportedGlyphs)));
            codes.push_back(c);
        }
    }
    if (codes.empty())
        throw ToolError(name + ": the font has none of the characters asked for");

    // Mono asks for hinting and rendering in one bit per pixel. The light target hints only
    // vertically, which leaves horizontal sizes close to the outline's and suits the exact
    // advances taken below.
    const FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    for (const uint32_t c : codes) {
        error = FT_Load_Glyph(face, FT_Get_Char_Index(face, c), flags);
        if (error != 0)
            throw ToolError(Format("%s: the glyph for U+%04X cannot be rendered (%s)", name.c_str(),
                                   c, FreeTypeReason(error)));
        // The slot is reused by each load, so its bitmap is copied out before the next.
        // linearHoriAdvance is 16.16 fixed point and is brought to 64ths: 8.5 pixels is 557056,
        // and (557056 + 512) >> 10 = 544.
        RasterGlyph glyph = TakeBitmap(face->glyph, c, mono, font.ascent, name, pixelSize);
        // A smooth outline glyph keeps its exact advance; pixel fonts and
        // mono glyphs advance by whole pixels, as rendered.
        glyph.advance = !mono && FT_IS_SCALABLE(face)
                            ? static_cast<int32_t>((face->glyph->linearHoriAdvance + 512) >> 10)
                            : static_cast<int32_t>(face->glyph->advance.x);
        if (glyph.advance < 0 || glyph.advance > LargestGlyphSide(pixelSize) * 64)
            throw ToolError(Format("%s: the glyph for U+%04X advances %d pixels; the font is "
                                   "damaged",
                                   name.c_str(), c, glyph.advance / 64));
        font.glyphs.push_back(std::move(glyph));
    }
    // The character shown for those the font lacks: U+FFFD if imported, else the question mark,
    // else the lowest code. The codes are sorted and not empty here.
    font.fallback = std::binary_search(codes.begin(), codes.end(), 0xFFFDu) ? 0xFFFD
                    : std::binary_search(codes.begin(), codes.end(), uint32_t{'?'}) ? '?'
                                                                                    : codes.front();
    // The work grows with the square of the count: 4096 codes mean 4096 shapings of 8193
    // characters each.
    if (FT_IS_SCALABLE(face) && codes.size() <= 4096)
        font.pairs = FindKerning(bytes, pixelSize, codes);
    else if (FT_IS_SCALABLE(face))
        font.notes.push_back("kerning is looked for among at most 4096 characters; none kept");
    return font;
}

namespace {

// One glyph image: the columns [x0, x0 + width) of the glyph's box in pen
// coordinates, with the rows that have ink; the trim offsets place it in a
// frame `frameWidth` wide and as high as the line (or the ink, if lower).
std::unique_ptr<PLImage> GlyphImage(const RasterGlyph& g, int x0, int width, int frameWidth,
                                    int lineHeight, bool smooth, uint32_t colour)
{
    // Rows above the line's top are cut, and at least one row is always kept so that the image is
    // never empty. A top of -2 with height 10 gives rows 0 to 7.
    const int top = std::max(0, g.top);
    const int bottom = std::max(top + 1, g.top + g.height);
    const int rows = bottom - top;
    auto image = std::make_unique<PLImage>();
    if (!smooth) {
        image->Create(PL_IMAGE_UNCOMPRESSED, width, rows, 24, -1, nullptr);
        CRect all(0, 0, width, rows);
        // Hard-edged glyphs use the colour key for their background; smooth ones carry
        // transparency in the alpha byte instead.
        image->SetColor(image->GetHeader()->colorKey);
        image->FillRect(all, all);
        image->SetColor(colour);
    } else {
        image->Create(PL_IMAGE_UNCOMPRESSED, width, rows, 32, -1, nullptr);
    }
    for (int y = top; y < bottom; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            // Moves from pen coordinates into the glyph's box. Columns outside the box count as no
            // coverage, which fills the margins.
            const int gx = x - g.left;
            const int gy = y - g.top;
            const uint8_t value = gx >= 0 && gx < g.width && gy >= 0 && gy < g.height
                                      ? g.coverage[static_cast<size_t>(gy) * g.width + gx]
                                      : 0;
            if (!smooth) {
                if (value != 0)
                    image->PutPixel(x - x0, y - top);
                continue;
            }
            unsigned char* p = image->GetPixelAddress(x - x0, y - top);
            // The colour is written even where the coverage is 0 and is not multiplied by it; only
            // the fourth byte tells how much of the pixel shows.
            p[0] = static_cast<unsigned char>(colour);
            p[1] = static_cast<unsigned char>(colour >> 8);
            p[2] = static_cast<unsigned char>(colour >> 16);
            p[3] = value;
        }
    }
    if (!smooth)
        image.reset(image->Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    // Fetched only now, because the conversion above replaces the image and a header set earlier
    // would belong to the one that was freed.
    PLImageHeader* header = image->GetHeader();
    header->xOffset = 0;
    header->yOffset = static_cast<uint16_t>(top);
    header->origWidth = static_cast<uint16_t>(frameWidth);
    // Ink reaching below the line makes this image's frame higher, so that the trimmed rows still
    // lie inside it.
    header->origHeight = static_cast<uint16_t>(std::max(lineHeight, bottom));
    return image;
}

}  // namespace

std::vector<unsigned char> MakeUnicodeFont(const RasterFont& font, const std::string& name,
                                           uint32_t colour, int spacing, PLAnimation& animation,
                                           std::vector<NamedBytes>& outputs,
                                           const std::string& prefix)
{
    // Which glyphs need a frame of their own from 256 on: those above
    // Latin-1 with ink, and Latin-1 ones whose ink leaves their advance.
    auto displayWidth = [&](const RasterGlyph& g) {
        // The advance in whole pixels less the spacing that drawing adds: 544 with spacing 1 gives
        // 576 / 64 - 1 = 8. It is at least 1 so that an image can be made.
        return std::max(1, (g.advance + 32) / 64 - spacing);
    };
    auto overhangs = [&](const RasterGlyph& g) {
        return g.width > 0 && (g.left < 0 || g.left + g.width > displayWidth(g));
    };
    int extraFrames = 0;
    int cellWidth = 1;
    for (const RasterGlyph& g : font.glyphs) {
        // Must be the same condition as in the second loop, because the number of frames is fixed
        // from this count before any frame is added.
        if (g.codePoint > 255 ? g.width > 0 : overhangs(g))
            ++extraFrames;
        cellWidth = std::max(cellWidth, (g.advance + 32) / 64);
    }
    animation.SetName(name.c_str());
    animation.SetSize(static_cast<uint16_t>(cellWidth), static_cast<uint16_t>(font.lineHeight));
    animation.SetNumberOfFrames(256 + extraFrames);
    animation.LayerAdd(0, -1);
    // Shared by all frames: each call rewrites only the base frame at its front, and the bytes
    // after it stay zero.
    std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
    auto addFrame = [&](const std::unique_ptr<PLImage>& image, int frame) {
        const std::string imageName = name + Format("_%03d.pli", frame);
        outputs.push_back({prefix + imageName, SavedImage(*image)});
        PLAnimationFrame entry{};
        entry.image = static_cast<int16_t>(animation.ImageNameAdd(imageName.c_str(), -1));
        std::memcpy(record.data(), &entry, sizeof entry);
        animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), frame);
    };

    std::vector<PLGlyphRecord> records;
    int nextFrame = 256;
    for (const RasterGlyph& g : font.glyphs) {
        // Starts without a frame, so a character above 255 without ink, such as a wide space,
        // keeps its advance and draws nothing.
        PLGlyphRecord r{g.codePoint, PL_GLYPH_NO_FRAME, 0, g.advance};
        if (g.codePoint <= 255) {
            const int width = displayWidth(g);
            // Drawn from the pen over the display width, with overhanging ink cut, so that frames
            // 0-255 can be used by character code alone.
            addFrame(GlyphImage(g, 0, width, width, font.lineHeight, font.smooth, colour),
                     static_cast<int>(g.codePoint));
            r.frame = static_cast<uint16_t>(g.codePoint);
        }
        if (g.codePoint > 255 ? g.width > 0 : overhangs(g)) {
            // Holds the full ink box. For an overhanging Latin-1 glyph this frame comes in
            // addition to the cut one, and the record is pointed here, with left telling how far
            // from the pen the image starts.
            addFrame(GlyphImage(g, g.left, g.width, g.width, font.lineHeight, font.smooth, colour),
                     nextFrame);
            r.frame = static_cast<uint16_t>(nextFrame++);
            r.left = static_cast<int16_t>(g.left);
        }
        records.push_back(r);
    }
    PLGlyphMap map;
    map.SetMetrics(font.ascent, font.lineHeight, spacing, font.fallback, font.smooth);
    if (!map.SetRecords(records.data(), records.size(), font.pairs.data(), font.pairs.size()))
        throw ToolError("out of memory");
    CMemFile file;
    map.Save(file);
    std::vector<unsigned char> bytes(file.GetLength());
    // Saving leaves the position at the end, so it is set back before the bytes are read out.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

}  // namespace pallas
