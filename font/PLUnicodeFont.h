/// \file
/// The Unicode font: a bitmap font that also draws and measures UTF-8 text,
/// through a glyph map (font/PLGlyphMap.h) that maps code points to frames
/// of its glyph animation and keeps advances, bearings and kerning.
///
/// Everything PLBitmapFont does stays as it is: DisplayString draws 8-bit
/// codes with frames 0 to 255 and advances by image widths. The UTF-8 calls
/// are separate:
///  - the pen moves by each glyph's advance in 1/64 pixel, plus the kerning
///    of the pair it ends, plus (text spacing - the map's text spacing)
///    pixels between glyphs, so at the spacing the font was made for the
///    text is as wide as the font says; a glyph's image is drawn at the pen
///    rounded to a pixel, moved by its left bearing;
///  - a character the font lacks, and every damaged UTF-8 sequence, draws
///    the map's fallback glyph and is counted (PLTextStats); control
///    characters (below 32, line feed included) draw and advance nothing;
///    line breaking is PLTextLayout's;
///  - y is the top of the line, as for DisplayString: the glyph images'
///    trim offsets place them under it.
///
/// Without a map the UTF-8 calls use frames 0 to 255 as DisplayString does
/// (characters above U+00FF are missing, the fallback is '?').
///
/// The UTF-8 calls keep a table of the glyphs below U+0800 (images,
/// advances, where their kerning pairs start), rebuilt when the map or the
/// animation changes; like every font, one object is used from one thread.
///
/// Colour: SetColour sets a colour multiplied into every glyph drawn by the
/// UTF-8 calls (white, the default, changes nothing). It reaches the glyph
/// images' Blit as PL_BLIT_COLOUR with the colour as the second trailing
/// integer; a smooth font's glyphs also get PL_BLIT_ALPHA. The pass-through
/// value's flags and opacity (bits 8..15) are added. Glyph images of the
/// sprite module's class draw these; the library's own Blit ignores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PLExport.h"
#include "font/PLBitmapFont.h"
#include "font/PLGlyphMap.h"

class CFile;

/// What a UTF-8 call met in its text.
struct PLTextStats {
    int glyphs;   ///< characters drawn or measured with their own glyph
    int missing;  ///< well-formed characters the font lacks (drawn as the fallback)
    int invalid;  ///< damaged UTF-8 sequences (drawn as the fallback)
};

/// A bitmap font with a glyph map: UTF-8 text in any script the map covers,
/// kerned, in a colour. Owns its animation (through PLBitmapFont) and map.
class PALLAS_API PLUnicodeFont : public PLBitmapFont {
public:
    /// No glyphs, no map, colour white.
    PLUnicodeFont();
    /// Frees the map and, through PLBitmapFont, the animation.
    ~PLUnicodeFont() override;

    /// As PLBitmapFont::Load; the map is kept.
    /// \param name the font's name, copied
    /// \return 1 when the host manager gave a glyph animation, else 0
    int Load(const char* name) override;
    /// Reads the glyph map from `file` at its position (PLGlyphMap::Load).
    /// \param file an open stream, the caller's
    /// \return 1 when the map was read; 0 when it is damaged (the font then
    ///         has no map and the UTF-8 calls use frames 0 to 255)
    int LoadGlyphMap(CFile& file);
    /// \return the font's map (empty when none was loaded)
    const PLGlyphMap& GetGlyphMap() const { return map_; }
    /// \return the font's map, for a caller that builds one
    PLGlyphMap& GetGlyphMap() { return map_; }

    /// \param colour 0xRRGGBB multiplied into the glyphs the UTF-8 calls
    ///        draw; 0xFFFFFF draws them as they are
    void SetColour(uint32_t colour) { colour_ = colour & 0xFFFFFF; }
    /// \return the colour set by SetColour, 0xFFFFFF after construction
    uint32_t GetColour() const { return colour_; }

    /// Draws one line of UTF-8 text with its pen starting at x and the
    /// line's top at y, in the clip rectangle's coordinates, clipped to it.
    /// \param destination the image drawn on; null draws nothing
    /// \param text UTF-8, NUL-terminated; null draws nothing
    /// \param x the pen's start
    /// \param y the line's top
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param passThrough blit flags and an opacity in bits 8..15, added to
    ///        what the font passes itself
    /// \return what the text held
    PLTextStats DrawUtf8(PLImage* destination, const char* text, int x, int y, CRect& clip,
                         unsigned long originX = 0, unsigned long originY = 0,
                         unsigned long passThrough = 0);
    /// As DrawUtf8, for `length` bytes of `text` (NUL bytes among them are
    /// control characters).
    /// \param destination the image drawn on; null draws nothing
    /// \param text UTF-8; null draws nothing
    /// \param length bytes of text
    /// \param x the pen's start
    /// \param y the line's top
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param passThrough blit flags and an opacity in bits 8..15
    /// \return what the text held
    PLTextStats DrawUtf8(PLImage* destination, const char* text, size_t length, int x, int y,
                         CRect& clip, unsigned long originX, unsigned long originY,
                         unsigned long passThrough);

    /// \param text UTF-8, NUL-terminated (null measures 0)
    /// \return how far DrawUtf8 moves the pen, rounded to a pixel: the
    ///         advances and kerning of the glyphs drawn, with the spacing
    ///         between glyphs and none after the last
    int GetUtf8Width(const char* text);
    /// As GetUtf8Width, for `length` bytes, also giving what the text held.
    /// \param text UTF-8 (null measures 0)
    /// \param length bytes of text
    /// \param[out] stats receives what the text held, when not null
    /// \return the width in pixels
    int GetUtf8Width(const char* text, size_t length, PLTextStats* stats);
    /// The longest start of `text` that is at most `maxWidth` wide, in whole
    /// characters (for line breaking).
    /// \param text UTF-8 (null fits nothing)
    /// \param length bytes of text
    /// \param maxWidth pixels
    /// \return bytes of that start, 0 when not even the first character fits
    size_t FitUtf8(const char* text, size_t length, int maxWidth);

    /// \return the map's line height, or without a map the cell height
    int GetLineHeight() const;
    /// \return the map's ascent, or without a map the cell height
    int GetAscent() const;

private:
    // A glyph as drawing needs it, kept for the first code points so that
    // common text looks nothing up.
    struct Cached {
        PLImage* image;
        int32_t advance;
        int32_t left;
        uint32_t pairsBegin;  // its kerning pairs as the first character
        uint32_t pairsEnd;
        bool present;
    };
    struct Resolved {
        PLGlyphInfo info;
        PLImage* image;
        const Cached* cached;  // null for a glyph outside the cache
    };
    bool Resolve(uint32_t codePoint, PLGlyphInfo& info) const;
    bool ResolveForDrawing(uint32_t codePoint, Resolved& glyph);
    int32_t KerningAfter(const Resolved& left, uint32_t right) const;
    void RefreshCache();
    uint32_t FallbackCodePoint() const;
    template <typename Visit>
    PLTextStats Walk(const char* text, size_t length, Visit visit);

    PLGlyphMap map_;
    uint32_t colour_;
    std::vector<Cached> cache_;
    const PLAnimation* cachedAnimation_;
    uint32_t cachedGeneration_;
};
