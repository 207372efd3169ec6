// The Unicode font: one walk over UTF-8 text that resolves each character to
// a glyph and a pen position, shared by drawing, measuring and fitting.
#include "font/PLUnicodeFont.h"

#include <algorithm>

#include "anim/PLAnimation.h"
#include "font/internal/PLUtf8.h"
#include "image/PLBlitFlags.h"
#include "image/PLImage.h"

namespace {

enum : uint32_t { kFirstVisible = 32, kQuestionMark = '?', kWhite = 0xFFFFFF };

// Code points below this are resolved through a table: Latin, Greek and
// Cyrillic, what most game text is made of.
constexpr uint32_t kCachedCodePoints = 0x800;

// 1/64 pixel to the nearest pixel (halves up), for negative pens too.
int64_t RoundPixels(int64_t pen64)
{
    // Adding half a pixel turns rounding into a floor division. C++ division truncates toward
    // zero, so negative values are divided as positives rounded up: -33 becomes -1 and then -1
    // pixel, while -32 becomes 0 and stays at pixel 0.
    const int64_t shifted = pen64 + 32;
    return shifted >= 0 ? shifted / 64 : -((-shifted + 63) / 64);
}

int ClampToInt(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

}  // namespace

PLUnicodeFont::PLUnicodeFont() : colour_(kWhite), cachedAnimation_(nullptr), cachedGeneration_(0)
{}

PLUnicodeFont::~PLUnicodeFont() = default;

int PLUnicodeFont::Load(const char* newName)
{
    // The table holds image pointers taken from the old animation. Emptying it forces a rebuild
    // even if the new animation lands at the same address, which the pointer comparison in
    // RefreshCache could not tell apart.
    cache_.clear();
    return PLBitmapFont::Load(newName);
}

// Rebuilds the table when the map or the animation changed since it was made.
void PLUnicodeFont::RefreshCache()
{
    if (!cache_.empty() && cachedAnimation_ == animation_ &&
        cachedGeneration_ == map_.GetGeneration())
        return;
    cache_.assign(kCachedCodePoints, Cached{nullptr, 0, 0, 0, 0, false});
    cachedAnimation_ = animation_;
    cachedGeneration_ = map_.GetGeneration();
    const PLGlyphRecord* glyphs = map_.GetGlyphs();
    // The loop stops at the first code point past the table, so it relies on the map keeping its
    // glyphs in ascending code point order.
    for (size_t i = 0; i < map_.GetGlyphCount() && glyphs[i].codePoint < kCachedCodePoints; ++i) {
        Cached& c = cache_[glyphs[i].codePoint];
        c.present = true;
        c.advance = glyphs[i].advance;
        c.left = glyphs[i].left;
        c.image = glyphs[i].frame == PL_GLYPH_NO_FRAME ? nullptr : GetFrameImage(glyphs[i].frame);
    }
    const PLKerningRecord* pairs = map_.GetKerningPairs();
    for (size_t i = 0; i < map_.GetKerningCount() && pairs[i].left < kCachedCodePoints; ++i) {
        Cached& c = cache_[pairs[i].left];
        // Equal bounds mean no pair of this left character has been seen yet. Pairs sharing a left
        // character must be adjacent: if they sit at 5, 6 and 7, the range becomes 5 to 8, end
        // excluded.
        if (c.pairsBegin == c.pairsEnd)
            c.pairsBegin = static_cast<uint32_t>(i);
        c.pairsEnd = static_cast<uint32_t>(i + 1);
    }
}

bool PLUnicodeFont::ResolveForDrawing(uint32_t codePoint, Resolved& glyph)
{
    // The table is empty when there is no map, which sends every code point to Resolve. When it is
    // filled, an absent entry is a final answer and the map is not searched.
    if (codePoint < kCachedCodePoints && !cache_.empty()) {
        const Cached& c = cache_[codePoint];
        if (!c.present)
            return false;
        glyph.info = {codePoint, -1, c.left, c.advance};
        glyph.image = c.image;
        // This points into cache_, so the glyph may be used only until the table is next refilled
        // or cleared. Walk does that before resolving its first glyph.
        glyph.cached = &c;
        return true;
    }
    if (!Resolve(codePoint, glyph.info))
        return false;
    glyph.image = glyph.info.frame >= 0 ? GetFrameImage(glyph.info.frame) : nullptr;
    glyph.cached = nullptr;
    return true;
}

int32_t PLUnicodeFont::KerningAfter(const Resolved& left, uint32_t right) const
{
    if (left.cached == nullptr)
        return map_.Kerning(left.info.codePoint, right);
    const PLKerningRecord* first = map_.GetKerningPairs() + left.cached->pairsBegin;
    const PLKerningRecord* last = map_.GetKerningPairs() + left.cached->pairsEnd;
    // The binary search needs the pairs of one left character sorted by their right character; an
    // empty range yields no adjustment.
    const PLKerningRecord* it = std::lower_bound(
        first, last, right, [](const PLKerningRecord& k, uint32_t r) { return k.right < r; });
    return it != last && it->right == right ? it->adjust : 0;
}

int PLUnicodeFont::LoadGlyphMap(CFile& file)
{
    return map_.Load(file);
}

int PLUnicodeFont::GetLineHeight() const
{
    if (map_.GetGlyphCount() > 0)
        return map_.GetLineHeight();
    CSize cell;
    GetSize(cell);
    return cell.cy;
}

int PLUnicodeFont::GetAscent() const
{
    return map_.GetGlyphCount() > 0 ? map_.GetAscent() : GetLineHeight();
}

uint32_t PLUnicodeFont::FallbackCodePoint() const
{
    return map_.GetGlyphCount() > 0 ? map_.GetFallback() : kQuestionMark;
}

// The glyph of a code point from the map or, without one, from frames 0 to
// 255 with DisplayString's advances (text spacing then comes between glyphs).
bool PLUnicodeFont::Resolve(uint32_t codePoint, PLGlyphInfo& info) const
{
    if (map_.GetGlyphCount() > 0)
        return map_.Find(codePoint, info);
    if (codePoint > 255)
        return false;
    const PLImage* glyph = GetGlyph(static_cast<unsigned char>(codePoint));
    if (glyph == nullptr)
        return false;
    // A space is measured by its original width, every other character by its image's width.
    // Advances are in 1/64 pixel, so a 7 pixel image advances 448.
    const int width = codePoint == ' ' ? glyph->GetOrigWidth() : glyph->GetWidth();
    info = {codePoint, static_cast<int>(codePoint), 0, width * 64};
    return true;
}

// Calls visit(glyph, penBefore64, penAfter64, bytesDone) for every glyph, in
// order, until it returns false. The pen starts at 0.
template <typename Visit>
PLTextStats PLUnicodeFont::Walk(const char* text, size_t length, Visit visit)
{
    PLTextStats stats{0, 0, 0};
    if (text == nullptr)
        return stats;
    const bool mapped = map_.GetGlyphCount() > 0;
    if (mapped)
        RefreshCache();
    else
        cache_.clear();
    // Only the difference from the map's own spacing is added: a text spacing of 3 with a map
    // spacing of 1 puts 2 extra pixels, 128 units, between glyphs.
    const int spacing = mapped ? textSpacing_ - map_.GetTextSpacing() : textSpacing_;
    const bool kerned = map_.GetKerningCount() > 0;
    Resolved fallback{};
    const bool hasFallback = ResolveForDrawing(FallbackCodePoint(), fallback);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const first = p;
    const unsigned char* const end = p + length;
    int64_t pen = 0;
    Resolved previous{};
    bool any = false;
    while (p < end) {
        const uint32_t c = PLUtf8::Next(p, end);
        // Skipped characters leave the pen and the previous glyph alone, so the glyphs on either
        // side of a tab are still spaced and kerned as neighbours.
        if (c < kFirstVisible)
            continue;
        Resolved glyph{};
        bool found = false;
        if (c == PLUtf8::kInvalid) {
            ++stats.invalid;
        } else if (ResolveForDrawing(c, glyph)) {
            ++stats.glyphs;
            found = true;
        } else {
            ++stats.missing;
        }
        // The character is already counted here, so the statistics stay right even when there is
        // no fallback glyph to show for it.
        if (!found) {
            if (!hasFallback)
                continue;
            glyph = fallback;
        }
        if (any) {
            pen += int64_t{spacing} * 64;
            // Kerning uses the code point of the glyph shown, so a replaced character kerns as the
            // fallback. After an advance of 640, an adjustment of -64 starts the next glyph at
            // 576, which is 9 pixels.
            if (kerned)
                pen += KerningAfter(previous, glyph.info.codePoint);
        }
        const int64_t after = pen + glyph.info.advance;
        // A glyph the visitor refuses has already been added to the statistics.
        if (!visit(glyph, pen, after, static_cast<size_t>(p - first)))
            break;
        pen = after;
        previous = glyph;
        any = true;
    }
    return stats;
}

PLTextStats PLUnicodeFont::DrawUtf8(PLImage* destination, const char* text, int x, int y,
                                    CRect& clip, unsigned long originX, unsigned long originY,
                                    unsigned long passThrough)
{
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != '\0')
            ++length;
    return DrawUtf8(destination, text, length, x, y, clip, originX, originY, passThrough);
}

PLTextStats PLUnicodeFont::DrawUtf8(PLImage* destination, const char* text, size_t length, int x,
                                    int y, CRect& clip, unsigned long originX,
                                    unsigned long originY, unsigned long passThrough)
{
    if (destination == nullptr || text == nullptr)
        return PLTextStats{0, 0, 0};
    // The low 16 bits carry both the blit flags and the opacity in bits 8 to 15; higher bits are
    // dropped.
    int flags = static_cast<int>(passThrough & 0xFFFF);
    int second = 0;
    if (map_.IsSmooth())
        flags |= PL_BLIT_ALPHA;
    if (colour_ != kWhite) {
        flags |= PL_BLIT_COLOUR;
        second = static_cast<int>(colour_);
    }
    // The start is widened to 64 bits before scaling, so a large x cannot overflow.
    const int64_t start = int64_t{x} * 64;
    return Walk(text, length, [&](const Resolved& glyph, int64_t pen, int64_t, size_t) {
        if (glyph.image != nullptr)
            glyph.image->Blit(destination, ClampToInt(RoundPixels(start + pen) + glyph.info.left), y,
                              -1, -1, 0, 0, clip, static_cast<int>(originX),
                              static_cast<int>(originY), flags, second);
        return true;
    });
}

int PLUnicodeFont::GetUtf8Width(const char* text)
{
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != '\0')
            ++length;
    return GetUtf8Width(text, length, nullptr);
}

int PLUnicodeFont::GetUtf8Width(const char* text, size_t length, PLTextStats* stats)
{
    int64_t width = 0;
    const PLTextStats seen = Walk(text, length, [&](const Resolved&, int64_t, int64_t after, size_t) {
        // Each glyph overwrites the width with its own end, so the last one decides it and no
        // spacing follows. Text without glyphs stays at 0.
        width = after;
        return true;
    });
    if (stats != nullptr)
        *stats = seen;
    return ClampToInt(RoundPixels(width));
}

size_t PLUnicodeFont::FitUtf8(const char* text, size_t length, int maxWidth)
{
    size_t fits = 0;
    bool stopped = false;
    Walk(text, length, [&](const Resolved&, int64_t, int64_t after, size_t done) {
        // The limit is tested on the rounded width, as GetUtf8Width reports it: with a limit of
        // 20, an end at 1311 rounds to 20 and fits, while 1312 rounds to 21 and stops the walk.
        if (RoundPixels(after) > maxWidth) {
            stopped = true;
            return false;
        }
        // The count runs to the end of this glyph's bytes, including any skipped characters before
        // it, so a cut here never splits a character.
        fits = done;
        return true;
    });
    // Control characters after the last glyph take no room.
    return stopped || text == nullptr ? fits : length;
}
