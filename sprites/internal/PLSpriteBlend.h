// The pixel arithmetic of the sprite module (see PLSpriteImage.h), one
// pixel at a time: pixels of 1 to 4 bytes, the raster operations, pixel
// formats by their channels, and blending and additive drawing of whole
// pixels by a weight 0..255. Shared by the keyed rows, the alpha rows and
// the run-length forms; the vector rows (PLSpriteVector.h) compute the same,
// and these are the model the tests hold them to.
//
// The row loops are compiled once per instruction set (PLSpriteRows.h);
// PL_SPRITES_ISA, set by the build for each of those files, names an inline
// namespace that keeps each build's copy of these inline functions apart.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <cstring>

#include "core/internal/PLBytes.h"
#include "image/PLImage.h"

#ifndef PL_SPRITES_ISA
#  define PL_SPRITES_ISA Base
#endif

namespace PLSprites {
inline namespace PL_SPRITES_ISA {

// Pixels of 1, 2, 3 and 4 bytes, read and written through memcpy or the
// byte helpers, so that rows at any address are safe.
struct Pixel8 {
    enum { kBytes = 1 };
    static uint32_t Load(const unsigned char* p) { return p[0]; }
    static void Store(unsigned char* p, uint32_t v) { p[0] = static_cast<unsigned char>(v); }
    static bool IsKey(uint32_t v, uint32_t key) { return v == key; }
};

struct Pixel16 {
    enum { kBytes = 2 };
    using Value = uint16_t;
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
    using Value = uint32_t;
    static uint32_t Load(const unsigned char* p) { return PLBytes::Read24(p); }
    static void Store(unsigned char* p, uint32_t v) { PLBytes::Write24(p, v); }
    static bool IsKey(uint32_t v, uint32_t key) { return v == key; }
};

struct Pixel32 {
    enum { kBytes = 4 };
    using Value = uint32_t;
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

// A raster operation (PLRasterOp) on whole pixels of any width.
template <uint32_t Op>
struct RasterOp {
    static_assert(Op <= PL_RASTER_XOR, "a raster operation");
    template <class T>
    T operator()(T d, T s) const
    {
        switch (Op) {
        case PL_RASTER_AND:
            return static_cast<T>(d & s);
        case PL_RASTER_OR:
            return static_cast<T>(d | s);
        case PL_RASTER_XOR:
            return static_cast<T>(d ^ s);
        default:
            return s;
        }
    }
};
using Replace = RasterOp<PL_RASTER_COPY>;

// round(x / 255) for 0 <= x <= 255 x 255, without a division.
inline uint32_t Div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A pixel format: three channels (channel 0 in the lowest bits), each
// kBits[k] wide at kShift[k]; kSpare marks the bits a blend keeps from the
// destination.
struct Format565 {
    static constexpr uint32_t kShift[3] = {0, 5, 11};
    static constexpr uint32_t kMax[3] = {31, 63, 31};
    static constexpr uint32_t kLoss[3] = {3, 2, 3};
    static constexpr uint32_t kSpare = 0;
};
struct Format555 {
    static constexpr uint32_t kShift[3] = {0, 5, 10};
    static constexpr uint32_t kMax[3] = {31, 31, 31};
    static constexpr uint32_t kLoss[3] = {3, 3, 3};
    static constexpr uint32_t kSpare = 0x8000;
};
struct Format888 {
    static constexpr uint32_t kShift[3] = {0, 8, 16};
    static constexpr uint32_t kMax[3] = {255, 255, 255};
    static constexpr uint32_t kLoss[3] = {0, 0, 0};
    static constexpr uint32_t kSpare = 0xFF000000u;  // the fourth byte of a 32-bit pixel
};

// A colour value (channel k in bits 8k..8k+7) packed into the format, as
// the library packs colours: the low bits are dropped.
template <class F>
inline uint32_t Pack(uint32_t colour)
{
    uint32_t p = 0;
    for (int k = 0; k < 3; ++k)
        p |= ((colour >> (8 * k) & 0xFF) >> F::kLoss[k]) << F::kShift[k];
    return p;
}

// d + (s - d) x w / 255 per channel, rounded; the spare bits are d's.
template <class F>
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t w)
{
    uint32_t r = d & F::kSpare;
    for (int k = 0; k < 3; ++k) {
        const uint32_t dc = d >> F::kShift[k] & F::kMax[k];
        const uint32_t sc = s >> F::kShift[k] & F::kMax[k];
        r |= Div255(sc * w + dc * (255 - w)) << F::kShift[k];
    }
    return r;
}

// min(max, d + s x w / 255) per channel, rounded; the spare bits are d's.
template <class F>
inline uint32_t Add(uint32_t d, uint32_t s, uint32_t w)
{
    uint32_t r = d & F::kSpare;
    for (int k = 0; k < 3; ++k) {
        const uint32_t dc = d >> F::kShift[k] & F::kMax[k];
        const uint32_t sc = s >> F::kShift[k] & F::kMax[k];
        const uint32_t sum = dc + Div255(sc * w);
        r |= (sum < F::kMax[k] ? sum : F::kMax[k]) << F::kShift[k];
    }
    return r;
}

// Whole-pixel operations by a fixed weight, for the keyed and run-length
// loops (which leave out transparent pixels themselves).
template <class F>
struct MixOp {
    using Format = F;
    static constexpr bool kAdd = false;
    uint32_t weight;
    template <class T>
    T operator()(T d, T s) const
    {
        return static_cast<T>(Mix<F>(d, s, weight));
    }
};
template <class F>
struct AddOp {
    using Format = F;
    static constexpr bool kAdd = true;
    uint32_t weight;
    template <class T>
    T operator()(T d, T s) const
    {
        return static_cast<T>(Add<F>(d, s, weight));
    }
};

// The colour that changes nothing; the largest colour value a blit takes.
constexpr uint32_t kWhite = 0xFFFFFF;

// The pixel of format F with each channel c multiplied by the colour's
// channel m (colour value bits 8k..8k+7, as the library lays out colours):
// round(c x m / 255), at the channel's own precision. Bits outside the
// channels (the fourth byte of a 32-bit pixel, bit 15 of a 15-bit one) stay
// as they are. White gives the pixel back, black clears its channels.
template <class F>
inline uint32_t Modulate(uint32_t pixel, uint32_t colour)
{
    uint32_t r = pixel;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = pixel >> F::kShift[k] & F::kMax[k];
        r &= ~(F::kMax[k] << F::kShift[k]);
        r |= Div255(c * (colour >> (8 * k) & 0xFF)) << F::kShift[k];
    }
    return r;
}

// An operation of the keyed loops applied to the source pixel multiplied
// by a colour (Modulate) rather than to the pixel itself.
template <class F, class Op>
struct TintedOp {
    Op op;
    uint32_t colour;
    template <class T>
    T operator()(T d, T s) const
    {
        return op(d, static_cast<T>(Modulate<F>(s, colour)));
    }
};

// True for MixOp and AddOp, whose runs have vector loops.
template <class Op>
struct IsBlendOp {
    static constexpr bool value = false;
};
template <class F>
struct IsBlendOp<MixOp<F>> {
    static constexpr bool value = true;
};
template <class F>
struct IsBlendOp<AddOp<F>> {
    static constexpr bool value = true;
};

}  // namespace PL_SPRITES_ISA
}  // namespace PLSprites
