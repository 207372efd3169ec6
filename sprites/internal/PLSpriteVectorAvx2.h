// The blend rows of PLSpriteVector.h twice as wide, 32-byte vectors, for
// the AVX2 loops (PLSprites::UseAvx2 picks them; the functions here are
// built for AVX2 whatever the module's own target is). Each computes
// exactly what its 16-byte form computes, 16 (or 8) pixels a step, and
// leaves the rest of the row to that form.
//
// Div255 here is one high multiply: ((x + 128) x 257) >> 16 is
// (y + (y >> 8)) >> 8 for y = x + 128 < 65536, the same rounding.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include "sprites/internal/PLSpriteCpu.h"
#include "sprites/internal/PLSpriteVector.h"

#if PL_SPRITES_HAVE_AVX2 && PL_SPRITES_HAVE_VECTORS

#  include <immintrin.h>

#  define PL_SPRITES_AVX2_INLINE __attribute__((target("avx2"))) inline

namespace PLSprites {
namespace Avx2 {

typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));

PL_SPRITES_AVX2_INLINE U16x16 Load16x16(const unsigned char* p)
{
    return reinterpret_cast<U16x16>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

PL_SPRITES_AVX2_INLINE void Store(unsigned char* p, U16x16 v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
}

PL_SPRITES_AVX2_INLINE U16x16 Splat(uint32_t v)
{
    return reinterpret_cast<U16x16>(_mm256_set1_epi16(static_cast<short>(v)));
}

PL_SPRITES_AVX2_INLINE U16x16 Div255(U16x16 x)
{
    return reinterpret_cast<U16x16>(
        _mm256_mulhi_epu16(reinterpret_cast<__m256i>(x + Splat(128)), _mm256_set1_epi16(257)));
}

PL_SPRITES_AVX2_INLINE bool AllOnes(U16x16 v)
{
    return _mm256_movemask_epi8(reinterpret_cast<__m256i>(v)) == -1;
}

PL_SPRITES_AVX2_INLINE bool AllZero(U16x16 v)
{
    return _mm256_testz_si256(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(v)) != 0;
}

// Lanes of `a`, or of `b` where `mask` is all ones.
PL_SPRITES_AVX2_INLINE U16x16 Select(U16x16 mask, U16x16 a, U16x16 b)
{
    return reinterpret_cast<U16x16>(_mm256_blendv_epi8(
        reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b), reinterpret_cast<__m256i>(mask)));
}

template <bool Add>
PL_SPRITES_AVX2_INLINE U16x16 BlendChannel(U16x16 d, U16x16 s, U16x16 w, uint32_t max)
{
    if (Add) {
        const U16x16 sum = d + Div255(s * w);
        return reinterpret_cast<U16x16>(
            _mm256_min_epu16(reinterpret_cast<__m256i>(sum), reinterpret_cast<__m256i>(Splat(max))));
    }
    return Div255(s * w + d * (Splat(255) - w));
}

template <class F, bool Add>
PL_SPRITES_AVX2_INLINE U16x16 Blend16(U16x16 d, U16x16 s, U16x16 w)
{
    U16x16 out = d & Splat(F::kSpare);
    for (int k = 0; k < 3; ++k) {
        const U16x16 dc = (d >> F::kShift[k]) & Splat(F::kMax[k]);
        const U16x16 sc = (s >> F::kShift[k]) & Splat(F::kMax[k]);
        out |= BlendChannel<Add>(dc, sc, w, F::kMax[k]) << F::kShift[k];
    }
    return out;
}

// Sixteen 16-bit pixels in reverse order: a byte shuffle within each
// 16-byte half, then the halves swapped.
PL_SPRITES_AVX2_INLINE U16x16 Reverse16(U16x16 v)
{
    const __m256i order = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12,
                                           13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    const __m256i halves = _mm256_shuffle_epi8(reinterpret_cast<__m256i>(v), order);
    return reinterpret_cast<U16x16>(_mm256_permute4x64_epi64(halves, 0x4E));
}

PL_SPRITES_AVX2_INLINE U32x8 Reverse32(U32x8 v)
{
    return reinterpret_cast<U32x8>(
        _mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(v), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
}

// PLSprites::KeyedBlendRow16, 16 pixels a step.
template <class F, bool Add, bool FlipX>
PL_SPRITES_AVX2_INLINE void KeyedBlendRow16(unsigned char* d, const unsigned char* s, int64_t width,
                                            uint16_t key, uint32_t weight)
{
    const U16x16 keys = Splat(key), w = Splat(weight);
    int64_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const U16x16 sv = FlipX ? Reverse16(Load16x16(s + (width - i - 16) * 2)) : Load16x16(s + i * 2);
        const U16x16 keep = reinterpret_cast<U16x16>(sv == keys);
        if (AllOnes(keep))
            continue;
        const U16x16 dv = Load16x16(d + i * 2);
        Store(d + i * 2, Select(keep, Blend16<F, Add>(dv, sv, w), dv));
    }
    // Destination pixel i + j takes source pixel (width - i) - 1 - j mirrored.
    PLSprites::KeyedBlendRow16<F, Add, FlipX>(d + i * 2, FlipX ? s : s + i * 2, width - i, key, weight);
}

// PLSprites::BlendRun16, 16 pixels a step.
template <class F, bool Add, bool Reversed>
PL_SPRITES_AVX2_INLINE void BlendRun16(unsigned char* d, const unsigned char* s, int64_t count,
                                       uint32_t weight)
{
    const U16x16 w = Splat(weight);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        unsigned char* const at = d + (Reversed ? count - i - 16 : i) * 2;
        const U16x16 sv = Load16x16(s + i * 2);
        Store(at, Blend16<F, Add>(Load16x16(at), Reversed ? Reverse16(sv) : sv, w));
    }
    // Reversed, source pixel i + j lands on destination pixel (count - i) - 1 - j.
    PLSprites::BlendRun16<F, Add, Reversed>(Reversed ? d : d + i * 2, s + i * 2, count - i, weight);
}

// Four 16-bit pixels of a 64-bit word in reverse order.
inline uint64_t Reverse16x4(uint64_t v)
{
    v = v >> 32 | v << 32;
    return (v >> 16 & 0x0000FFFF0000FFFFull) | (v & 0x0000FFFF0000FFFFull) << 16;
}

// PLSprites::CopyReversed16, 16 pixels a step; the last step overlaps the
// one before. A shorter run, as most runs of a sprite's edge are, moves as
// two overlapping groups of its size class, the first and the last, with
// no loop (as unmirrored runs are copied).
PL_SPRITES_AVX2_INLINE void CopyReversed16(unsigned char* d, const unsigned char* s, int64_t count)
{
    if (count < 16) {
        if (count >= 8) {
            const U16x8 head = Reverse16ByShuffle(LoadVector<U16x8>(s));
            const U16x8 tail = Reverse16ByShuffle(LoadVector<U16x8>(s + (count - 8) * 2));
            StoreVector(d + (count - 8) * 2, head);
            StoreVector(d, tail);
        } else if (count >= 4) {
            uint64_t head, tail;
            std::memcpy(&head, s, 8);
            std::memcpy(&tail, s + (count - 4) * 2, 8);
            head = Reverse16x4(head);
            tail = Reverse16x4(tail);
            std::memcpy(d + (count - 4) * 2, &head, 8);
            std::memcpy(d, &tail, 8);
        } else {
            PLSprites::CopyReversed16<true>(d, s, count);
        }
        return;
    }
    // Destination pixels ascending, source pixels descending.
    for (int64_t i = 0; i + 16 < count; i += 16)
        Store(d + i * 2, Reverse16(Load16x16(s + (count - i - 16) * 2)));
    Store(d + (count - 16) * 2, Reverse16(Load16x16(s)));
}

// PLSprites::AlphaRowTo16, 16 pixels a step: the low and the high halves
// of the source pixels are packed into 16-bit lanes (the pack works within
// each 16-byte half; the 64-bit permute puts the pixels back in order).
template <class F, bool Add, bool Scaled, bool FlipX>
PL_SPRITES_AVX2_INLINE void AlphaRowTo16(unsigned char* d, const unsigned char* s, int64_t width,
                                         uint32_t opacity)
{
    const U16x16 o = Splat(opacity), low = Splat(0xFF);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    int64_t i = 0;
    for (; i + 16 <= width; i += 16) {
        U32x8 a = reinterpret_cast<U32x8>(Load16x16(s + (FlipX ? width - i - 16 : i) * 4));
        U32x8 b = reinterpret_cast<U32x8>(Load16x16(s + (FlipX ? width - i - 8 : i + 8) * 4));
        if (FlipX) {
            const U32x8 t = Reverse32(b);
            b = Reverse32(a);
            a = t;
        }
        const __m256i av = reinterpret_cast<__m256i>(a), bv = reinterpret_cast<__m256i>(b);
        const U16x16 redAlpha = reinterpret_cast<U16x16>(_mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_srli_epi32(av, 16), _mm256_srli_epi32(bv, 16)), 0xD8));
        const U16x16 alpha = redAlpha >> 8;
        if (AllZero(alpha))
            continue;
        const U16x16 blueGreen = reinterpret_cast<U16x16>(_mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(av, lowHalf), _mm256_and_si256(bv, lowHalf)), 0xD8));
        const U16x16 source[3] = {(blueGreen & low) >> F::kLoss[0], (blueGreen >> 8) >> F::kLoss[1],
                                  (redAlpha & low) >> F::kLoss[2]};
        const U16x16 dv = Load16x16(d + i * 2);
        U16x16 out = dv & Splat(F::kSpare);
        if (!Add && !Scaled && AllOnes(reinterpret_cast<U16x16>(alpha == Splat(255)))) {
            for (int k = 0; k < 3; ++k)
                out |= source[k] << F::kShift[k];
            Store(d + i * 2, out);
            continue;
        }
        const U16x16 w = Scaled ? Div255(alpha * o) : alpha;
        for (int k = 0; k < 3; ++k) {
            const U16x16 dc = (dv >> F::kShift[k]) & Splat(F::kMax[k]);
            out |= BlendChannel<Add>(dc, source[k], w, F::kMax[k]) << F::kShift[k];
        }
        Store(d + i * 2, out);
    }
    // Mirrored, destination pixel i + j takes source pixel (width - i) - 1 - j.
    PLSprites::AlphaRowTo16<F, Add, Scaled, FlipX>(d + i * 2, FlipX ? s : s + i * 4, width - i, opacity);
}

// PLSprites::AlphaRowTo32, 8 pixels a step.
template <bool Add, bool Scaled, bool FlipX>
PL_SPRITES_AVX2_INLINE void AlphaRowTo32(unsigned char* d, const unsigned char* s, int64_t width,
                                         uint32_t opacity)
{
    const U16x16 o = Splat(opacity), low = Splat(0xFF);
    const U32x8 spare = U32x8{} + 0xFF000000u;
    int64_t i = 0;
    for (; i + 8 <= width; i += 8) {
        U32x8 sw = reinterpret_cast<U32x8>(Load16x16(s + (FlipX ? width - i - 8 : i) * 4));
        if (FlipX)
            sw = Reverse32(sw);
        const U32x8 alpha32 = sw >> 24;  // per pixel, in the low half of its lane
        if (AllZero(reinterpret_cast<U16x16>(alpha32)))
            continue;
        if (!Add && !Scaled && AllOnes(reinterpret_cast<U16x16>(alpha32 == (U32x8{} + 255)))) {
            const U32x8 dw = reinterpret_cast<U32x8>(Load16x16(d + i * 4));
            Store(d + i * 4, reinterpret_cast<U16x16>((sw & ~spare) | (dw & spare)));
            continue;
        }
        const U16x16 alphaLow = reinterpret_cast<U16x16>(alpha32);
        const U16x16 alphaBoth = reinterpret_cast<U16x16>(alpha32 | (alpha32 << 16));
        const U16x16 wOdd = Scaled ? Div255(alphaLow * o) : alphaLow;
        const U16x16 wEven = Scaled ? Div255(alphaBoth * o) : alphaBoth;
        const U16x16 sv = reinterpret_cast<U16x16>(sw), dv = Load16x16(d + i * 4);
        const U16x16 even = BlendChannel<Add>(dv & low, sv & low, wEven, 255);
        const U16x16 odd = BlendChannel<Add>(dv >> 8, sv >> 8, wOdd, 255);
        Store(d + i * 4, even | (odd << 8));
    }
    // Mirrored, destination pixel i + j takes source pixel (width - i) - 1 - j.
    PLSprites::AlphaRowTo32<Add, Scaled, FlipX>(d + i * 4, FlipX ? s : s + i * 4, width - i, opacity);
}

}  // namespace Avx2
}  // namespace PLSprites

#  undef PL_SPRITES_AVX2_INLINE

#endif  // PL_SPRITES_HAVE_AVX2 && PL_SPRITES_HAVE_VECTORS
