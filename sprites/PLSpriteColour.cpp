// Colour-modulated blits (PL_BLIT_COLOUR): which combinations take a
// colour, and the run-length forms drawn with one. The rows of uncompressed
// images (keyed rows of 15, 16, 24 and 32 bits, 32-bit alpha rows onto those
// depths) are the module's drawing loops (PLSpriteRows.cpp), which multiply
// each source pixel by the job's colour before they combine it. The
// run-length forms walk the stream as the plain run-length blits do, without
// a prepared form, each kept pixel's colour multiplied by the colour and then
// combined with the destination by the blend arithmetic of PLSpriteBlend.h.
#include "sprites/internal/PLSpriteColour.h"

#include <algorithm>

#include "image/PLImage.h"
#include "image/internal/PLRunLength.h"

namespace {

using PLSprites::Area;
using PLSprites::Combine;

using PLSprites::Pixel16;

// A run-length source of format F: its literal pixels, modulated, combined
// by `op` onto the 16-bit destination rows. The stream is checked as the
// plain run-length blits check it: a damaged row or a colour-table index
// past the table ends the drawing at that packet. Rows above the area are
// walked (and checked) without drawing; the walk stops after the area's
// last row. A colour table is modulated once, not per pixel.
template <class F, class Op>
void RunLengthRows(const PLImage& source, PLImage& destination, const Area& a, uint32_t colour, const Op op)
{
    const PLImageHeader& h = *source.GetHeader();
    const unsigned char* data = source.GetPixelBuffer();
    const bool table = (h.flags & PL_IMAGE_RLE_TABLE) != 0;
    size_t rowsEnd = h.size;
    uint16_t colours[PLRunLength::kMaxColors];
    size_t colourCount = 0;
    if (table) {
        // Rows that do not end inside the stream leave a table of no colours:
        // the first literal packet is then damage.
        const int64_t rows = PLWalkRunLengthRows(data, h.size, h.height, true, [](const unsigned char*, unsigned) {});
        if (rows >= 0) {
            rowsEnd = static_cast<size_t>(rows);
            colourCount = std::min(PLRunLength::kMaxColors, (h.size - rowsEnd) / 2);
        }
        for (size_t i = 0; i < colourCount; ++i) {
            const uint32_t v = data[rowsEnd + i * 2] | static_cast<uint32_t>(data[rowsEnd + i * 2 + 1]) << 8;
            colours[i] = static_cast<uint16_t>(PLSprites::Modulate<F>(v, colour));
        }
    }
    const int64_t c0 = a.srcX, c1 = a.srcX + a.width;
    const size_t bytesPerPixel = table ? 1 : 2;
    size_t pos = 0;
    for (int64_t row = 0; row < a.srcY + a.height; ++row) {
        const bool drawn = row >= a.srcY;
        const int64_t dstY = a.y + (a.flipY ? a.srcY + a.height - 1 - row : row - a.srcY);
        unsigned char* dstRow = drawn ? destination.GetPixelAddress(0, static_cast<int>(dstY)) : nullptr;
        const auto literal = [&](int64_t x, const unsigned char* p, unsigned int count) {
            if (table) {
                unsigned int highest = 0;
                for (unsigned int i = 0; i < count; ++i)
                    highest = std::max<unsigned int>(highest, p[i]);
                if (highest >= colourCount)
                    return false;
            }
            if (!drawn)
                return true;
            const int64_t lo = std::max(x, c0), hi = std::min<int64_t>(x + count, c1);
            for (int64_t c = lo; c < hi; ++c) {
                const unsigned char* at = p + (c - x) * static_cast<int64_t>(bytesPerPixel);
                const uint16_t sv = table ? colours[*at]
                                          : static_cast<uint16_t>(PLSprites::Modulate<F>(Pixel16::Load(at), colour));
                unsigned char* d = dstRow + (a.x + (a.flipX ? c1 - 1 - c : c - c0)) * 2;
                Pixel16::Store(d, op(Pixel16::Load(d), sv));
            }
            return true;
        };
        if (!PLRunLength::WalkRow(data, rowsEnd, pos, bytesPerPixel, h.width, literal))
            return;
    }
}

template <class F>
void RunLengthBy(const PLImage& source, PLImage& destination, const Area& a, const Combine& c, uint32_t colour)
{
    switch (c.blend) {
    case PLSprites::Blend::kNone:
        RunLengthRows<F>(source, destination, a, colour, PLSprites::Replace());
        break;
    case PLSprites::Blend::kMix:
        RunLengthRows<F>(source, destination, a, colour, PLSprites::MixOp<F>{c.weight});
        break;
    case PLSprites::Blend::kAdd:
        RunLengthRows<F>(source, destination, a, colour, PLSprites::AddOp<F>{c.weight});
        break;
    }
}

// True when modulation makes sense for this source, destination and
// combination: raster operation 0, a colour value, and channels that match
// (a keyed or run-length source onto its own depth, of 15 bits or more; an
// alpha source of 32-bit rows onto 15, 16, 24 or 32 bits).
bool MakesSense(const PLImage& source, const PLImage& destination, const Combine& c, bool alpha, uint32_t colour)
{
    const int srcDepth = source.GetHeader()->depth, dstDepth = destination.GetHeader()->depth;
    if (colour > PLSprites::kWhite || c.rasterOp != 0)
        return false;
    if (alpha)
        return PLSprites::HoldsRows(source) && srcDepth == 32 &&
               (dstDepth == 15 || dstDepth == 16 || dstDepth == 24 || dstDepth == 32);
    if (PLSprites::HoldsStream(source))
        return dstDepth == srcDepth && destination.GetBytesPerPixel() == 2;
    return PLSprites::HoldsRows(source) && dstDepth == srcDepth &&
           (srcDepth == 15 || srcDepth == 16 || srcDepth == 24 || srcDepth == 32) &&
           destination.GetBytesPerPixel() == source.GetBytesPerPixel();
}

}  // namespace

namespace PLSprites {

bool BlitColoured(const PLImage& source, PLImage& destination, const Area& area, const Combine& combine,
                  bool alpha, uint32_t colour)
{
    if (!MakesSense(source, destination, combine, alpha, colour))
        return true;
    if (colour == kWhite || !HoldsStream(source))
        return false;
    if (source.GetHeader()->depth == 15)
        RunLengthBy<Format555>(source, destination, area, combine, colour);
    else
        RunLengthBy<Format565>(source, destination, area, combine, colour);
    return true;
}

}  // namespace PLSprites
