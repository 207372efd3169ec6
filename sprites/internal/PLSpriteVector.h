// The blend rows of the sprite module in explicit vector code (GCC and
// clang vector extensions, 16-byte vectors: SSE2 on x86-64, NEON on ARM,
// and AVX encodings where PLSprites::RunPicked builds them for AVX2), so
// that their speed does not hang on the compiler's auto-vectoriser or the
// build's optimisation level. Each row function computes exactly what the
// scalar arithmetic of PLSpriteBlend.h computes (same rounding), 8 or 4
// pixels a step, and finishes the row's tail with that scalar code.
//
// Rows are read and written through memcpy, so any alignment is safe; a
// mirrored row (FlipX) reads its source from the end backwards.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <cstring>

#include "sprites/internal/PLSpriteBlend.h"

// Only where the target has 16-byte vector registers (SSE2, NEON): elsewhere
// (i686 without SSE2) vector values would change the calling convention and
// run as scalar code anyway, and the scalar loops are used.
#if (defined(__GNUC__) || defined(__clang__)) &&                                                             \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__))
#  define PL_SPRITES_HAVE_VECTORS 1
#else
#  define PL_SPRITES_HAVE_VECTORS 0
#endif

#if PL_SPRITES_HAVE_VECTORS && defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace PLSprites {

#if PL_SPRITES_HAVE_VECTORS

typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef int16_t S16x8 __attribute__((vector_size(16)));
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

template <class V>
inline V LoadVector(const unsigned char* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void StoreVector(unsigned char* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

inline U16x8 Splat16(uint32_t v)
{
    const uint16_t x = static_cast<uint16_t>(v);
    return U16x8{x, x, x, x, x, x, x, x};
}

// round(x / 255) per lane, for x <= 255 x 255 (as Div255). On SSE2 one
// high multiply: ((x + 128) x 257) >> 16 is (y + (y >> 8)) >> 8 for
// y = x + 128 < 65536.
inline U16x8 Div255x8(U16x8 x)
{
    x += Splat16(128);
#  if defined(__SSE2__)
    return reinterpret_cast<U16x8>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(257)));
#  else
    return (x + (x >> 8)) >> 8;
#  endif
}

// True when every bit of the vector is 0 (or 1): a group of pixels that
// is wholly transparent, or wholly opaque, skips the arithmetic.
template <class V>
inline bool AllZero(V v)
{
    uint64_t half[2];
    std::memcpy(half, &v, 16);
    return (half[0] | half[1]) == 0;
}

template <class V>
inline bool AllOnes(V v)
{
    uint64_t half[2];
    std::memcpy(half, &v, 16);
    return (half[0] & half[1]) == ~uint64_t{0};
}

// Lanes of `a`, or of `b` where `mask` is all ones.
inline U16x8 Select(U16x8 mask, U16x8 a, U16x8 b)
{
    return (a & ~mask) | (b & mask);
}

// One channel blended (Add false) or added, lanes hold channel values.
template <bool Add>
inline U16x8 BlendChannel(U16x8 d, U16x8 s, U16x8 w, uint32_t max)
{
    if (Add) {
        const U16x8 sum = d + Div255x8(s * w);
        return Select(reinterpret_cast<U16x8>(sum > Splat16(max)), sum, Splat16(max));
    }
    return Div255x8(s * w + d * (Splat16(255) - w));
}

// Eight 16-bit pixels of format F (channels at the destination's precision)
// combined by weights w; the spare bits are d's.
template <class F, bool Add>
inline U16x8 Blend16x8(U16x8 d, U16x8 s, U16x8 w)
{
    U16x8 out = d & Splat16(F::kSpare);
    for (int k = 0; k < 3; ++k) {
        const U16x8 dc = (d >> F::kShift[k]) & Splat16(F::kMax[k]);
        const U16x8 sc = (s >> F::kShift[k]) & Splat16(F::kMax[k]);
        out |= BlendChannel<Add>(dc, sc, w, F::kMax[k]) << F::kShift[k];
    }
    return out;
}

inline U32x4 Reverse32(U32x4 v)
{
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The 32-bit lanes reversed (one shuffle the baseline has), then the two
// halves of each swapped by shifts: a general 16-bit shuffle is built lane
// by lane on SSE2.
inline U16x8 Reverse16(U16x8 v)
{
    const U32x4 w = Reverse32(reinterpret_cast<U32x4>(v));
    return reinterpret_cast<U16x8>((w << 16) | (w >> 16));
}

// A row of keyed 16-bit pixels blended onto 16-bit ones by a fixed weight:
// source pixels equal to the key leave the destination as it is.
template <class F, bool Add, bool FlipX>
void KeyedBlendRow16(unsigned char* d, const unsigned char* s, int64_t width, uint16_t key, uint32_t weight)
{
    const U16x8 keys = Splat16(key), w = Splat16(weight);
    int64_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const U16x8 sv =
            FlipX ? Reverse16(LoadVector<U16x8>(s + (width - i - 8) * 2)) : LoadVector<U16x8>(s + i * 2);
        const U16x8 keep = reinterpret_cast<U16x8>(sv == keys);
        if (AllOnes(keep))
            continue;
        const U16x8 dv = LoadVector<U16x8>(d + i * 2);
        StoreVector(d + i * 2, Select(keep, Blend16x8<F, Add>(dv, sv, w), dv));
    }
    for (; i < width; ++i) {
        uint16_t sv, dv;
        std::memcpy(&sv, s + (FlipX ? width - 1 - i : i) * 2, 2);
        std::memcpy(&dv, d + i * 2, 2);
        if (sv != key)
            dv = static_cast<uint16_t>(Add ? PLSprites::Add<F>(dv, sv, weight) : Mix<F>(dv, sv, weight));
        std::memcpy(d + i * 2, &dv, 2);
    }
}

// A row of keyed 16-bit pixels copied mirrored: destination pixel i takes
// source pixel width - 1 - i unless that is the key. (Unmirrored rows are
// left to the compiler, which vectorises them at every level the module is
// built with; the reversed reads it handles poorly on the baseline.)
inline void KeyedCopyRowReversed16(unsigned char* d, const unsigned char* s, int64_t width, uint16_t key)
{
    const U16x8 keys = Splat16(key);
    int64_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const U16x8 sv = Reverse16(LoadVector<U16x8>(s + (width - i - 8) * 2));
        const U16x8 dv = LoadVector<U16x8>(d + i * 2);
        StoreVector(d + i * 2, Select(reinterpret_cast<U16x8>(sv == keys), sv, dv));
    }
    for (; i < width; ++i) {
        uint16_t sv;
        std::memcpy(&sv, s + (width - 1 - i) * 2, 2);
        if (sv != key)
            std::memcpy(d + i * 2, &sv, 2);
    }
}

// The scalar pixel of AlphaRow's tail.
template <class F, bool Add, bool Scaled>
inline uint32_t AlphaPixel(uint32_t dv, uint32_t sv, uint32_t opacity)
{
    const uint32_t w = Scaled ? Div255((sv >> 24) * opacity) : sv >> 24;
    const uint32_t sp = Pack<F>(sv);
    return Add ? PLSprites::Add<F>(dv, sp, w) : Mix<F>(dv, sp, w);
}

// A row of 32-bit pixels whose fourth byte is alpha, onto 16-bit pixels of
// format F, eight at a time: the two halves of each source pixel, taken
// apart as 16-bit lanes, give its channels and its alpha.
template <class F, bool Add, bool Scaled, bool FlipX>
void AlphaRowTo16(unsigned char* d, const unsigned char* s, int64_t width, uint32_t opacity)
{
    const U16x8 o = Splat16(opacity), low = Splat16(0xFF);
    int64_t i = 0;
    for (; i + 8 <= width; i += 8) {
        U32x4 a = LoadVector<U32x4>(s + (FlipX ? width - i - 8 : i) * 4);
        U32x4 b = LoadVector<U32x4>(s + (FlipX ? width - i - 4 : i + 4) * 4);
        if (FlipX) {
            const U32x4 t = Reverse32(b);
            b = Reverse32(a);
            a = t;
        }
        const U16x8 ah = reinterpret_cast<U16x8>(a), bh = reinterpret_cast<U16x8>(b);
        const U16x8 blueGreen = __builtin_shufflevector(ah, bh, 0, 2, 4, 6, 8, 10, 12, 14);
        const U16x8 redAlpha = __builtin_shufflevector(ah, bh, 1, 3, 5, 7, 9, 11, 13, 15);
        const U16x8 alpha = redAlpha >> 8;
        if (AllZero(alpha))
            continue;
        const U16x8 source[3] = {(blueGreen & low) >> F::kLoss[0], (blueGreen >> 8) >> F::kLoss[1],
                                 (redAlpha & low) >> F::kLoss[2]};
        const U16x8 dv = LoadVector<U16x8>(d + i * 2);
        U16x8 out = dv & Splat16(F::kSpare);
        if (!Add && !Scaled && AllOnes(reinterpret_cast<U16x8>(alpha == Splat16(255)))) {
            for (int k = 0; k < 3; ++k)
                out |= source[k] << F::kShift[k];
            StoreVector(d + i * 2, out);
            continue;
        }
        const U16x8 w = Scaled ? Div255x8(alpha * o) : alpha;
        for (int k = 0; k < 3; ++k) {
            const U16x8 dc = (dv >> F::kShift[k]) & Splat16(F::kMax[k]);
            out |= BlendChannel<Add>(dc, source[k], w, F::kMax[k]) << F::kShift[k];
        }
        StoreVector(d + i * 2, out);
    }
    for (; i < width; ++i) {
        uint32_t sv;
        uint16_t dv;
        std::memcpy(&sv, s + (FlipX ? width - 1 - i : i) * 4, 4);
        std::memcpy(&dv, d + i * 2, 2);
        dv = static_cast<uint16_t>(AlphaPixel<F, Add, Scaled>(dv, sv, opacity));
        std::memcpy(d + i * 2, &dv, 2);
    }
}

// A row of 32-bit alpha pixels onto 32-bit pixels, four at a time, with
// no byte shuffles (which the SSE2 baseline lacks): each 16-byte group is
// taken as 16-bit lanes, its even bytes (channels 0 and 2) and its odd bytes
// (channel 1 and the fourth byte) apart. The even lanes are weighted by
// their pixel's alpha, the odd ones by alpha for channel 1 and 0 for the
// fourth byte, which so keeps the destination's.
template <bool Add, bool Scaled, bool FlipX>
void AlphaRowTo32(unsigned char* d, const unsigned char* s, int64_t width, uint32_t opacity)
{
    const U16x8 o = Splat16(opacity), low = Splat16(0xFF);
    int64_t i = 0;
    for (; i + 4 <= width; i += 4) {
        U32x4 sw = LoadVector<U32x4>(s + (FlipX ? width - i - 4 : i) * 4);
        if (FlipX)
            sw = Reverse32(sw);
        const U32x4 alpha32 = sw >> 24;  // per pixel, in the low half of its lane
        if (AllZero(alpha32))
            continue;
        if (!Add && !Scaled && AllOnes(reinterpret_cast<U32x4>(alpha32 == U32x4{255, 255, 255, 255}))) {
            const U32x4 spare = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
            StoreVector(d + i * 4, (sw & ~spare) | (LoadVector<U32x4>(d + i * 4) & spare));
            continue;
        }
        const U16x8 alphaLow = reinterpret_cast<U16x8>(alpha32);
        const U16x8 alphaBoth = reinterpret_cast<U16x8>(alpha32 | (alpha32 << 16));
        const U16x8 wOdd = Scaled ? Div255x8(alphaLow * o) : alphaLow;
        const U16x8 wEven = Scaled ? Div255x8(alphaBoth * o) : alphaBoth;
        const U16x8 sv = reinterpret_cast<U16x8>(sw), dv = LoadVector<U16x8>(d + i * 4);
        const U16x8 even = BlendChannel<Add>(dv & low, sv & low, wEven, 255);
        const U16x8 odd = BlendChannel<Add>(dv >> 8, sv >> 8, wOdd, 255);
        StoreVector(d + i * 4, even | (odd << 8));
    }
    for (; i < width; ++i) {
        uint32_t sv, dv;
        std::memcpy(&sv, s + (FlipX ? width - 1 - i : i) * 4, 4);
        std::memcpy(&dv, d + i * 4, 4);
        dv = AlphaPixel<Format888, Add, Scaled>(dv, sv, opacity);
        std::memcpy(d + i * 4, &dv, 4);
    }
}

// Reverse16 as one byte shuffle, for code built for AVX2 (which has it).
inline U16x8 Reverse16ByShuffle(U16x8 v)
{
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// From 8 pixels on, the last step overlaps the one before rather than
// finishing pixel by pixel (a copy may write a pixel twice). ByShuffle: see
// Reverse16ByShuffle.
template <bool ByShuffle = false>
inline void CopyReversed16(unsigned char* d, const unsigned char* s, int64_t count)
{
    const auto reverse = [](U16x8 v) { return ByShuffle ? Reverse16ByShuffle(v) : Reverse16(v); };
    if (count < 8) {
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(d + (count - 1 - i) * 2, s + i * 2, 2);
        return;
    }
    for (int64_t i = 0; i + 8 < count; i += 8)
        StoreVector(d + (count - i - 8) * 2, reverse(LoadVector<U16x8>(s + i * 2)));
    StoreVector(d, reverse(LoadVector<U16x8>(s + (count - 8) * 2)));
}

// A run of opaque 16-bit pixels of format F blended (or added) onto the
// destination by a fixed weight; reversed, source pixel i lands on
// destination pixel count - 1 - i.
template <class F, bool Add, bool Reversed>
void BlendRun16(unsigned char* d, const unsigned char* s, int64_t count, uint32_t weight)
{
    const U16x8 w = Splat16(weight);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        unsigned char* const at = d + (Reversed ? count - i - 8 : i) * 2;
        const U16x8 sv = LoadVector<U16x8>(s + i * 2);
        StoreVector(at, Blend16x8<F, Add>(LoadVector<U16x8>(at), Reversed ? Reverse16(sv) : sv, w));
    }
    for (; i < count; ++i) {
        unsigned char* const at = d + (Reversed ? count - 1 - i : i) * 2;
        uint16_t sv, dv;
        std::memcpy(&sv, s + i * 2, 2);
        std::memcpy(&dv, at, 2);
        dv = static_cast<uint16_t>(Add ? PLSprites::Add<F>(dv, sv, weight) : Mix<F>(dv, sv, weight));
        std::memcpy(at, &dv, 2);
    }
}

#endif  // PL_SPRITES_HAVE_VECTORS

}  // namespace PLSprites
