// Bitmap fonts read from PSF (versions 1 and 2) and BDF files, and their
// conversion into the library's font form (an animation plus glyph images).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Tool.h"

class PLAnimation;

namespace pallas {

struct BitmapFont {
    int width = 0;   // cell size in pixels
    int height = 0;
    // Character code (0-255, Latin-1) -> width x height pixels, 1 for ink.
    std::map<int, std::vector<unsigned char>> glyphs;
};

// A file's bytes, decompressed when it is gzip-compressed (fonts often are).
std::vector<unsigned char> ReadMaybeCompressed(const std::string& path);

// PSF 1, PSF 2 (using the Unicode table when there is one, so that codes
// 0-255 are Latin-1 characters) or BDF, by content. Throws ToolError.
BitmapFont ParseBitmapFont(const std::vector<unsigned char>& bytes, const std::string& name);

// Fills `animation` (named `name`, layer 0, one frame per code 0-255) and adds
// one glyph image per glyph to `outputs` as "<prefix><name>_<NNN>.pli".
void MakeFontAnimation(const BitmapFont& font, const std::string& name, uint32_t colour,
                       bool proportional, PLAnimation& animation, std::vector<NamedBytes>& outputs,
                       const std::string& prefix);

}  // namespace pallas
