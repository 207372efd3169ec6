// What the sprite blits share: the rectangle left to draw after clipping,
// cut to both images, and the run-length blit that Blit hands streams to.
#pragma once

#include <cstdint>
#include <memory>

class PLImage;
struct PLSpritePrepared;

namespace PLSprites {

// Destination position, extent and source position of a blit, in 64 bits
// so that no caller's rectangle can overflow the arithmetic.
struct Area {
    int64_t x, y, width, height, srcX, srcY;
};

// Cuts the area to the destination's and the source's width x height;
// false when nothing is left to draw.
bool FitArea(Area& area, int dstWidth, int dstHeight, int srcWidth, int srcHeight);

// True when the image holds uncompressed rows (flag bit 0 without bit 1)
// and a buffer: what the library's own pixel operations draw on.
bool HoldsRows(const PLImage& image);

// True when the image holds a 15- or 16-bit run-length stream and a buffer.
bool HoldsStream(const PLImage& image);

// Draws the area of a run-length source onto the destination's rows with
// the raster operation; both are checked by the caller. `prepared` is the
// source's prepared form, made, kept or dropped here.
void BlitRunLength(const PLImage& source, std::shared_ptr<const PLSpritePrepared>& prepared,
                   PLImage& destination, const Area& area, uint32_t rasterOp);

}  // namespace PLSprites
