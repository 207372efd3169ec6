// The run-length stream of an image (flag bit 1; with bit 2 the colour-table
// form), described here once, and the one walker that everything reading a
// stream uses: the library's conversion, the sprite module's drawing and
// decoding, and the encoder's tests.
//
// The stream holds the rows from the top. Each row is a sequence of packets
// that ends with the byte 0x00:
//  - 0x81..0xFF: skip (h & 0x7F) transparent pixels (1..127);
//  - 0x01..0x7F: h literal pixels follow, as 16-bit little-endian values in
//    the plain form, or one colour-table index byte each in the
//    colour-table form.
// Transparent pixels at the end of a row are not stored. The colour-table
// form appends its table after the last row: up to 255 16-bit
// little-endian values, in the order of their first use.
#pragma once

#if !defined(PALLAS_INTERNAL_IMAGE)
#  error "image/internal/ is the image module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstddef>
#include <cstdint>

namespace PLRunLength {

const unsigned kEndOfRow = 0x00;  // ends a row
const unsigned kSkip = 0x80;      // set in a control byte that skips pixels
const unsigned kMaxRun = 0x7F;    // the most pixels one packet skips or holds
const size_t kMaxColors = 255;    // colours of the colour table

// Walks the packets of one row from byte `pos` of a stream whose rows end
// before byte `end`, calling literal(x, data, count) for each literal packet
// (x its first column, data its first pixel or index). Returns true with
// `pos` past the row's end byte; false when the row is damaged: it runs
// past `end`, a literal packet's bytes run past `end`, the row's pixels
// pass `width` (columns), or `literal` returned false. Nothing is read
// outside [0, end).
template <class Byte, class Literal>
inline bool WalkRow(Byte* stream, size_t end, size_t& pos, size_t bytesPerPixel, int64_t width,
                    const Literal& literal)
{
    int64_t x = 0;
    for (;;) {
        if (pos >= end)
            return false;
        const unsigned int h = stream[pos++];
        if (h == kEndOfRow)
            return true;
        if ((h & kSkip) != 0) {
            x += h & kMaxRun;
            if (x > width)
                return false;
            continue;
        }
        if (h * bytesPerPixel > end - pos || x + h > width)
            return false;
        if (!literal(x, stream + pos, h))
            return false;
        pos += h * bytesPerPixel;
        x += h;
    }
}

}  // namespace PLRunLength

// Walks `height` rows of packets held in `size` bytes, of any width,
// calling literal(data, count) for each literal packet. Returns the length
// of the rows (where a colour table begins), or -1 when they run past the
// `size` bytes.
template <class Byte, class Literal>
int64_t PLWalkRunLengthRows(Byte* stream, size_t size, int height, bool colorTable, Literal literal)
{
    size_t pos = 0;
    const auto each = [&literal](int64_t, Byte* data, unsigned int count) {
        literal(data, count);
        return true;
    };
    for (int row = 0; row < height; ++row)
        if (!PLRunLength::WalkRow(stream, size, pos, colorTable ? 1 : 2, INT64_MAX, each))
            return -1;
    return static_cast<int64_t>(pos);
}
