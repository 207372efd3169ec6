// The Unicode font: one walk over UTF-8 text that resolves each character to
// a glyph and a pen position, shared by drawing, measuring and fitting.
#include "font/PLUnicodeFont.h"

#include "anim/PLAnimation.h"
#include "font/internal/PLUtf8.h"
#include "image/PLBlitFlags.h"
#include "image/PLImage.h"

namespace {

enum : uint32_t { kFirstVisible = 32, kQuestionMark = '?', kWhite = 0xFFFFFF };

// 1/64 pixel to the nearest pixel (halves up), for negative pens too.
int64_t RoundPixels(int64_t pen64)
{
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

PLUnicodeFont::PLUnicodeFont() : colour_(kWhite)
{}

PLUnicodeFont::~PLUnicodeFont() = default;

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
    const int width = codePoint == ' ' ? glyph->GetOrigWidth() : glyph->GetWidth();
    info = {codePoint, static_cast<int>(codePoint), 0, width * 64};
    return true;
}

// Calls visit(info, penBefore64, penAfter64, bytesDone) for every glyph, in
// order, until it returns false. The pen starts at 0.
template <typename Visit>
PLTextStats PLUnicodeFont::Walk(const char* text, size_t length, Visit visit)
{
    PLTextStats stats{0, 0, 0};
    if (text == nullptr)
        return stats;
    const int spacing = map_.GetGlyphCount() > 0 ? textSpacing_ - map_.GetTextSpacing()
                                                  : textSpacing_;
    const bool kerned = map_.GetKerningCount() > 0;
    PLGlyphInfo fallback{};
    const bool hasFallback = Resolve(FallbackCodePoint(), fallback);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const first = p;
    const unsigned char* const end = p + length;
    int64_t pen = 0;
    uint32_t previous = 0;
    bool any = false;
    while (p < end) {
        const uint32_t c = PLUtf8::Next(p, end);
        if (c < kFirstVisible)
            continue;
        PLGlyphInfo info{};
        if (c == PLUtf8::kInvalid) {
            ++stats.invalid;
        } else if (Resolve(c, info)) {
            ++stats.glyphs;
        } else {
            ++stats.missing;
        }
        if (c == PLUtf8::kInvalid || info.codePoint != c) {
            if (!hasFallback)
                continue;
            info = fallback;
        }
        if (any) {
            pen += int64_t{spacing} * 64;
            if (kerned)
                pen += map_.Kerning(previous, info.codePoint);
        }
        const int64_t after = pen + info.advance;
        if (!visit(info, pen, after, static_cast<size_t>(p - first)))
            break;
        pen = after;
        previous = info.codePoint;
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
    int flags = static_cast<int>(passThrough & 0xFFFF);
    int second = 0;
    if (map_.IsSmooth())
        flags |= PL_BLIT_ALPHA;
    if (colour_ != kWhite) {
        flags |= PL_BLIT_COLOUR;
        second = static_cast<int>(colour_);
    }
    const int64_t start = int64_t{x} * 64;
    return Walk(text, length, [&](const PLGlyphInfo& info, int64_t pen, int64_t, size_t) {
        PLImage* image = info.frame >= 0 ? GetFrameImage(info.frame) : nullptr;
        if (image != nullptr)
            image->Blit(destination, ClampToInt(RoundPixels(start + pen) + info.left), y, -1, -1,
                        0, 0, clip, static_cast<int>(originX), static_cast<int>(originY), flags,
                        second);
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
    const PLTextStats seen = Walk(text, length, [&](const PLGlyphInfo&, int64_t, int64_t after, size_t) {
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
    Walk(text, length, [&](const PLGlyphInfo&, int64_t, int64_t after, size_t done) {
        if (RoundPixels(after) > maxWidth) {
            stopped = true;
            return false;
        }
        fits = done;
        return true;
    });
    // Control characters after the last glyph take no room.
    return stopped || text == nullptr ? fits : length;
}
