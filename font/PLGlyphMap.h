/// \file
/// The glyph map: what a font needs beyond its 256 glyph frames to write
/// text in any language. It maps Unicode code points to frames of the glyph
/// animation and keeps the metrics the 8-bit model has no room for: each
/// glyph's advance in 1/64 pixel, where its image sits relative to the pen,
/// kerning pairs, the ascent, the line height and a fallback glyph.
///
/// The map is its own small file, stored beside the glyph animation (the
/// tool writes `<font>.glm` next to `<font>.anm`); the animation's format
/// does not change. Frames 0 to 255 of the animation stay the Latin-1 glyphs
/// that PLBitmapFont::DisplayString draws; the tool puts glyphs for higher
/// code points, and full-width images of glyphs whose ink overhangs their
/// advance, in frames from 256 on.
///
/// File layout, every field little-endian:
///  - PLGlyphMapHeader (32 bytes), magic "PLGM", version 1;
///  - glyphCount PLGlyphRecord (12 bytes each), code points strictly
///    ascending;
///  - kerningCount PLKerningRecord (12 bytes each), pairs strictly ascending
///    by (left, right).
///
/// The loader checks every count against the bytes the stream really has
/// before it allocates, and refuses unsorted or duplicated records, so a
/// lookup is a binary search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PLExport.h"

class CFile;

/// The map file's header, as stored.
#pragma pack(push, 1)
struct PLGlyphMapHeader {
    char magic[4];          ///< "PLGM"
    uint16_t version;       ///< 1
    uint16_t flags;         ///< PL_GLYPH_MAP_SMOOTH or 0
    uint32_t glyphCount;    ///< glyph records that follow the header
    uint32_t kerningCount;  ///< kerning records that follow the glyphs
    int16_t ascent;         ///< pixels from a line's top to its baseline
    int16_t lineHeight;     ///< pixels from one line's top to the next one's
    int16_t textSpacing;    ///< the text spacing the glyph images were made for
    uint16_t reserved;      ///< 0
    uint32_t fallback;      ///< code point drawn for characters the font lacks
    uint32_t reserved2;     ///< 0
};

/// One glyph, as stored.
struct PLGlyphRecord {
    uint32_t codePoint;  ///< Unicode code point
    uint16_t frame;      ///< frame of the animation's layer 0; PL_GLYPH_NO_FRAME for none
    int16_t left;        ///< the image's left edge (its x offset included) less the pen, pixels
    int32_t advance;     ///< pen movement, 1/64 pixel
};

/// One kerning pair, as stored.
struct PLKerningRecord {
    uint32_t left;    ///< first code point
    uint32_t right;   ///< the code point that follows it
    int32_t adjust;   ///< added to the first glyph's advance, 1/64 pixel
};
#pragma pack(pop)

static_assert(sizeof(PLGlyphMapHeader) == 32, "glyph map header is 32 bytes on disk");
static_assert(sizeof(PLGlyphRecord) == 12, "glyph record is 12 bytes on disk");
static_assert(sizeof(PLKerningRecord) == 12, "kerning record is 12 bytes on disk");

enum {
    PL_GLYPH_MAP_SMOOTH = 0x0001,  ///< glyph images are 32-bit with coverage as alpha
    PL_GLYPH_NO_FRAME = 0xFFFF     ///< a glyph that only advances (a space)
};

/// A glyph as the map gives it.
struct PLGlyphInfo {
    uint32_t codePoint;  ///< the character
    int frame;           ///< frame of the glyph animation's layer 0, or -1 for no image
    int left;            ///< where the image's left edge lies, pixels right of the pen
    int32_t advance;     ///< pen movement, 1/64 pixel
};

/// The code-point-to-glyph map of a font, with its metrics and kerning.
/// Not copyable; moving is not needed (a font holds one).
class PALLAS_API PLGlyphMap {
public:
    /// An empty map: no glyphs, no kerning, metrics 0.
    PLGlyphMap();
    /// Frees the records.
    ~PLGlyphMap();
    PLGlyphMap(const PLGlyphMap&) = delete;
    PLGlyphMap& operator=(const PLGlyphMap&) = delete;

    /// Replaces the map by the one read from `file` at its position. On any
    /// failure the map is left empty.
    /// \param file an open stream, the caller's
    /// \return 1 when a whole, well-formed map was read; 0 when the stream is
    ///         short, the magic or version differs, a count claims more than
    ///         the stream holds, or records are unsorted or repeated
    int Load(CFile& file);
    /// As Load, from bytes in memory.
    /// \param data the map's bytes (not kept)
    /// \param size how many
    /// \return 1 on success, else 0 (the map is then empty)
    int LoadFromMemory(const void* data, size_t size);
    /// Writes the map as the file layout above.
    /// \param file an open stream, the caller's
    /// \return 1 when written; 0 when the map is not sorted as a file must be
    int Save(CFile& file) const;

    /// Empties the map.
    void Clear();
    /// Sets the metrics kept with the glyphs.
    /// \param ascent pixels from a line's top to its baseline
    /// \param lineHeight pixels from one line's top to the next one's
    /// \param textSpacing the text spacing the glyph images were made for
    /// \param fallback code point drawn for characters the font lacks
    /// \param smooth whether the images are 32-bit with coverage as alpha
    void SetMetrics(int ascent, int lineHeight, int textSpacing, uint32_t fallback, bool smooth);
    /// Replaces the glyphs and kerning pairs by copies (for the tool that
    /// builds a map); they must be sorted as the file layout says.
    /// \param glyphs glyph records, code points strictly ascending
    /// \param glyphCount how many
    /// \param pairs kerning records, strictly ascending by (left, right)
    /// \param pairCount how many
    /// \return 1, or 0 when they are not sorted or memory runs out (the map is then empty)
    int SetRecords(const PLGlyphRecord* glyphs, size_t glyphCount, const PLKerningRecord* pairs,
                   size_t pairCount);

    /// \param codePoint a Unicode code point
    /// \param[out] info receives the glyph when there is one
    /// \return true when the map has the character
    bool Find(uint32_t codePoint, PLGlyphInfo& info) const;
    /// \param left a code point
    /// \param right the code point that follows it
    /// \return the kerning adjustment in 1/64 pixel, 0 for a pair without one
    int32_t Kerning(uint32_t left, uint32_t right) const;

    /// \return pixels from a line's top to its baseline
    int GetAscent() const { return header_.ascent; }
    /// \return pixels from one line's top to the next one's
    int GetLineHeight() const { return header_.lineHeight; }
    /// \return the text spacing the glyph images were made for
    int GetTextSpacing() const { return header_.textSpacing; }
    /// \return the code point drawn for characters the font lacks
    uint32_t GetFallback() const { return header_.fallback; }
    /// \return whether the images are 32-bit with coverage as alpha
    bool IsSmooth() const { return (header_.flags & PL_GLYPH_MAP_SMOOTH) != 0; }
    /// \return how many glyphs the map has
    size_t GetGlyphCount() const { return glyphCount_; }
    /// \return how many kerning pairs the map has
    size_t GetKerningCount() const { return pairCount_; }
    /// \return the glyph records, code points ascending (owned by the map)
    const PLGlyphRecord* GetGlyphs() const { return glyphs_; }
    /// \return the kerning records (owned by the map)
    const PLKerningRecord* GetKerningPairs() const { return pairs_; }
    /// \return a number that changes whenever the map does (for callers
    ///         that keep something derived from it)
    uint32_t GetGeneration() const { return generation_; }

private:
    PLGlyphMapHeader header_;
    PLGlyphRecord* glyphs_;
    size_t glyphCount_;
    PLKerningRecord* pairs_;
    size_t pairCount_;
    uint32_t generation_;
};
