// The blend rows of the sprite module in explicit vector code (GCC and
// clang vector extensions), so that their speed does not hang on the
// compiler's auto-vectoriser or the build's optimisation level.
//
// Every row is written once, as a template over the vector width W in
// bytes: 32 where the file is built for AVX2, 16 on SSE2 and NEON, 0 where
// the target has no vector registers (i686 without SSE2: vector values would
// change the calling convention and run as scalar code anyway). A row runs
// W bytes of destination a step, hands what is left to its W / 2 form, and
// the 16-byte form finishes with the scalar arithmetic of PLSpriteBlend.h;
// at every width it computes exactly what that arithmetic computes (same
// rounding). The alpha rows onto 32 bits, which glyphs are drawn with,
// instead end on one group filled in part (a masked load and store on AVX2),
// so that a row of a few pixels takes one step rather than a scalar loop.
// Lanes<W> holds what differs between widths: the few operations that need
// an instruction of their own.
//
// The alpha rows also draw colour-modulated sprites (Tinted): the source's
// channels are multiplied by a colour, as Modulate does, before the blend.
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
#include "sprites/internal/PLSpriteRows.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__AVX2__)
#  define PL_SPRITES_VECTOR_BYTES 32
#elif (defined(__GNUC__) || defined(__clang__)) &&                                                           \
    (defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__))
#  define PL_SPRITES_VECTOR_BYTES 16
#else
#  define PL_SPRITES_VECTOR_BYTES 0
#endif

#if PL_SPRITES_VECTOR_BYTES > 0 && defined(__SSE2__)
#  include <immintrin.h>
#endif

namespace PLSprites {
inline namespace PL_SPRITES_ISA {

#if PL_SPRITES_VECTOR_BYTES > 0

template <int W>
struct Lanes;

// Operations every width shares, written once on the vector extensions.
template <int W>
struct LanesCommon {
    typedef uint16_t U16 __attribute__((vector_size(W)));
    typedef uint32_t U32 __attribute__((vector_size(W)));
    enum { kPixels16 = W / 2, kPixels32 = W / 4 };

    template <class V>
    static V Load(const unsigned char* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <class V>
    static void Store(unsigned char* p, V v)
    {
        std::memcpy(p, &v, sizeof v);
    }
    static U16 Splat(uint32_t v) { return U16{} + static_cast<uint16_t>(v); }
    static U32 Splat32(uint32_t v) { return U32{} + v; }
    // True when every bit of the vector is 0 (or 1): a group of pixels that
    // is wholly transparent, or wholly opaque, skips the arithmetic.
    template <class V>
    static bool AllZero(V v)
    {
        uint64_t words[W / 8];
        std::memcpy(words, &v, W);
        uint64_t any = 0;
        for (uint64_t w : words)
            any |= w;
        return any == 0;
    }
    template <class V>
    static bool AllOnes(V v)
    {
        uint64_t words[W / 8];
        std::memcpy(words, &v, W);
        uint64_t all = ~uint64_t{0};
        for (uint64_t w : words)
            all &= w;
        return all == ~uint64_t{0};
    }
};

template <>
struct Lanes<16> : LanesCommon<16> {
    // round(x / 255) per lane, for x <= 255 x 255 (as Div255). On SSE2 one
    // high multiply: ((x + 128) x 257) >> 16 is (y + (y >> 8)) >> 8 for
    // y = x + 128 < 65536.
    static U16 Div255(U16 x)
    {
        x += Splat(128);
#  if defined(__SSE2__)
        return reinterpret_cast<U16>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(257)));
#  else
        return (x + (x >> 8)) >> 8;
#  endif
    }
    // Lanes of `a`, or of `b` where `mask` is all ones.
    static U16 Select(U16 mask, U16 a, U16 b) { return (a & ~mask) | (b & mask); }
    // min(v, max) per lane, for lanes and max below 32768 (a channel plus a
    // weighted channel): the signed minimum, which SSE2 has, is then exact.
    static U16 Min(U16 v, uint32_t max)
    {
#  if defined(__SSE2__)
        return reinterpret_cast<U16>(
            _mm_min_epi16(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(Splat(max))));
#  else
        return Select(reinterpret_cast<U16>(v > Splat(max)), v, Splat(max));
#  endif
    }
#  if defined(__SSE2__)
    // One byte mask instead of two 64-bit halves.
    template <class V>
    static bool AllOnes(V v)
    {
        return _mm_movemask_epi8(reinterpret_cast<__m128i>(v)) == 0xFFFF;
    }
    template <class V>
    static bool AllZero(V v)
    {
        const __m128i x = reinterpret_cast<__m128i>(v);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF;
    }
#  endif
    // The first count 32-bit pixels at p (0 < count < 4) in the first lanes,
    // zeros in the others, and those lanes stored back; Reversed (the
    // source of a mirrored row, p its first pixel), lane j takes pixel
    // count - 1 - j. Moved as one 8-byte and one 4-byte word: pixels written
    // to memory one at a time and read back as a vector would stall the load.
    typedef uint64_t U64 __attribute__((vector_size(16)));
    static U32 LoadPart32(const unsigned char* p, int64_t count) { return LoadSourcePart32<false>(p, count); }
    template <bool Reversed>
    static U32 LoadSourcePart32(const unsigned char* p, int64_t count)
    {
        uint64_t low = 0, high = 0;
        if (count == 1) {
            low = Pixel32::Load(p);
        } else {
            // Pixels 0 and 1, or 1 and 2 when reversed (then swapped: lane 0
            // takes the last pixel).
            std::memcpy(&low, p + (Reversed ? (count - 2) * 4 : 0), 8);
            if (Reversed)
                low = low >> 32 | low << 32;
            if (count == 3)
                high = Pixel32::Load(p + (Reversed ? 0 : 8));
        }
        return reinterpret_cast<U32>(U64{low, high});
    }
    static void StorePart32(unsigned char* p, U32 v, int64_t count)
    {
        const U64 words = reinterpret_cast<U64>(v);
        const uint64_t low = words[0];
        if (count == 1) {
            Pixel32::Store(p, static_cast<uint32_t>(low));
            return;
        }
        std::memcpy(p, &low, 8);
        if (count == 3)
            Pixel32::Store(p + 8, static_cast<uint32_t>(words[1]));
    }
    static U32 Reverse32(U32 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
    // Where a byte shuffle exists (SSSE3, NEON) one; on SSE2 the 32-bit
    // lanes reversed (one shuffle the baseline has), then the two halves of
    // each swapped by shifts: a general 16-bit shuffle is built lane by lane.
    static U16 Reverse16(U16 v)
    {
#  if defined(__SSE2__) && !defined(__SSSE3__)
        const U32 w = Reverse32(reinterpret_cast<U32>(v));
        return reinterpret_cast<U16>((w << 16) | (w >> 16));
#  else
        return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
#  endif
    }
    // The low and the high 16 bits of the pixels of a, then b, in order.
    static void Halves(U32 a, U32 b, U16& low, U16& high)
    {
        const U16 ah = reinterpret_cast<U16>(a), bh = reinterpret_cast<U16>(b);
        low = __builtin_shufflevector(ah, bh, 0, 2, 4, 6, 8, 10, 12, 14);
        high = __builtin_shufflevector(ah, bh, 1, 3, 5, 7, 9, 11, 13, 15);
    }
};

#  if PL_SPRITES_VECTOR_BYTES >= 32
template <>
struct Lanes<32> : LanesCommon<32> {
    static U16 Div255(U16 x)
    {
        return reinterpret_cast<U16>(
            _mm256_mulhi_epu16(reinterpret_cast<__m256i>(x + Splat(128)), _mm256_set1_epi16(257)));
    }
    template <class V>
    static bool AllZero(V v)
    {
        return _mm256_testz_si256(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(v)) != 0;
    }
    template <class V>
    static bool AllOnes(V v)
    {
        return _mm256_movemask_epi8(reinterpret_cast<__m256i>(v)) == -1;
    }
    static U16 Select(U16 mask, U16 a, U16 b)
    {
        return reinterpret_cast<U16>(_mm256_blendv_epi8(
            reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b), reinterpret_cast<__m256i>(mask)));
    }
    static U16 Min(U16 v, uint32_t max)
    {
        return reinterpret_cast<U16>(
            _mm256_min_epu16(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(Splat(max))));
    }
    static U32 Reverse32(U32 v)
    {
        return reinterpret_cast<U32>(_mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(v),
                                                                 _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
    }
    // The same by masked loads and stores: lanes past count are neither
    // read nor written (and read as 0).
    static __m256i PartMask(int64_t count)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static U32 LoadPart32(const unsigned char* p, int64_t count)
    {
        return reinterpret_cast<U32>(_mm256_maskload_epi32(reinterpret_cast<const int*>(p), PartMask(count)));
    }
    static void StorePart32(unsigned char* p, U32 v, int64_t count)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), PartMask(count), reinterpret_cast<__m256i>(v));
    }
    // Reversed, the lanes loaded are turned so that lane j holds pixel
    // count - 1 - j; lanes past count take the zeros of lanes past count.
    template <bool Reversed>
    static U32 LoadSourcePart32(const unsigned char* p, int64_t count)
    {
        const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), PartMask(count));
        if (!Reversed)
            return reinterpret_cast<U32>(v);
        const __m256i order =
            _mm256_and_si256(_mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(count - 1)),
                                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                             _mm256_set1_epi32(7));
        return reinterpret_cast<U32>(_mm256_permutevar8x32_epi32(v, order));
    }
    // A byte shuffle within each 16-byte half, then the halves swapped.
    static U16 Reverse16(U16 v)
    {
        const __m256i order = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15,
                                               12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        const __m256i halves = _mm256_shuffle_epi8(reinterpret_cast<__m256i>(v), order);
        return reinterpret_cast<U16>(_mm256_permute4x64_epi64(halves, 0x4E));
    }
    // The pack works within each 16-byte half; the 64-bit permute puts the
    // pixels back in order.
    static void Halves(U32 a, U32 b, U16& low, U16& high)
    {
        const __m256i av = reinterpret_cast<__m256i>(a), bv = reinterpret_cast<__m256i>(b);
        const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
        high = reinterpret_cast<U16>(_mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_srli_epi32(av, 16), _mm256_srli_epi32(bv, 16)), 0xD8));
        low = reinterpret_cast<U16>(_mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(av, lowHalf), _mm256_and_si256(bv, lowHalf)), 0xD8));
    }
};
#  endif

// One channel blended (Add false) or added, lanes hold channel values.
template <int W, bool Add>
inline typename Lanes<W>::U16 BlendChannel(typename Lanes<W>::U16 d, typename Lanes<W>::U16 s,
                                           typename Lanes<W>::U16 w, uint32_t max)
{
    using L = Lanes<W>;
    if (Add)
        return L::Min(d + L::Div255(s * w), max);
    return L::Div255(s * w + d * (L::Splat(255) - w));
}

// 16-bit pixels of format F (channels at the destination's precision)
// combined by weights w; the spare bits are d's.
template <int W, class F, bool Add>
inline typename Lanes<W>::U16 Blend16(typename Lanes<W>::U16 d, typename Lanes<W>::U16 s,
                                      typename Lanes<W>::U16 w)
{
    using L = Lanes<W>;
    typename L::U16 out = d & L::Splat(F::kSpare);
    for (int k = 0; k < 3; ++k) {
        const typename L::U16 dc = (d >> F::kShift[k]) & L::Splat(F::kMax[k]);
        const typename L::U16 sc = (s >> F::kShift[k]) & L::Splat(F::kMax[k]);
        out |= BlendChannel<W, Add>(dc, sc, w, F::kMax[k]) << F::kShift[k];
    }
    return out;
}

#endif  // PL_SPRITES_VECTOR_BYTES > 0

// A fixed-weight blend of one 16-bit pixel, the scalar model.
template <class F, bool Add>
inline uint16_t BlendPixel16(uint16_t d, uint16_t s, uint32_t weight)
{
    return static_cast<uint16_t>(Add ? PLSprites::Add<F>(d, s, weight) : Mix<F>(d, s, weight));
}

// The scalar pixel of the alpha rows.
template <class F, bool Add, bool Scaled>
inline uint32_t AlphaPixel(uint32_t dv, uint32_t sv, uint32_t opacity)
{
    const uint32_t w = Scaled ? Div255((sv >> 24) * opacity) : sv >> 24;
    const uint32_t sp = Pack<F>(sv);
    return Add ? PLSprites::Add<F>(dv, sp, w) : Mix<F>(dv, sp, w);
}

// A row of keyed 16-bit pixels blended onto 16-bit ones by a fixed weight:
// source pixels equal to the key leave the destination as it is.
template <int W, class F, bool Add, bool FlipX>
void KeyedBlendRow16(unsigned char* d, const unsigned char* s, int64_t width, uint16_t key, uint32_t weight)
{
    int64_t i = 0;
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        const int64_t n = L::kPixels16;
        const U16 keys = L::Splat(key), w = L::Splat(weight);
        for (; i + n <= width; i += n) {
            const U16 sv = FlipX ? L::Reverse16(L::template Load<U16>(s + (width - i - n) * 2))
                                 : L::template Load<U16>(s + i * 2);
            const U16 keep = reinterpret_cast<U16>(sv == keys);
            if (L::AllOnes(keep))
                continue;
            const U16 dv = L::template Load<U16>(d + i * 2);
            L::Store(d + i * 2, L::Select(keep, Blend16<W, F, Add>(dv, sv, w), dv));
        }
        // Mirrored, destination pixel i + j takes source pixel (width - i) - 1 - j;
        // a row that ends on a whole group makes no call.
        if constexpr (W > 16) {
            if (i < width)
                KeyedBlendRow16<W / 2, F, Add, FlipX>(d + i * 2, FlipX ? s : s + i * 2, width - i, key,
                                                      weight);
            return;
        }
    }
#endif
    for (; i < width; ++i) {
        const uint16_t sv = Pixel16::Load(s + (FlipX ? width - 1 - i : i) * 2);
        if (sv != key)
            Pixel16::Store(d + i * 2, BlendPixel16<F, Add>(Pixel16::Load(d + i * 2), sv, weight));
    }
}

// A row of keyed 16-bit pixels copied mirrored: destination pixel i takes
// source pixel width - 1 - i unless that is the key. (Unmirrored rows are
// left to the compiler, which vectorises them at every level the module is
// built with; the reversed reads it handles poorly on the baseline.)
template <int W>
void KeyedCopyRowReversed16(unsigned char* d, const unsigned char* s, int64_t width, uint16_t key)
{
    int64_t i = 0;
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        const int64_t n = L::kPixels16;
        const U16 keys = L::Splat(key);
        for (; i + n <= width; i += n) {
            const U16 sv = L::Reverse16(L::template Load<U16>(s + (width - i - n) * 2));
            const U16 dv = L::template Load<U16>(d + i * 2);
            L::Store(d + i * 2, L::Select(reinterpret_cast<U16>(sv == keys), sv, dv));
        }
        if constexpr (W > 16) {
            if (i < width)
                KeyedCopyRowReversed16<W / 2>(d + i * 2, s, width - i, key);
            return;
        }
    }
#endif
    for (; i < width; ++i) {
        const uint16_t sv = Pixel16::Load(s + (width - 1 - i) * 2);
        if (sv != key)
            Pixel16::Store(d + i * 2, sv);
    }
}

// The source pixel of an alpha row as it is blended: multiplied by the
// colour when the row is Tinted (Modulate keeps the fourth byte, its alpha).
template <bool Tinted>
inline uint32_t TintPixel(uint32_t sv, uint32_t colour)
{
    return Tinted ? Modulate<Format888>(sv, colour) : sv;
}

#if PL_SPRITES_VECTOR_BYTES > 0
// Channel values (0..255) in 16-bit lanes multiplied by the colour's lanes,
// as Modulate does; untinted, the values as they are.
template <int W, bool Tinted>
inline typename Lanes<W>::U16 Tint(typename Lanes<W>::U16 v, typename Lanes<W>::U16 by)
{
    return Tinted ? Lanes<W>::Div255(v * by) : v;
}
#endif

// A row of 32-bit pixels whose fourth byte is alpha, onto 16-bit pixels of
// format F: the two halves of each source pixel, taken apart as 16-bit
// lanes, give its channels and its alpha. Tinted, each channel is first
// multiplied by the colour's.
template <int W, class F, bool Add, bool Scaled, bool FlipX, bool Tinted>
void AlphaRowTo16(unsigned char* d, const unsigned char* s, int64_t width, uint32_t opacity, uint32_t colour)
{
    int64_t i = 0;
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        using U32 = typename L::U32;
        const int64_t n = L::kPixels16, half = L::kPixels32;
        const U16 o = L::Splat(opacity), low = L::Splat(0xFF);
        const U16 by[3] = {L::Splat(colour & 0xFF), L::Splat(colour >> 8 & 0xFF),
                           L::Splat(colour >> 16 & 0xFF)};
        for (; i + n <= width; i += n) {
            U32 a = L::template Load<U32>(s + (FlipX ? width - i - n : i) * 4);
            U32 b = L::template Load<U32>(s + (FlipX ? width - i - half : i + half) * 4);
            if (FlipX) {
                const U32 t = L::Reverse32(b);
                b = L::Reverse32(a);
                a = t;
            }
            U16 blueGreen, redAlpha;
            L::Halves(a, b, blueGreen, redAlpha);
            const U16 alpha = redAlpha >> 8;
            if (L::AllZero(alpha))
                continue;
            const U16 source[3] = {Tint<W, Tinted>(blueGreen & low, by[0]) >> F::kLoss[0],
                                   Tint<W, Tinted>(blueGreen >> 8, by[1]) >> F::kLoss[1],
                                   Tint<W, Tinted>(redAlpha & low, by[2]) >> F::kLoss[2]};
            const U16 dv = L::template Load<U16>(d + i * 2);
            U16 out = dv & L::Splat(F::kSpare);
            if (!Add && !Scaled && L::AllOnes(reinterpret_cast<U16>(alpha == L::Splat(255)))) {
                for (int k = 0; k < 3; ++k)
                    out |= source[k] << F::kShift[k];
                L::Store(d + i * 2, out);
                continue;
            }
            const U16 w = Scaled ? L::Div255(alpha * o) : alpha;
            for (int k = 0; k < 3; ++k) {
                const U16 dc = (dv >> F::kShift[k]) & L::Splat(F::kMax[k]);
                out |= BlendChannel<W, Add>(dc, source[k], w, F::kMax[k]) << F::kShift[k];
            }
            L::Store(d + i * 2, out);
        }
        if constexpr (W > 16) {
            if (i < width)
                AlphaRowTo16<W / 2, F, Add, Scaled, FlipX, Tinted>(d + i * 2, FlipX ? s : s + i * 4,
                                                                   width - i, opacity, colour);
            return;
        }
    }
#endif
    for (; i < width; ++i) {
        const uint32_t sv = TintPixel<Tinted>(Pixel32::Load(s + (FlipX ? width - 1 - i : i) * 4), colour);
        const uint16_t dv = Pixel16::Load(d + i * 2);
        Pixel16::Store(d + i * 2, static_cast<uint16_t>(AlphaPixel<F, Add, Scaled>(dv, sv, opacity)));
    }
}

// Rows of 32-bit alpha pixels onto 32-bit pixels, with no byte shuffles
// (which the SSE2 baseline lacks): each group is taken as 16-bit lanes, its
// even bytes (channels 0 and 2) and its odd bytes (channel 1 and the fourth
// byte) apart. The even lanes are weighted by their pixel's alpha, the odd
// ones by alpha for channel 1 and 0 for the fourth byte, which so keeps the
// destination's. Tinted, the even lanes are first multiplied by channels 0
// and 2 of the colour, the odd ones by channel 1 and 255 (which keeps the
// fourth byte).
//
// The pixels past a row's last whole group (a glyph row of 10 to 16 pixels
// is mostly such a tail) are one more group, of the tail's pixels and zeros
// (clear pixels), whose first pixels alone are stored: per pixel the lanes
// compute what a whole group would, and no pixel goes the scalar way.
template <int W, bool Add, bool Scaled, bool FlipX, bool Tinted>
void AlphaRowsTo32(const Rows& r, uint32_t opacity, uint32_t colour)
{
    // Locals, not the struct's fields: the stores through unsigned char
    // could alias them.
    const int64_t width = r.width, height = r.height;
    unsigned char* const dst = r.dst;
    const unsigned char* const src = r.src;
    const intptr_t dstPitch = r.dstPitch, srcPitch = r.srcPitch;
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        using U32 = typename L::U32;
        const int64_t n = L::kPixels32;
        const U16 o = L::Splat(opacity), low = L::Splat(0xFF);
        const U32 spare = L::Splat32(0xFF000000u);
        const U16 byEven = reinterpret_cast<U16>(L::Splat32((colour & 0xFF) | (colour >> 16 & 0xFF) << 16));
        const U16 byOdd = reinterpret_cast<U16>(L::Splat32((colour >> 8 & 0xFF) | 255u << 16));
        // The group of source pixels sw onto destination pixels dw; false
        // when every pixel is clear and dw stays as it is.
        const auto group = [&](U32 sw, U32& dw) {
            const U32 alpha32 = sw >> 24;  // per pixel, in the low half of its lane
            if (L::AllZero(alpha32))
                return false;
            const U16 sv = reinterpret_cast<U16>(sw);
            const U16 sEven = Tint<W, Tinted>(sv & low, byEven), sOdd = Tint<W, Tinted>(sv >> 8, byOdd);
            if (!Add && !Scaled && L::AllOnes(reinterpret_cast<U32>(alpha32 == L::Splat32(255)))) {
                dw = (reinterpret_cast<U32>(sEven | (sOdd << 8)) & ~spare) | (dw & spare);
                return true;
            }
            const U16 alphaLow = reinterpret_cast<U16>(alpha32);
            const U16 alphaBoth = reinterpret_cast<U16>(alpha32 | (alpha32 << 16));
            const U16 wOdd = Scaled ? L::Div255(alphaLow * o) : alphaLow;
            const U16 wEven = Scaled ? L::Div255(alphaBoth * o) : alphaBoth;
            const U16 dv = reinterpret_cast<U16>(dw);
            const U16 even = BlendChannel<W, Add>(dv & low, sEven, wEven, 255);
            const U16 odd = BlendChannel<W, Add>(dv >> 8, sOdd, wOdd, 255);
            dw = reinterpret_cast<U32>(even | (odd << 8));
            return true;
        };
        // The whole groups of every row, and the part-filled one after them.
        const int64_t whole = width - width % n, part = width - whole;
        for (int64_t row = 0; row < height; ++row) {
            unsigned char* const d = dst + row * dstPitch;
            const unsigned char* const s = src + row * srcPitch;
            for (int64_t i = 0; i < whole; i += n) {
                U32 sw = L::template Load<U32>(s + (FlipX ? width - i - n : i) * 4);
                if (FlipX)
                    sw = L::Reverse32(sw);
                U32 dw = L::template Load<U32>(d + i * 4);
                if (group(sw, dw))
                    L::Store(d + i * 4, dw);
            }
            if (part > 0) {
                U32 dw = L::LoadPart32(d + whole * 4, part);
                if (group(L::template LoadSourcePart32<FlipX>(FlipX ? s : s + whole * 4, part), dw))
                    L::StorePart32(d + whole * 4, dw, part);
            }
        }
        return;
    }
#endif
    for (int64_t row = 0; row < height; ++row) {
        unsigned char* const d = dst + row * dstPitch;
        const unsigned char* const s = src + row * srcPitch;
        for (int64_t i = 0; i < width; ++i) {
            const uint32_t sv = TintPixel<Tinted>(Pixel32::Load(s + (FlipX ? width - 1 - i : i) * 4), colour);
            Pixel32::Store(d + i * 4,
                           AlphaPixel<Format888, Add, Scaled>(Pixel32::Load(d + i * 4), sv, opacity));
        }
    }
}

// Four 16-bit pixels of a 64-bit word in reverse order.
inline uint64_t Reverse16x4(uint64_t v)
{
    v = v >> 32 | v << 32;
    return (v >> 16 & 0x0000FFFF0000FFFFull) | (v & 0x0000FFFF0000FFFFull) << 16;
}

// A run of count 16-bit pixels copied reversed: source pixel i lands on
// destination pixel count - 1 - i. Destination groups are written
// ascending, the last one overlapping the one before (a copy may write a
// pixel twice); a run shorter than a group moves as two overlapping groups
// of its size class, the first and the last, with no loop (as unmirrored
// runs are copied).
template <int W>
void CopyReversed16(unsigned char* d, const unsigned char* s, int64_t count)
{
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        const int64_t n = L::kPixels16;
        if (count >= n) {
            for (int64_t i = 0; i + n < count; i += n)
                L::Store(d + i * 2, L::Reverse16(L::template Load<U16>(s + (count - i - n) * 2)));
            L::Store(d + (count - n) * 2, L::Reverse16(L::template Load<U16>(s)));
            return;
        }
        if constexpr (W > 16)
            return CopyReversed16<W / 2>(d, s, count);
    }
#endif
    if (count >= 4 && count <= 8) {
        uint64_t head, tail;
        std::memcpy(&head, s, 8);
        std::memcpy(&tail, s + (count - 4) * 2, 8);
        head = Reverse16x4(head);
        tail = Reverse16x4(tail);
        std::memcpy(d + (count - 4) * 2, &head, 8);
        std::memcpy(d, &tail, 8);
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(d + (count - 1 - i) * 2, s + i * 2, 2);
}

// A run of opaque 16-bit pixels of format F blended (or added) onto the
// destination by a fixed weight; reversed, source pixel i lands on
// destination pixel count - 1 - i. The source is a run-length image's, never
// the destination's rows. A run of a group or more ends with a whole group
// rather than pixel by pixel: that last group is worked out first, from the
// destination as it is, and stored after the others, so the pixels it
// shares with the group before are blended once.
template <int W, class F, bool Add, bool Reversed>
void BlendRun16(unsigned char* d, const unsigned char* s, int64_t count, uint32_t weight)
{
#if PL_SPRITES_VECTOR_BYTES > 0
    if constexpr (W > 0) {
        using L = Lanes<W>;
        using U16 = typename L::U16;
        const int64_t n = L::kPixels16;
        const U16 w = L::Splat(weight);
        const auto group = [&](int64_t i) {
            unsigned char* const at = d + (Reversed ? count - i - n : i) * 2;
            const U16 sv = L::template Load<U16>(s + i * 2);
            return Blend16<W, F, Add>(L::template Load<U16>(at), Reversed ? L::Reverse16(sv) : sv, w);
        };
        if (count >= n) {
            const U16 last = group(count - n);
            for (int64_t i = 0; i + n < count; i += n)
                L::Store(d + (Reversed ? count - i - n : i) * 2, group(i));
            L::Store(d + (Reversed ? 0 : count - n) * 2, last);
            return;
        }
        if constexpr (W > 16)
            return BlendRun16<W / 2, F, Add, Reversed>(d, s, count, weight);
    }
#endif
    for (int64_t i = 0; i < count; ++i) {
        unsigned char* const at = d + (Reversed ? count - 1 - i : i) * 2;
        Pixel16::Store(at, BlendPixel16<F, Add>(Pixel16::Load(at), Pixel16::Load(s + i * 2), weight));
    }
}

}  // namespace PL_SPRITES_ISA
}  // namespace PLSprites
