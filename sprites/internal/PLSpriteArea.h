// What the sprite blits share: the rectangle left to draw after clipping,
// cut to both images, and the run-length blit that Blit hands streams to.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <memory>

class PLImage;
struct PLSpritePrepared;

namespace PLSprites {

// Destination position, extent and source position of a blit, in 64 bits
// so that no caller's rectangle can overflow the arithmetic. The source
// block is [srcX, srcX + width) x [srcY, srcY + height); mirrored, the
// destination rectangle shows it flipped (its first column shows the
// block's last).
struct Area {
    int64_t x, y, width, height, srcX, srcY;
    bool flipX = false, flipY = false;
};

// How the pixels are combined: a raster operation (0..3) with Blend::kNone,
// or a blend by a fixed weight 1..255 (raster operation 0).
enum class Blend { kNone, kMix, kAdd };
struct Combine {
    uint32_t rasterOp;
    Blend blend;
    uint32_t weight;
};

// Cuts the area to the destination's and the source's width x height;
// false when nothing is left to draw.
bool FitArea(Area& area, int dstWidth, int dstHeight, int srcWidth, int srcHeight);

// True when the image holds uncompressed rows (flag bit 0 without bit 1)
// and a buffer: what the library's own pixel operations draw on.
bool HoldsRows(const PLImage& image);

// True when the image holds a 15- or 16-bit run-length stream and a buffer.
bool HoldsStream(const PLImage& image);

// Draws the area of a run-length source onto the destination's rows,
// combined as `combine` says; both are checked by the caller (a blend needs
// the two depths equal). `prepared` is the source's prepared form, made,
// kept or dropped here.
void BlitRunLength(const PLImage& source, std::shared_ptr<const PLSpritePrepared>& prepared,
                   PLImage& destination, const Area& area, const Combine& combine);

}  // namespace PLSprites
