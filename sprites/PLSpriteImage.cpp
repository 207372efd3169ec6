// PLSpriteImage::Blit and BlitScaled: what a blit draws, where, and how its
// pixels combine.
//
// The library's Clip works out the rectangle; FitArea then cuts it to both
// images, so the row loops (PLSpriteRows.cpp) test nothing but the key.
#include "sprites/PLSpriteImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"
#include "sprites/internal/PLSpriteColour.h"
#include "sprites/internal/PLSpriteRows.h"

PL_IMPLEMENT_DYNCREATE(PLSpriteImage, PLImage, 0xFFFF)

namespace PLSprites {

bool FitArea(Area& a, int dstWidth, int dstHeight, int srcWidth, int srcHeight)
{
    const int64_t left = std::max<int64_t>({0, -a.x, -a.srcX});
    a.x += left;
    a.srcX += left;
    a.width -= left;
    const int64_t top = std::max<int64_t>({0, -a.y, -a.srcY});
    a.y += top;
    a.srcY += top;
    a.height -= top;
    a.width = std::min<int64_t>({a.width, dstWidth - a.x, srcWidth - a.srcX});
    a.height = std::min<int64_t>({a.height, dstHeight - a.y, srcHeight - a.srcY});
    return a.width > 0 && a.height > 0;
}

bool HoldsRows(const PLImage& image)
{
    return (image.GetFlags() & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED &&
           image.GetPixelBuffer() != nullptr;
}

bool UseAvx2()
{
#if PL_SPRITES_HAVE_AVX2 && (defined(__GNUC__) || defined(__clang__))
    static const bool use = [] {
        const char* generic = std::getenv("PALLAS_SPRITES_GENERIC");
        if (generic != nullptr && std::strcmp(generic, "1") == 0)
            return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return use;
#else
    return false;
#endif
}

bool HoldsStream(const PLImage& image)
{
    const int depth = image.GetHeader()->depth;
    return (image.GetFlags() & PL_IMAGE_RLE) != 0 && image.GetPixelBuffer() != nullptr &&
           (depth == 15 || depth == 16);
}

}  // namespace PLSprites

namespace {

using PLSprites::Area;

// The colour key in the image's pixel form, compared as Shrink compares.
uint32_t PixelKey(const PLImageHeader& h)
{
    const uint32_t w = h.colorKey;
    if (h.depth == 15)
        return ((w >> 16 & 0xF8) << 7) | ((w >> 8 & 0xF8) << 2) | ((w & 0xFF) >> 3);
    if (h.depth == 16)
        return ((w >> 16 & 0xF8) << 8) | ((w >> 8 & 0xFC) << 3) | ((w & 0xFF) >> 3);
    return w;
}

// Nearest-neighbour sampling of one pixel size, leaving out the key. Only
// the destination pixels in [k0, k1) x [r0, r1) are drawn; the sums start
// where the unclipped drawing would have them.
template <class Pixel>
void ScaleKeyed(const PLImage& source, PLImage& destination, int64_t x, int64_t y, int64_t srcX,
                int64_t srcY, uint64_t stepX, uint64_t stepY, int64_t k0, int64_t k1, int64_t r0,
                int64_t r1, uint32_t key)
{
    for (int64_t r = r0; r < r1; ++r) {
        const int64_t sy = srcY + static_cast<int64_t>((static_cast<uint64_t>(r) * stepY) >> 16);
        const unsigned char* srcRow = source.GetPixelAddress(0, static_cast<int>(sy));
        unsigned char* d = destination.GetPixelAddress(static_cast<int>(x + k0), static_cast<int>(y + r));
        uint64_t sumX = static_cast<uint64_t>(k0) * stepX;
        for (int64_t k = k0; k < k1; ++k, sumX += stepX, d += Pixel::kBytes) {
            const auto sv = Pixel::Load(srcRow + (srcX + static_cast<int64_t>(sumX >> 16)) * Pixel::kBytes);
            if (!Pixel::IsKey(sv, key))
                Pixel::Store(d, sv);
        }
    }
}

// The destination steps [first, last) whose samples srcStart + (k * step >> 16)
// fall inside [0, srcExtent); the samples grow with k.
void SampledRange(int64_t& first, int64_t& last, int64_t srcStart, uint64_t step, int64_t srcExtent)
{
    auto sample = [&](int64_t k) { return srcStart + static_cast<int64_t>((static_cast<uint64_t>(k) * step) >> 16); };
    while (first < last && sample(first) < 0)
        ++first;
    while (last > first && sample(last - 1) >= srcExtent)
        --last;
}

}  // namespace

namespace {

using PLSprites::Blend;
using PLSprites::Combine;

// How Blit's flags combine the pixels; false when the combination makes no
// sense (see the header), which draws nothing.
bool ChooseCombine(int flags, int opacity, uint32_t rasterOp, Combine& c, bool& alpha)
{
    if ((flags & ~(PL_BLIT_ALL_FLAGS | PL_BLIT_OPACITY_FIELD)) != 0)
        return false;
    alpha = (flags & PL_BLIT_ALPHA) != 0;
    c = {rasterOp, Blend::kNone, 255};
    if ((flags & (PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY)) == 0)
        return true;
    if (rasterOp != 0)
        return false;
    if ((flags & PL_BLIT_OPACITY) != 0) {
        // A caller that passes one integer only (the font) puts it in bits 8..15.
        const int asked = opacity != 0 ? opacity : (flags & PL_BLIT_OPACITY_FIELD) >> 8;
        c.weight = static_cast<uint32_t>(std::min(255, std::max(0, asked)));
    }
    if (c.weight == 0)
        return false;
    if ((flags & PL_BLIT_ADD) != 0)
        c.blend = Blend::kAdd;
    else if (alpha || c.weight != 255)
        c.blend = Blend::kMix;
    return true;
}

// One axis of a placement: picture positions i in [0, n) lie at pos + i in
// clip space and show source position src + i, or src + n - 1 - i when
// mirrored. Keeps the positions inside the clip range [clipLo, clipHi),
// the destination's [0, dstExtent) after the move to the buffer
// (- clipLo + origin) and the source's [0, srcExtent); gives the buffer
// position, the extent and the first source position of what is left.
bool FitAxis(int64_t pos, int64_t n, int64_t src, bool flip, int64_t clipLo, int64_t clipHi, int64_t origin,
             int64_t dstExtent, int64_t srcExtent, int64_t& outPos, int64_t& outN, int64_t& outSrc)
{
    const int64_t toBuffer = origin - clipLo;
    const int64_t srcLo = flip ? src + n - srcExtent : -src;
    const int64_t srcHi = flip ? src + n : srcExtent - src;
    const int64_t lo = std::max<int64_t>({0, clipLo - pos, -toBuffer - pos, srcLo});
    const int64_t hi = std::min<int64_t>({n, clipHi - pos, dstExtent - toBuffer - pos, srcHi});
    if (lo >= hi)
        return false;
    outPos = pos + lo + toBuffer;
    outN = hi - lo;
    outSrc = flip ? src + n - hi : src + lo;
    return true;
}

}  // namespace

void PLSpriteImage::Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
                         CRect& clip, int originX, int originY, int flags, int opacity)
{
    // With PL_BLIT_COLOUR the second integer is the colour, and the opacity
    // comes from the flags word as for one-integer callers.
    const uint32_t colour = static_cast<uint32_t>(opacity);
    if ((flags & PL_BLIT_COLOUR) != 0)
        opacity = 0;
    Combine combine;
    bool alpha = false;
    if (destination == nullptr || !ChooseCombine(flags, opacity, rasterOp, combine, alpha))
        return;
    const bool flipX = (flags & PL_BLIT_FLIP_X) != 0, flipY = (flags & PL_BLIT_FLIP_Y) != 0;
    Area area{x, y, width, height, srcX, srcY};
    if (!flipX && !flipY) {
        int clipped = 0;
        if (Clip(clipped, x, y, width, height, srcX, srcY, clip, originX, originY) != 0)
            return;
        area = Area{x, y, width, height, srcX, srcY};
    }
    if (!PLSprites::HoldsRows(*destination) || rasterOp > PL_RASTER_XOR)
        return;
    if (flipX || flipY) {
        // The offsets of a trimmed image, mirrored inside its untrimmed frame.
        const int64_t w = width == -1 ? header.width : width, h = height == -1 ? header.height : height;
        const int64_t offX =
            flipX ? int64_t{header.origWidth} - header.xOffset - header.width : header.xOffset;
        const int64_t offY =
            flipY ? int64_t{header.origHeight} - header.yOffset - header.height : header.yOffset;
        if (!FitAxis(int64_t{x} + offX, w, srcX, flipX, clip.left, clip.right, originX,
                     destination->GetWidth(), header.width, area.x, area.width, area.srcX) ||
            !FitAxis(int64_t{y} + offY, h, srcY, flipY, clip.top, clip.bottom, originY,
                     destination->GetHeight(), header.height, area.y, area.height, area.srcY))
            return;
        area.flipX = flipX;
        area.flipY = flipY;
    } else if (!PLSprites::FitArea(area, destination->GetWidth(), destination->GetHeight(), header.width,
                                   header.height)) {
        return;
    }
    const int dstDepth = destination->GetHeader()->depth;
    // Any of these flags asks for a blend, even opacity 255 that draws as none.
    const bool blend = (flags & (PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY)) != 0;
    if ((flags & PL_BLIT_COLOUR) != 0 &&
        PLSprites::BlitColoured(*this, *destination, area, combine, alpha, colour))
        return;

    if (PLSprites::HoldsStream(*this)) {
        if (destination->GetBytesPerPixel() == 2 && !alpha && (!blend || dstDepth == header.depth))
            PLSprites::BlitRunLength(*this, prepared_, *destination, area, combine);
        return;
    }
    if (!PLSprites::HoldsRows(*this))
        return;
    if (alpha ? header.depth != 32
              : destination->GetBytesPerPixel() != bytesPerPixel || (blend && dstDepth != header.depth) ||
                    (blend && header.depth == 8))
        return;
    PLSprites::RowJob job;
    job.rows = {destination->GetPixelAddress(static_cast<int>(area.x), static_cast<int>(area.y)),
                GetPixelAddress(static_cast<int>(area.srcX),
                                static_cast<int>(area.srcY + (flipY ? area.height - 1 : 0))),
                static_cast<intptr_t>(destination->GetPitch()),
                flipY ? -static_cast<intptr_t>(pitch) : pitch,
                area.width,
                area.height};
    job.srcDepth = header.depth;
    job.dstDepth = dstDepth;
    job.alpha = alpha;
    job.flipX = flipX;
    job.key = PixelKey(header);
    job.combine = combine;
    job.colour = (flags & PL_BLIT_COLOUR) != 0 ? colour : PLSprites::kWhite;
    PLSprites::Draw(job);
}

void PLSpriteImage::Draw(PLImage* destination, int x, int y, const DrawOptions& options)
{
    if (destination == nullptr)
        return;
    const int flags = (options.flipX ? PL_BLIT_FLIP_X : 0) | (options.flipY ? PL_BLIT_FLIP_Y : 0) |
                      (options.alpha ? PL_BLIT_ALPHA : 0) | (options.additive ? PL_BLIT_ADD : 0) |
                      (options.opacity != 255 ? PL_BLIT_OPACITY : 0);
    CRect all(0, 0, destination->GetWidth(), destination->GetHeight());
    // Opacity 0 must draw nothing, not fall back to the flags word's field.
    if (options.opacity <= 0)
        return;
    if (options.colour != PLSprites::kWhite) {
        // The colour takes the second integer; the opacity moves to the flags word.
        const int field = std::min(255, options.opacity) << 8;
        Blit(destination, x, y, -1, -1, 0, 0, all, 0, 0, flags | PL_BLIT_COLOUR | field,
             static_cast<int>(options.colour));
        return;
    }
    Blit(destination, x, y, -1, -1, 0, 0, all, 0, 0, flags, options.opacity);
}

int PLSpriteImage::BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight,
                              int srcX, int srcY, unsigned long dstWidth, unsigned long dstHeight)
{
    if (srcWidth == -1)
        srcWidth = header.width;
    if (srcHeight == -1)
        srcHeight = header.height;
    if (destination == nullptr || !PLSprites::HoldsRows(*this) ||
        !PLSprites::HoldsRows(*destination) || destination->GetBytesPerPixel() != bytesPerPixel ||
        (bytesPerPixel != 2 && bytesPerPixel != 3) || srcWidth < 0 || srcHeight < 0 ||
        dstWidth == 0 || dstHeight == 0)
        return 1;

    // The library's steps: numerator 65535, truncated.
    const uint64_t stepX = static_cast<uint64_t>(srcWidth) * 65535 / dstWidth;
    const uint64_t stepY = static_cast<uint64_t>(srcHeight) * 65535 / dstHeight;
    // Destination columns and rows inside the destination image...
    int64_t k0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    int64_t k1 = std::min<int64_t>(static_cast<int64_t>(std::min<unsigned long>(dstWidth, 0x7FFFFFFF)),
                                   static_cast<int64_t>(destination->GetWidth()) - x);
    int64_t r0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    int64_t r1 = std::min<int64_t>(static_cast<int64_t>(std::min<unsigned long>(dstHeight, 0x7FFFFFFF)),
                                   static_cast<int64_t>(destination->GetHeight()) - y);
    if (k0 >= k1 || r0 >= r1)
        return 1;
    // ... whose samples lie inside the source image.
    SampledRange(k0, k1, srcX, stepX, header.width);
    SampledRange(r0, r1, srcY, stepY, header.height);
    if (k0 >= k1 || r0 >= r1)
        return 1;

    const uint32_t key = PixelKey(header);
    if (bytesPerPixel == 2)
        ScaleKeyed<PLSprites::Pixel16>(*this, *destination, x, y, srcX, srcY, stepX, stepY, k0, k1, r0, r1,
                                       key);
    else
        ScaleKeyed<PLSprites::Pixel24>(*this, *destination, x, y, srcX, srcY, stepX, stepY, k0, k1, r0, r1,
                                       key);
    return 1;
}
