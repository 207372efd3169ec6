// TrueType and OpenType fonts (outline or bitmap strikes, .ttf .otf .otb)
// read through FreeType, and their conversion into the library's Unicode font
// form: the glyph animation, its glyph images and the glyph map beside it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PallasCore.h"
#include "output/Outputs.h"

namespace pallas {

// One rendered glyph: its coverage (0 to 255 a pixel; mono glyphs use 0
// and 255) in a box placed relative to the pen and the line's top.
struct RasterGlyph {
    uint32_t codePoint = 0;
    int left = 0;    // box's left edge, pixels right of the pen
    int top = 0;     // box's top edge, pixels below the line's top
    int width = 0;   // box size; 0 x 0 for a glyph without ink
    int height = 0;
    int32_t advance = 0;  // 1/64 pixel
    std::vector<uint8_t> coverage;
};

struct RasterFont {
    int ascent = 0;      // pixels from the line's top to the baseline
    int lineHeight = 0;  // pixels from one line's top to the next one's
    bool smooth = false;
    uint32_t fallback = '?';
    std::vector<RasterGlyph> glyphs;     // code points ascending
    std::vector<PLKerningRecord> pairs;  // (left, right) ascending, adjustments not 0
    std::vector<std::string> notes;      // what the font form could not keep
};

using CodeRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// The most glyphs one import takes, and the pixel sizes it renders: checked
// before anything is allocated for them.
enum { kMostImportedGlyphs = 16384, kLargestPixelSize = 256 };

// Where a font's glyph map lies: beside its animation, "fonts.drv>ui.anm"
// -> "fonts.drv>ui.glm".
std::string GlyphMapPathOf(const std::string& fontPath);

// Whether the bytes are an sfnt font (TrueType, OpenType, a collection).
bool IsSfntFont(const std::vector<unsigned char>& bytes);

// "20-7E,A0-FF,3B1": hexadecimal code points and ranges. Throws UsageError.
CodeRanges ParseCodeRanges(const std::string& text);

// Latin-1, Latin Extended-A, Greek and Cyrillic, and U+FFFD for the
// fallback: the characters imported when none are asked for.
CodeRanges DefaultCodeRanges();

// Renders the characters of `ranges` the font has at `pixelSize` pixels:
// monochrome exactly as FreeType renders them (a bitmap strike's pixels), or
// smooth with FreeType's 8-bit coverage. Metrics come from the font; kerning
// pairs from its kern table or GPOS pair adjustments, through HarfBuzz.
// A file FreeType cannot read, a size the font has no strike for, or more
// than kMostImportedGlyphs characters are refused: throws ToolError naming
// `name` and FreeType's reason.
RasterFont RasterizeFont(const std::vector<unsigned char>& bytes, const std::string& name,
                         int pixelSize, bool mono, const CodeRanges& ranges);

// The font form: `animation` (frames 0-255 for DisplayString, more for the
// other glyphs), one glyph image each in `outputs` ("<prefix><name>_<N>.pli"),
// and the glyph map's bytes. Mono glyphs are 16-bit images in `colour` on
// the colour key; smooth ones 32-bit images of `colour` with coverage as
// alpha. DisplayString images are their advance less `spacing` wide.
std::vector<unsigned char> MakeUnicodeFont(const RasterFont& font, const std::string& name,
                                           uint32_t colour, int spacing, PLAnimation& animation,
                                           std::vector<NamedBytes>& outputs,
                                           const std::string& prefix);

}  // namespace pallas
