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

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteCpu.h"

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
    const unsigned char* src;
    intptr_t dstPitch;
    intptr_t srcPitch;
    int64_t width;
    int64_t height;
};

template <class Pixel, class Op>
void KeyedRows(const Rows& r, uint32_t key)
{
    // Locals, not the struct's fields: the pixel stores go through
    // unsigned char, which could alias them and keep the loop scalar.
    const Op op;
    const int64_t width = r.width;
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        for (int64_t i = 0; i < width; ++i) {
            const auto sv = Pixel::Load(s + i * Pixel::kBytes);
            const auto dv = Pixel::Load(d + i * Pixel::kBytes);
            Pixel::Store(d + i * Pixel::kBytes, Pixel::IsKey(sv, key) ? dv : op(dv, sv));
        }
    }
}

#if PL_SPRITES_HAVE_AVX2
template <class Pixel, class Op>
PL_SPRITES_AVX2 void KeyedRowsAvx2(const Rows& r, uint32_t key)
{
    KeyedRows<Pixel, Op>(r, key);
}
#endif

template <class Pixel, class Op>
void KeyedRowsOn(const Rows& r, uint32_t key)
{
#if PL_SPRITES_HAVE_AVX2
    if (PLSprites::UseAvx2())
        return KeyedRowsAvx2<Pixel, Op>(r, key);
#endif
    KeyedRows<Pixel, Op>(r, key);
}

template <class Pixel>
void KeyedRowsByOp(const Rows& r, uint32_t key, uint32_t rasterOp)
{
    switch (rasterOp) {
    case 0:
        KeyedRowsOn<Pixel, Replace>(r, key);
        break;
    case 1:
        KeyedRowsOn<Pixel, And>(r, key);
        break;
    case 2:
        KeyedRowsOn<Pixel, Or>(r, key);
        break;
    case 3:
        KeyedRowsOn<Pixel, Xor>(r, key);
        break;
    default:
        break;
    }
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

void PLSpriteImage::Blit(PLImage* destination, int x, int y, int width, int height, int srcX,
                         int srcY, CRect& clip, int originX, int originY, int, int)
{
    int clipped = 0;
    if (destination == nullptr ||
        Clip(clipped, x, y, width, height, srcX, srcY, clip, originX, originY) != 0)
        return;
    if (!PLSprites::HoldsRows(*destination) || rasterOp > 3)
        return;
    Area area{x, y, width, height, srcX, srcY};
    if (!PLSprites::FitArea(area, destination->GetWidth(), destination->GetHeight(), header.width,
                            header.height))
        return;

    if (PLSprites::HoldsStream(*this)) {
        if (destination->GetBytesPerPixel() == 2)
            PLSprites::BlitRunLength(*this, prepared, *destination, area, rasterOp);
        return;
    }
    if (!PLSprites::HoldsRows(*this) || destination->GetBytesPerPixel() != bytesPerPixel)
        return;

    const Rows rows{destination->GetPixelAddress(static_cast<int>(area.x), static_cast<int>(area.y)),
                    GetPixelAddress(static_cast<int>(area.srcX), static_cast<int>(area.srcY)),
                    static_cast<intptr_t>(destination->GetPitch()), pitch, area.width, area.height};
    const uint32_t key = PixelKey(header);
    switch (header.depth) {
    case 8:
        KeyedRowsByOp<Pixel8>(rows, key, rasterOp);
        break;
    case 15:
    case 16:
        KeyedRowsByOp<Pixel16>(rows, key, rasterOp);
        break;
    case 24:
        KeyedRowsByOp<Pixel24>(rows, key, rasterOp);
        break;
    case 32:
        KeyedRowsByOp<Pixel32>(rows, key, rasterOp);
        break;
    default:
        break;
    }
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
