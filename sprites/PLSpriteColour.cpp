// Colour-modulated blits (PL_BLIT_COLOUR): keyed rows of 15, 16, 24 and 32
// bits, 32-bit alpha rows onto destinations of those depths, and both
// run-length forms, each kept pixel's colour multiplied by a colour and then
// combined with the destination by the blend arithmetic of PLSpriteBlend.h.
//
// PLSpriteImage::Blit clips and cuts the area as for every blit and hands it
// here; white, which changes nothing, goes back to the plain loops. The
// alpha rows, which text is drawn with, are explicit vector code onto 15,
// 16 and 32 bits (16 bytes a step, 32 in the loops built for AVX2) and pass
// over wholly transparent groups of pixels without arithmetic, as the plain
// alpha rows do. The keyed rows, 24-bit destinations and the rows' tails are
// plain loops over whole pixels that the compiler vectorises (the file is
// built at -O3 in every build type but Debug). The run-length forms walk the
// stream as the plain run-length blits do, without a prepared form.
#include "sprites/internal/PLSpriteColour.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "image/PLImage.h"
#include "image/internal/PLRunLength.h"
#include "sprites/internal/PLSpriteRows.h"

namespace {

using PLSprites::Area;
using PLSprites::Combine;

using PLSprites::Pixel16;
using PLSprites::Pixel24;
using PLSprites::Pixel32;

// The modulated source pixel written as it is (its spare bits too), as a
// keyed copy writes the source pixel; the blends are MixOp and AddOp.
struct CopyOp {
    template <class T>
    T operator()(T, T s) const
    {
        return s;
    }
};

using PLSprites::Rows;

// The coloured loops are built for the target's baseline only (16-byte
// vectors where it has them); `body` gets a tag whose value says the vector
// width it may use (std::false_type: 16 bytes). The 32-byte form stays
// written in the same source for when these loops join the module's AVX2
// build.
template <class Body>
void RunPicked(const Body& body)
{
    body(std::false_type());
}

// Explicit vector code for the 32-bit alpha rows onto 32 and 16 bits (text
// is drawn with the first), where the compiler has vector extensions and the
// target 16-byte vector registers (SSE2, NEON); elsewhere the plain loop.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__))
#  define PL_SPRITE_COLOUR_VECTORS 1
#else
#  define PL_SPRITE_COLOUR_VECTORS 0
#endif

#if PL_SPRITE_COLOUR_VECTORS
// 16-byte vectors, and 32-byte ones for the AVX2 loops. The row below
// passes no vector to a function (only operators and builtins), so that
// the 32-byte form, inlined into the AVX2 loop, never crosses the baseline
// functions' ABI.
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));

// round(x / 255) per 16-bit lane for x <= 255 x 255, as Div255.
#  define PL_COLOUR_DIV255(x) ((((x) + 128) + (((x) + 128) >> 8)) >> 8)

// The colour's lanes, made once per blit: for pixels taken apart by bytes,
// even lanes by channels 0 and 2, odd lanes by channel 1 and 255; for one
// pixel a lane, each channel in every lane.
template <class U16>
struct ColourLanes {
    U16 even, odd;
    U16 channel0, channel1, channel2;
    explicit ColourLanes(uint32_t colour)
    {
        const uint16_t c0 = static_cast<uint16_t>(colour & 0xFF), c1 = static_cast<uint16_t>(colour >> 8 & 0xFF),
                       c2 = static_cast<uint16_t>(colour >> 16 & 0xFF);
        for (int lane = 0; lane < static_cast<int>(sizeof(U16) / 2); ++lane) {
            even[lane] = lane % 2 == 0 ? c0 : c2;
            odd[lane] = lane % 2 == 0 ? c1 : 255;
            channel0[lane] = c0;
            channel1[lane] = c1;
            channel2[lane] = c2;
        }
    }
};

// A row of 32-bit alpha pixels modulated and drawn onto 32-bit pixels, one
// vector of pixels a step; returns how many pixels it drew (the tail is the
// caller's). Each vector is taken as 16-bit lanes, its even bytes (channels
// 0 and 2) and its odd bytes (channel 1 and the fourth byte) apart, each
// lane multiplied by its own channel of the colour (the fourth byte by 255,
// which keeps it) and weighted by its pixel's alpha (the fourth byte by 0,
// which keeps the destination's): Modulate, Pack and Mix or Add of
// PLSpriteBlend.h, lane by lane, with the same rounding.
template <class U16, class U32, bool Add, bool Scaled, bool FlipX>
inline int64_t ColourAlphaRowTo32(unsigned char* d, const unsigned char* s, int64_t width, uint32_t opacity,
                                  const ColourLanes<U16>& lanes)
{
    constexpr int64_t kPixels = sizeof(U32) / 4;
    constexpr size_t kWords = sizeof(U32) / 8;
    const U16 mEven = lanes.even, mOdd = lanes.odd;
    const U32 spare = U32{} + 0xFF000000u;
    const U16 o = U16{} + static_cast<uint16_t>(opacity);
    int64_t i = 0;
    for (; i + kPixels <= width; i += kPixels) {
        U32 sw;
        std::memcpy(&sw, s + (FlipX ? width - i - kPixels : i) * 4, sizeof sw);
        if constexpr (FlipX && kPixels == 4)
            sw = __builtin_shufflevector(sw, sw, 3, 2, 1, 0);
        if constexpr (FlipX && kPixels == 8)
            sw = __builtin_shufflevector(sw, sw, 7, 6, 5, 4, 3, 2, 1, 0);
        const U32 alpha32 = sw >> 24;  // per pixel, in the low half of its lane
        uint64_t words[kWords];
        std::memcpy(words, &alpha32, sizeof alpha32);
        uint64_t any = 0;
        for (uint64_t w : words)
            any |= w;
        if (any == 0)
            continue;
        const U16 sv = reinterpret_cast<U16>(sw);
        const U16 evenProduct = (sv & 0xFF) * mEven, oddProduct = (sv >> 8) * mOdd;
        const U16 even = PL_COLOUR_DIV255(evenProduct), odd = PL_COLOUR_DIV255(oddProduct);
        if (!Add && !Scaled) {
            const U32 opaque = reinterpret_cast<U32>(alpha32 == 255);
            std::memcpy(words, &opaque, sizeof opaque);
            uint64_t all = ~uint64_t{0};
            for (uint64_t w : words)
                all &= w;
            if (all == ~uint64_t{0}) {
                U32 dw;
                std::memcpy(&dw, d + i * 4, sizeof dw);
                const U32 out = (reinterpret_cast<U32>(even | odd << 8) & ~spare) | (dw & spare);
                std::memcpy(d + i * 4, &out, sizeof out);
                continue;
            }
        }
        const U16 alphaLow = reinterpret_cast<U16>(alpha32);
        const U16 alphaBoth = reinterpret_cast<U16>(alpha32 | alpha32 << 16);
        const U16 oddScaled = alphaLow * o, evenScaled = alphaBoth * o;
        const U16 wOdd = Scaled ? PL_COLOUR_DIV255(oddScaled) : alphaLow;
        const U16 wEven = Scaled ? PL_COLOUR_DIV255(evenScaled) : alphaBoth;
        U16 dv;
        std::memcpy(&dv, d + i * 4, sizeof dv);
        const U16 dEven = dv & 0xFF, dOdd = dv >> 8;
        U16 outEven, outOdd;
        if constexpr (Add) {
            const U16 addEven = even * wEven, addOdd = odd * wOdd;
            outEven = dEven + PL_COLOUR_DIV255(addEven);
            outOdd = dOdd + PL_COLOUR_DIV255(addOdd);
            const U16 overEven = reinterpret_cast<U16>(outEven > 255), overOdd = reinterpret_cast<U16>(outOdd > 255);
            outEven = (outEven & ~overEven) | (overEven & 255);
            outOdd = (outOdd & ~overOdd) | (overOdd & 255);
        } else {
            const U16 mixEven = even * wEven + dEven * (255 - wEven), mixOdd = odd * wOdd + dOdd * (255 - wOdd);
            outEven = PL_COLOUR_DIV255(mixEven);
            outOdd = PL_COLOUR_DIV255(mixOdd);
        }
        const U16 out = outEven | outOdd << 8;
        std::memcpy(d + i * 4, &out, sizeof out);
    }
    return i;
}

// The same onto 16-bit pixels of format F, two vectors of source pixels a
// step: their 16-bit halves, gathered by a shuffle, give channels 0 and 1
// (low halves) and channel 2 and alpha (high halves) of every pixel, one
// pixel a lane. Each channel is modulated at 8 bits, packed to F's
// precision, then blended.
template <class F, class U16, class U32, bool Add, bool Scaled, bool FlipX>
inline int64_t ColourAlphaRowTo16(unsigned char* d, const unsigned char* s, int64_t width, uint32_t opacity,
                                  const ColourLanes<U16>& lanes)
{
    constexpr int64_t kPixels = sizeof(U16) / 2;
    constexpr size_t kWords = sizeof(U16) / 8;
    const U16 o = U16{} + static_cast<uint16_t>(opacity);
    int64_t i = 0;
    for (; i + kPixels <= width; i += kPixels) {
        U32 a, b;
        std::memcpy(&a, s + (FlipX ? width - i - kPixels : i) * 4, sizeof a);
        std::memcpy(&b, s + (FlipX ? width - i - kPixels / 2 : i + kPixels / 2) * 4, sizeof b);
        if constexpr (FlipX && kPixels == 8) {
            const U32 t = __builtin_shufflevector(b, b, 3, 2, 1, 0);
            b = __builtin_shufflevector(a, a, 3, 2, 1, 0);
            a = t;
        }
        if constexpr (FlipX && kPixels == 16) {
            const U32 t = __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0);
            b = __builtin_shufflevector(a, a, 7, 6, 5, 4, 3, 2, 1, 0);
            a = t;
        }
        const U16 ah = reinterpret_cast<U16>(a), bh = reinterpret_cast<U16>(b);
        U16 low, high;
        if constexpr (kPixels == 8) {
            low = __builtin_shufflevector(ah, bh, 0, 2, 4, 6, 8, 10, 12, 14);
            high = __builtin_shufflevector(ah, bh, 1, 3, 5, 7, 9, 11, 13, 15);
        } else {
            low = __builtin_shufflevector(ah, bh, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            high = __builtin_shufflevector(ah, bh, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        }
        const U16 alpha = high >> 8;
        uint64_t words[kWords];
        std::memcpy(words, &alpha, sizeof alpha);
        uint64_t any = 0;
        for (uint64_t w : words)
            any |= w;
        if (any == 0)
            continue;
        const U16 product0 = (low & 0xFF) * lanes.channel0, product1 = (low >> 8) * lanes.channel1,
                  product2 = (high & 0xFF) * lanes.channel2;
        const U16 scaled = alpha * o;
        const U16 w = Scaled ? PL_COLOUR_DIV255(scaled) : alpha;
        U16 dv;
        std::memcpy(&dv, d + i * 2, sizeof dv);
        U16 out = dv & static_cast<uint16_t>(F::kSpare);
        for (int k = 0; k < 3; ++k) {
            const U16 product = k == 0 ? product0 : k == 1 ? product1 : product2;
            const U16 sc = PL_COLOUR_DIV255(product) >> static_cast<uint16_t>(F::kLoss[k]);
            const U16 dc = (dv >> static_cast<uint16_t>(F::kShift[k])) & static_cast<uint16_t>(F::kMax[k]);
            U16 v;
            if constexpr (Add) {
                const U16 added = sc * w;
                v = dc + PL_COLOUR_DIV255(added);
                const U16 over = reinterpret_cast<U16>(v > static_cast<uint16_t>(F::kMax[k]));
                v = (v & ~over) | (over & static_cast<uint16_t>(F::kMax[k]));
            } else {
                const U16 mixed = sc * w + dc * (255 - w);
                v = PL_COLOUR_DIV255(mixed);
            }
            out |= v << static_cast<uint16_t>(F::kShift[k]);
        }
        std::memcpy(d + i * 2, &out, sizeof out);
    }
    return i;
}

#  undef PL_COLOUR_DIV255
#endif

// Keyed rows: every source pixel but the key is modulated, then combined
// with the destination pixel by `op`. The key is compared before
// modulation. Mirrored left-right, destination column i takes source column
// width - 1 - i.
template <class Pixel, class F, bool FlipX, class Op>
void KeyedRows(const Rows& r, uint32_t key, uint32_t colour, const Op op)
{
    using Value = typename Pixel::Value;
    // Locals, not the struct's fields: the stores through unsigned char
    // could alias them and keep the loop scalar.
    const int64_t width = r.width;
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        for (int64_t i = 0; i < width; ++i) {
            const Value sv = Pixel::Load(s + (FlipX ? width - 1 - i : i) * Pixel::kBytes);
            const Value dv = Pixel::Load(d + i * Pixel::kBytes);
            const Value mv = static_cast<Value>(PLSprites::Modulate<F>(sv, colour));
            Pixel::Store(d + i * Pixel::kBytes, Pixel::IsKey(sv, key) ? dv : op(dv, mv));
        }
    }
}

// One 32-bit alpha pixel modulated, packed into the destination's format F
// and blended (or added) by its alpha, times the opacity when Scaled.
template <class F, bool Additive, bool Scaled>
inline uint32_t AlphaPixel(uint32_t d, uint32_t s, uint32_t opacity, uint32_t colour)
{
    const uint32_t w = Scaled ? PLSprites::Div255((s >> 24) * opacity) : s >> 24;
    const uint32_t sp = PLSprites::Pack<F>(PLSprites::Modulate<PLSprites::Format888>(s, colour));
    return Additive ? PLSprites::Add<F>(d, sp, w) : PLSprites::Mix<F>(d, sp, w);
}

// Alpha rows, kGroup pixels a step: a group whose alphas are all 0 is
// passed over (the clear space around glyphs and sprites), the others run
// one branch-free loop over the group that the compiler vectorises.
template <class Dst, class F, bool Additive, bool Scaled, bool FlipX, bool Wide>
void AlphaRows(const Rows& r, uint32_t opacity, uint32_t colour)
{
    constexpr int64_t kGroup = 16;
    const int64_t width = r.width;
#if PL_SPRITE_COLOUR_VECTORS
    const ColourLanes<U16x8> lanes(colour);
    const ColourLanes<U16x16> wideLanes(colour);
#endif
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        const auto source = [&](int64_t i) { return Pixel32::Load(s + (FlipX ? width - 1 - i : i) * 4); };
        int64_t i = 0;
#if PL_SPRITE_COLOUR_VECTORS
        if constexpr (Dst::kBytes == 4) {
            // Mirrored, destination pixel i + j takes source pixel (width - i) - 1 - j.
            if constexpr (Wide)
                i = ColourAlphaRowTo32<U16x16, U32x8, Additive, Scaled, FlipX>(d, s, width, opacity, wideLanes);
            // The rest, or the whole row on the baseline, 16 bytes a step.
            i += ColourAlphaRowTo32<U16x8, U32x4, Additive, Scaled, FlipX>(d + i * 4, FlipX ? s : s + i * 4,
                                                                          width - i, opacity, lanes);
        } else if constexpr (Dst::kBytes == 2) {
            if constexpr (Wide)
                i = ColourAlphaRowTo16<F, U16x16, U32x8, Additive, Scaled, FlipX>(d, s, width, opacity, wideLanes);
            i += ColourAlphaRowTo16<F, U16x8, U32x4, Additive, Scaled, FlipX>(d + i * 2, FlipX ? s : s + i * 4,
                                                                             width - i, opacity, lanes);
        }
#endif
        for (; i + kGroup <= width; i += kGroup) {
            uint32_t sv[kGroup];
            uint32_t any = 0;
            for (int64_t k = 0; k < kGroup; ++k) {
                sv[k] = source(i + k);
                any |= sv[k];
            }
            if ((any >> 24) == 0)
                continue;
            for (int64_t k = 0; k < kGroup; ++k) {
                unsigned char* at = d + (i + k) * Dst::kBytes;
                Dst::Store(at, static_cast<typename Dst::Value>(
                                   AlphaPixel<F, Additive, Scaled>(Dst::Load(at), sv[k], opacity, colour)));
            }
        }
        for (; i < width; ++i) {
            unsigned char* at = d + i * Dst::kBytes;
            Dst::Store(at, static_cast<typename Dst::Value>(
                               AlphaPixel<F, Additive, Scaled>(Dst::Load(at), source(i), opacity, colour)));
        }
    }
}

template <class Dst, class F>
void AlphaRowsBy(const Rows& r, bool flipX, const Combine& c, uint32_t colour)
{
    const bool add = c.blend == PLSprites::Blend::kAdd;
    const bool scaled = c.weight != 255;
    const uint32_t o = c.weight;
    // Mirroring, additive and opacity are picked once per call.
    const auto pick = [&](auto flip) {
        constexpr bool kFlip = decltype(flip)::value;
        if (add && scaled)
            RunPicked([&](auto wide) { AlphaRows<Dst, F, true, true, kFlip, decltype(wide)::value>(r, o, colour); });
        else if (add)
            RunPicked([&](auto wide) { AlphaRows<Dst, F, true, false, kFlip, decltype(wide)::value>(r, o, colour); });
        else if (scaled)
            RunPicked([&](auto wide) { AlphaRows<Dst, F, false, true, kFlip, decltype(wide)::value>(r, o, colour); });
        else
            RunPicked([&](auto wide) { AlphaRows<Dst, F, false, false, kFlip, decltype(wide)::value>(r, o, colour); });
    };
    if (flipX)
        pick(std::true_type());
    else
        pick(std::false_type());
}

template <class Pixel, class F, class Op>
void KeyedRowsOn(const Rows& r, uint32_t key, bool flipX, uint32_t colour, const Op op)
{
    if (flipX)
        RunPicked([&](auto) { KeyedRows<Pixel, F, true>(r, key, colour, op); });
    else
        RunPicked([&](auto) { KeyedRows<Pixel, F, false>(r, key, colour, op); });
}

template <class Pixel, class F>
void KeyedRowsBy(const Rows& r, uint32_t key, bool flipX, const Combine& c, uint32_t colour)
{
    switch (c.blend) {
    case PLSprites::Blend::kNone:
        KeyedRowsOn<Pixel, F>(r, key, flipX, colour, CopyOp());
        break;
    case PLSprites::Blend::kMix:
        KeyedRowsOn<Pixel, F>(r, key, flipX, colour, PLSprites::MixOp<F>{c.weight});
        break;
    case PLSprites::Blend::kAdd:
        KeyedRowsOn<Pixel, F>(r, key, flipX, colour, PLSprites::AddOp<F>{c.weight});
        break;
    }
}

// The colour key in the image's pixel form, compared as Shrink compares: at
// 15 and 16 bits packed as colours are packed, at 24 and 32 bits the colour
// value itself (a key above 0xFFFFFF matches nothing).
template <class F>
uint32_t PixelKey(const PLImageHeader& h)
{
    return h.depth <= 16 ? PLSprites::Pack<F>(h.colorKey) : h.colorKey;
}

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
        RunLengthRows<F>(source, destination, a, colour, CopyOp());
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
    if (colour == kWhite)
        return false;
    const PLImageHeader& h = *source.GetHeader();
    const int dstDepth = destination.GetHeader()->depth;
    if (HoldsStream(source)) {
        if (h.depth == 15)
            RunLengthBy<Format555>(source, destination, area, combine, colour);
        else
            RunLengthBy<Format565>(source, destination, area, combine, colour);
        return true;
    }
    const Rows rows{destination.GetPixelAddress(static_cast<int>(area.x), static_cast<int>(area.y)),
                    source.GetPixelAddress(static_cast<int>(area.srcX),
                                           static_cast<int>(area.srcY + (area.flipY ? area.height - 1 : 0))),
                    static_cast<intptr_t>(destination.GetPitch()),
                    area.flipY ? -static_cast<intptr_t>(source.GetPitch()) : static_cast<intptr_t>(source.GetPitch()),
                    area.width,
                    area.height};
    if (alpha) {
        switch (dstDepth) {
        case 15:
            AlphaRowsBy<Pixel16, Format555>(rows, area.flipX, combine, colour);
            break;
        case 16:
            AlphaRowsBy<Pixel16, Format565>(rows, area.flipX, combine, colour);
            break;
        case 24:
            AlphaRowsBy<Pixel24, Format888>(rows, area.flipX, combine, colour);
            break;
        default:
            AlphaRowsBy<Pixel32, Format888>(rows, area.flipX, combine, colour);
            break;
        }
        return true;
    }
    switch (h.depth) {
    case 15:
        KeyedRowsBy<Pixel16, Format555>(rows, PixelKey<Format555>(h), area.flipX, combine, colour);
        break;
    case 16:
        KeyedRowsBy<Pixel16, Format565>(rows, PixelKey<Format565>(h), area.flipX, combine, colour);
        break;
    case 24:
        KeyedRowsBy<Pixel24, Format888>(rows, PixelKey<Format888>(h), area.flipX, combine, colour);
        break;
    default:
        KeyedRowsBy<Pixel32, Format888>(rows, PixelKey<Format888>(h), area.flipX, combine, colour);
        break;
    }
    return true;
}

}  // namespace PLSprites
