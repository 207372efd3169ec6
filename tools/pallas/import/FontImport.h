// Bitmap fonts read from PSF (versions 1 and 2) and BDF files, and their
// conversion into the library's font form (an animation plus glyph images).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "output/Outputs.h"

class PLAnimation;

namespace pallas {

struct BitmapFont {
    int width = 0;   // cell size in pixels
    int height = 0;
    // Character code (0-255, Latin-1) -> pixels, 1 for ink: rows of the
    // glyph's own width (advances[code], or `width` when it has none) and
    // `height` rows.
    std::map<int, std::vector<unsigned char>> glyphs;
    // Glyphs whose image is not `width` wide: BDF glyphs take their advance
    // less the text spacing, so that drawn with that spacing they advance as
    // the font says.
    std::map<int, int> advances;
    // What the font form could not keep, one line each, for the user.
    std::vector<std::string> notes;

    int WidthOf(int code) const
    {
        const auto it = advances.find(code);
        return it == advances.end() ? width : it->second;
    }
};

// Decodes one UTF-8 character at p (p < end), advancing p; -1 when the
// bytes are not a well-formed character.
long NextUtf8(const unsigned char*& p, const unsigned char* end);

// An input's bytes (a file, drive>entry or "-"), decompressed when they are
// gzip-compressed (fonts often are). A cut or damaged stream is refused.
std::vector<unsigned char> ReadMaybeCompressed(const std::string& path);

// PSF 1, PSF 2 (using the Unicode table when there is one, so that codes
// 0-255 are Latin-1 characters) or BDF, by content. BDF glyphs keep their
// advance (DWIDTH) for a font drawn with `textSpacing`. A font cut short or
// damaged is refused: throws ToolError with the reason.
BitmapFont ParseBitmapFont(const std::vector<unsigned char>& bytes, const std::string& name,
                           int textSpacing = 1);

// Fills `animation` (named `name`, layer 0, one frame per code 0-255) and adds
// one glyph image per glyph to `outputs` as "<prefix><name>_<NNN>.pli".
void MakeFontAnimation(const BitmapFont& font, const std::string& name, uint32_t colour,
                       bool proportional, PLAnimation& animation, std::vector<NamedBytes>& outputs,
                       const std::string& prefix);

}  // namespace pallas
