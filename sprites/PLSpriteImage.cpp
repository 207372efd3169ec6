// Keyed blits of uncompressed images and the dispatch of PLSpriteImage::Blit.
//
// The library's Clip works out the rectangle; FitArea then cuts it to both
// images, so the row loops below test nothing but the key. Each routine is
// picked once per call by pixel size and raster operation. The row loop
// reads every destination pixel and writes it back, kept or not: a plain
// select with no branch, which compilers turn into vector compares and
// blends.
#include "sprites/PLSpriteImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"
#include "sprites/internal/PLSpriteColour.h"
#include "sprites/internal/PLSpriteCpu.h"
#include "sprites/internal/PLSpriteVector.h"
#include "sprites/internal/PLSpriteVectorAvx2.h"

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
#if PL_SPRITES_HAVE_AVX2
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

// Pixels of 1, 2, 3 and 4 bytes, read and written little-endian through
// memcpy, so that rows at any address are safe.
struct Pixel8 {
    enum { kBytes = 1 };
    static uint32_t Load(const unsigned char* p) { return p[0]; }
    static void Store(unsigned char* p, uint32_t v) { p[0] = static_cast<unsigned char>(v); }
    static bool IsKey(uint32_t v, uint32_t key) { return v == key; }
};

struct Pixel16 {
    enum { kBytes = 2 };
    static uint16_t Load(const unsigned char* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Store(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }
    static bool IsKey(uint16_t v, uint16_t key) { return v == key; }
};

struct Pixel24 {
    enum { kBytes = 3 };
    static uint32_t Load(const unsigned char* p)
    {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
    }
    static void Store(unsigned char* p, uint32_t v)
    {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
    }
    static bool IsKey(uint32_t v, uint32_t key) { return v == key; }
};

struct Pixel32 {
    enum { kBytes = 4 };
    static uint32_t Load(const unsigned char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void Store(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
    // The three colour bytes are compared; the fourth plays no part.
    static bool IsKey(uint32_t v, uint32_t key) { return (v & 0xFFFFFFu) == key; }
};

// The raster operations, on whole pixels.
struct Replace {
    template <class T> T operator()(T, T s) const { return s; }
};
struct And {
    template <class T> T operator()(T d, T s) const { return static_cast<T>(d & s); }
};
struct Or {
    template <class T> T operator()(T d, T s) const { return static_cast<T>(d | s); }
};
struct Xor {
    template <class T> T operator()(T d, T s) const { return static_cast<T>(d ^ s); }
};

struct Rows {
    unsigned char* dst;
    const unsigned char* src;  // the first source row drawn (the block's last when mirrored top-bottom)
    intptr_t dstPitch;
    intptr_t srcPitch;  // negative when mirrored top-bottom
    int64_t width;
    int64_t height;
};

// Keyed rows: every source pixel but the key is combined with the
// destination pixel by `op`. Mirrored left-right, destination column i
// takes source column width - 1 - i.
template <class Pixel, bool FlipX, class Op>
void KeyedRows(const Rows& r, uint32_t key, const Op op)
{
    // Locals, not the struct's fields: the pixel stores go through
    // unsigned char, which could alias them and keep the loop scalar.
    const int64_t width = r.width;
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        for (int64_t i = 0; i < width; ++i) {
            const auto sv = Pixel::Load(s + (FlipX ? width - 1 - i : i) * Pixel::kBytes);
            const auto dv = Pixel::Load(d + i * Pixel::kBytes);
            Pixel::Store(d + i * Pixel::kBytes, Pixel::IsKey(sv, key) ? dv : op(dv, sv));
        }
    }
}

// Alpha rows: 32-bit source pixels blended (or added) onto a destination
// of another format by their fourth byte, times the opacity when Scaled.
template <class Dst, class F, bool Additive, bool Scaled, bool FlipX>
void AlphaRows(const Rows& r, uint32_t opacity)
{
    const int64_t width = r.width;
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        for (int64_t i = 0; i < width; ++i) {
            const uint32_t sv = Pixel32::Load(s + (FlipX ? width - 1 - i : i) * 4);
            const uint32_t dv = Dst::Load(d + i * Dst::kBytes);
            const uint32_t w = Scaled ? PLSprites::Div255((sv >> 24) * opacity) : sv >> 24;
            const uint32_t sp = PLSprites::Pack<F>(sv);
            Dst::Store(d + i * Dst::kBytes,
                       static_cast<decltype(Dst::Load(d))>(Additive ? PLSprites::Add<F>(dv, sp, w)
                                                                    : PLSprites::Mix<F>(dv, sp, w)));
        }
    }
}

// The blend rows in vector code where the compiler has vector extensions
// (PLSpriteVector.h; 32-byte vectors when Wide, in the AVX2 loops), else the
// scalar loops above.
template <class F, bool Additive, bool FlipX, bool Wide>
void KeyedBlendRows16(const Rows& r, uint16_t key, uint32_t weight)
{
    for (int64_t row = 0; row < r.height; ++row) {
#if PL_SPRITES_HAVE_VECTORS
#  if PL_SPRITES_HAVE_AVX2
        if constexpr (Wide) {
            PLSprites::Avx2::KeyedBlendRow16<F, Additive, FlipX>(
                r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width, key, weight);
            continue;
        }
#  endif
        PLSprites::KeyedBlendRow16<F, Additive, FlipX>(r.dst + row * r.dstPitch, r.src + row * r.srcPitch,
                                                       r.width, key, weight);
#else
        const Rows one{r.dst + row * r.dstPitch, r.src + row * r.srcPitch, 0, 0, r.width, 1};
        if (Additive)
            KeyedRows<Pixel16, FlipX>(one, key, PLSprites::AddOp<F>{weight});
        else
            KeyedRows<Pixel16, FlipX>(one, key, PLSprites::MixOp<F>{weight});
#endif
    }
}

template <class Dst, class F, bool Additive, bool Scaled, bool FlipX, bool Wide>
void AlphaRowsFast(const Rows& r, uint32_t opacity)
{
#if PL_SPRITES_HAVE_VECTORS
#  if PL_SPRITES_HAVE_AVX2
    if constexpr (Wide && Dst::kBytes == 4) {
        for (int64_t row = 0; row < r.height; ++row)
            PLSprites::Avx2::AlphaRowTo32<Additive, Scaled, FlipX>(
                r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width, opacity);
        return;
    }
    if constexpr (Wide && Dst::kBytes == 2) {
        for (int64_t row = 0; row < r.height; ++row)
            PLSprites::Avx2::AlphaRowTo16<F, Additive, Scaled, FlipX>(
                r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width, opacity);
        return;
    }
#  endif
    if constexpr (Dst::kBytes == 2) {
        for (int64_t row = 0; row < r.height; ++row)
            PLSprites::AlphaRowTo16<F, Additive, Scaled, FlipX>(r.dst + row * r.dstPitch,
                                                                r.src + row * r.srcPitch, r.width, opacity);
        return;
    } else if constexpr (Dst::kBytes == 4) {
        for (int64_t row = 0; row < r.height; ++row)
            PLSprites::AlphaRowTo32<Additive, Scaled, FlipX>(r.dst + row * r.dstPitch,
                                                             r.src + row * r.srcPitch, r.width, opacity);
        return;
    }
#endif
    AlphaRows<Dst, F, Additive, Scaled, FlipX>(r, opacity);
}

// The loops, built for the baseline and for AVX2: `body` is called with a
// tag whose value says which (std::true_type for AVX2, where loops may take
// the 32-byte rows of PLSpriteVectorAvx2.h), and instantiates the loop
// inside the function built for it. The one place where the vector loops
// are picked is PLSprites::UseAvx2.
#if PL_SPRITES_HAVE_AVX2
template <class Body>
PL_SPRITES_AVX2 void RunAvx2(const Body& body)
{
    body(std::true_type());
}
#endif

template <class Body>
void RunPicked(const Body& body)
{
#if PL_SPRITES_HAVE_AVX2
    if (PLSprites::UseAvx2())
        return RunAvx2(body);
#endif
    body(std::false_type());
}

template <class Pixel, class Op>
void KeyedRowsOn(const Rows& r, uint32_t key, bool flipX, const Op op)
{
    if (flipX)
        RunPicked([&](auto) { KeyedRows<Pixel, true>(r, key, op); });
    else
        RunPicked([&](auto) { KeyedRows<Pixel, false>(r, key, op); });
}

// Keyed rows of one pixel size, combined as `c` says; F is the channel
// format for blends (none at 8 bits).
template <class Pixel, class F>
void KeyedRowsBy(const Rows& r, uint32_t key, bool flipX, const PLSprites::Combine& c)
{
    using PLSprites::Blend;
    if constexpr (std::is_same<Pixel, Pixel16>::value) {
        if (c.blend != Blend::kNone) {
            const uint16_t key16 = static_cast<uint16_t>(key);
            const bool add = c.blend == Blend::kAdd;
            if (add && flipX)
                RunPicked([&](auto wide) {
                    KeyedBlendRows16<F, true, true, decltype(wide)::value>(r, key16, c.weight);
                });
            else if (add)
                RunPicked([&](auto wide) {
                    KeyedBlendRows16<F, true, false, decltype(wide)::value>(r, key16, c.weight);
                });
            else if (flipX)
                RunPicked([&](auto wide) {
                    KeyedBlendRows16<F, false, true, decltype(wide)::value>(r, key16, c.weight);
                });
            else
                RunPicked([&](auto wide) {
                    KeyedBlendRows16<F, false, false, decltype(wide)::value>(r, key16, c.weight);
                });
            return;
        }
    }
    if (c.blend == Blend::kMix) {
        KeyedRowsOn<Pixel>(r, key, flipX, PLSprites::MixOp<F>{c.weight});
        return;
    }
    if (c.blend == Blend::kAdd) {
        KeyedRowsOn<Pixel>(r, key, flipX, PLSprites::AddOp<F>{c.weight});
        return;
    }
#if PL_SPRITES_HAVE_VECTORS
    // Mirrored 16-bit copies: the AVX2 build's vectoriser handles the
    // reversed reads (32 bytes a step, 1.06x the unmirrored rows); the
    // baseline's does not (2x), and takes the explicit vector row (1.5x).
    if constexpr (std::is_same<Pixel, Pixel16>::value) {
        if (c.rasterOp == 0 && flipX && !PLSprites::UseAvx2()) {
            for (int64_t row = 0; row < r.height; ++row)
                PLSprites::KeyedCopyRowReversed16(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width,
                                                  static_cast<uint16_t>(key));
            return;
        }
    }
#endif
    switch (c.rasterOp) {
    case 0:
        KeyedRowsOn<Pixel>(r, key, flipX, Replace());
        break;
    case 1:
        KeyedRowsOn<Pixel>(r, key, flipX, And());
        break;
    case 2:
        KeyedRowsOn<Pixel>(r, key, flipX, Or());
        break;
    case 3:
        KeyedRowsOn<Pixel>(r, key, flipX, Xor());
        break;
    default:
        break;
    }
}

template <class Dst, class F>
void AlphaRowsBy(const Rows& r, bool flipX, const PLSprites::Combine& c)
{
    const bool add = c.blend == PLSprites::Blend::kAdd;
    const bool scaled = c.weight != 255;
    const uint32_t o = c.weight;
    // Mirroring, additive and opacity are picked once per call.
    auto pick = [&](auto flip) {
        constexpr bool kFlip = decltype(flip)::value;
        if (add && scaled)
            RunPicked(
                [&](auto wide) { AlphaRowsFast<Dst, F, true, true, kFlip, decltype(wide)::value>(r, o); });
        else if (add)
            RunPicked(
                [&](auto wide) { AlphaRowsFast<Dst, F, true, false, kFlip, decltype(wide)::value>(r, o); });
        else if (scaled)
            RunPicked(
                [&](auto wide) { AlphaRowsFast<Dst, F, false, true, kFlip, decltype(wide)::value>(r, o); });
        else
            RunPicked(
                [&](auto wide) { AlphaRowsFast<Dst, F, false, false, kFlip, decltype(wide)::value>(r, o); });
    };
    if (flipX)
        pick(std::true_type());
    else
        pick(std::false_type());
}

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
    if (!PLSprites::HoldsRows(*destination) || rasterOp > 3)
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
    Rows rows{destination->GetPixelAddress(static_cast<int>(area.x), static_cast<int>(area.y)),
              GetPixelAddress(static_cast<int>(area.srcX),
                              static_cast<int>(area.srcY + (flipY ? area.height - 1 : 0))),
              static_cast<intptr_t>(destination->GetPitch()),
              flipY ? -static_cast<intptr_t>(pitch) : pitch,
              area.width,
              area.height};
    if (alpha) {
        if (header.depth != 32)
            return;
        switch (dstDepth) {
        case 15:
            AlphaRowsBy<Pixel16, PLSprites::Format555>(rows, flipX, combine);
            break;
        case 16:
            AlphaRowsBy<Pixel16, PLSprites::Format565>(rows, flipX, combine);
            break;
        case 24:
            AlphaRowsBy<Pixel24, PLSprites::Format888>(rows, flipX, combine);
            break;
        case 32:
            AlphaRowsBy<Pixel32, PLSprites::Format888>(rows, flipX, combine);
            break;
        default:
            break;
        }
        return;
    }
    if (destination->GetBytesPerPixel() != bytesPerPixel || (blend && dstDepth != header.depth))
        return;
    const uint32_t key = PixelKey(header);
    switch (header.depth) {
    case 8:
        if (!blend)
            KeyedRowsBy<Pixel8, PLSprites::Format888>(rows, key, flipX, combine);
        break;
    case 15:
        KeyedRowsBy<Pixel16, PLSprites::Format555>(rows, key, flipX, combine);
        break;
    case 16:
        KeyedRowsBy<Pixel16, PLSprites::Format565>(rows, key, flipX, combine);
        break;
    case 24:
        KeyedRowsBy<Pixel24, PLSprites::Format888>(rows, key, flipX, combine);
        break;
    case 32:
        KeyedRowsBy<Pixel32, PLSprites::Format888>(rows, key, flipX, combine);
        break;
    default:
        break;
    }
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
        ScaleKeyed<Pixel16>(*this, *destination, x, y, srcX, srcY, stepX, stepY, k0, k1, r0, r1, key);
    else
        ScaleKeyed<Pixel24>(*this, *destination, x, y, srcX, srcY, stepX, stepY, k0, k1, r0, r1, key);
    return 1;
}
