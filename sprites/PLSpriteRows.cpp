// The drawing loops of the sprite module: keyed, alpha and blended rows of
// uncompressed images, and the spans and masks of prepared run-length
// images. This one source is built for the target's baseline (BaseLoops)
// and, where PLSpriteRowsAvx2.cpp includes it, for AVX2 (Avx2Loops); see
// internal/PLSpriteRows.h. Everything it defines lives in the
// PL_SPRITES_ISA inline namespace or in the loops' class, so the two builds
// share no symbol, and it calls no library function but memcpy.
//
// Each loop is picked once per call, by pixel size, operation and flags
// (PLSpriteDispatch.h turns them into template arguments), so that the
// loops test nothing but the key. The keyed loop reads every destination
// pixel and writes it back, kept or not: a plain select with no branch,
// which compilers turn into vector compares and blends.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "image/PLImage.h"
#include "image/internal/PLShortCopy.h"
#include "sprites/internal/PLSpriteBlend.h"
#include "sprites/internal/PLSpriteDispatch.h"
#include "sprites/internal/PLSpriteRows.h"
#include "sprites/internal/PLSpriteVector.h"

#define PL_SPRITES_PASTE(a, b) a##b
#define PL_SPRITES_LOOPS_OF(isa) PL_SPRITES_PASTE(isa, Loops)
#define PL_SPRITES_LOOPS PL_SPRITES_LOOPS_OF(PL_SPRITES_ISA)

namespace PLSprites {
inline namespace PL_SPRITES_ISA {
namespace {

// The vector width of this build's rows (PLSpriteVector.h).
constexpr int kWidth = PL_SPRITES_VECTOR_BYTES;

// Keyed rows: every source pixel but the key is combined with the
// destination pixel by `op`.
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

// Keyed rows of one pixel size, combined as `c` says; F is the channel
// format of blends and of the colour (none at 8 bits). Tinted (colour not
// white), each kept pixel is first multiplied by the colour; the key is
// compared before. The untinted 16-bit blends and mirrored copies take the
// explicit vector rows; the rest is left to the vectoriser.
template <class Pixel, class F>
void KeyedRowsBy(const Rows& r, uint32_t key, bool flipX, const Combine& c, uint32_t colour)
{
    if constexpr (Pixel::kBytes > 1) {
        if (colour != kWhite) {
            WithOperation<F>(c, [&](auto op) {
                const TintedOp<F, decltype(op)> tinted{op, colour};
                Expand([&](auto flip) { KeyedRows<Pixel, decltype(flip)::value>(r, key, tinted); }, flipX);
            });
            return;
        }
    }
    if constexpr (std::is_same<Pixel, Pixel16>::value) {
        const uint16_t key16 = static_cast<uint16_t>(key);
        if (c.blend != Blend::kNone) {
            Expand(
                [&](auto add, auto flip) {
                    for (int64_t row = 0; row < r.height; ++row)
                        KeyedBlendRow16<kWidth, F, decltype(add)::value, decltype(flip)::value>(
                            r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width, key16, c.weight);
                },
                c.blend == Blend::kAdd, flipX);
            return;
        }
        if (c.rasterOp == PL_RASTER_COPY && flipX) {
            for (int64_t row = 0; row < r.height; ++row)
                KeyedCopyRowReversed16<kWidth>(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.width,
                                               key16);
            return;
        }
    }
    WithOperation<F>(c, [&](auto op) {
        Expand([&](auto flip) { KeyedRows<Pixel, decltype(flip)::value>(r, key, op); }, flipX);
    });
}

// Alpha rows: 32-bit source pixels blended (or added) onto a destination
// of another format by their fourth byte, times the opacity when Scaled;
// Tinted, multiplied by the colour first.
template <class Dst, class F, bool Add, bool Scaled, bool FlipX, bool Tinted>
void AlphaRows(const Rows& r, uint32_t opacity, uint32_t colour)
{
    if constexpr (Dst::kBytes == 4)
        return AlphaRowsTo32<kWidth, Add, Scaled, FlipX, Tinted>(r, opacity, colour);
    for (int64_t row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        if constexpr (Dst::kBytes == 2) {
            AlphaRowTo16<kWidth, F, Add, Scaled, FlipX, Tinted>(d, s, r.width, opacity, colour);
        } else {
            const int64_t width = r.width;
            for (int64_t i = 0; i < width; ++i) {
                const uint32_t sv =
                    TintPixel<Tinted>(Pixel32::Load(s + (FlipX ? width - 1 - i : i) * 4), colour);
                Dst::Store(d + i * Dst::kBytes,
                           AlphaPixel<F, Add, Scaled>(Dst::Load(d + i * Dst::kBytes), sv, opacity));
            }
        }
    }
}

template <class Dst, class F>
void AlphaRowsBy(const Rows& r, bool flipX, const Combine& c, uint32_t colour)
{
    Expand(
        [&](auto add, auto scaled, auto flip, auto tinted) {
            AlphaRows<Dst, F, decltype(add)::value, decltype(scaled)::value, decltype(flip)::value,
                      decltype(tinted)::value>(r, c.weight, colour);
        },
        c.blend == Blend::kAdd, c.weight != 255, flipX, colour != kWhite);
}

// Combines count source pixels with the destination's by an operation; a
// copy moves them as one run. Reversed (mirrored left-right), source pixel
// i lands on destination pixel count - 1 - i.
template <bool Reversed, class Op>
inline void DrawPixels(unsigned char* d, const unsigned char* s, int64_t count, const Op& op)
{
    if constexpr (std::is_same<Op, Replace>::value) {
        if (Reversed)
            CopyReversed16<kWidth>(d, s, count);
        else
            PLShortCopy::Copy(d, s, static_cast<size_t>(count) * 2);
    } else if constexpr (IsBlendOp<Op>::value) {
        BlendRun16<kWidth, typename Op::Format, Op::kAdd, Reversed>(d, s, count, op.weight);
    } else {
        for (int64_t i = 0; i < count; ++i) {
            unsigned char* const at = d + (Reversed ? count - 1 - i : i) * 2;
            Pixel16::Store(at, op(Pixel16::Load(at), Pixel16::Load(s + i * 2)));
        }
    }
}

// Draws the visible part of each span of the area's rows. Unclipped, each
// span is drawn whole. Everything the loop reads is in locals: the pixel
// stores go through unsigned char, which could alias the job.
template <bool Clipped, bool FlipX, class Op>
void DrawSpanRows(const SpanJob& job, const Op& op)
{
    const int64_t c0 = job.srcX, c1 = job.srcX + job.width;
    const Span* const spans = job.spans;
    const uint32_t* const rowSpans = job.rowSpans + job.srcY;
    const unsigned char* const source = job.source;
    unsigned char* const first = job.first;
    const intptr_t step = job.step;
    const int64_t rows = job.height;
    for (int64_t row = 0; row < rows; ++row) {
        unsigned char* const d = first + row * step;
        const uint32_t last = rowSpans[row + 1];
        for (uint32_t i = rowSpans[row]; i < last; ++i) {
            const Span span = spans[i];
            const int64_t lo = Clipped && span.start < c0 ? c0 : span.start;
            const int64_t hi = Clipped && span.end > c1 ? c1 : span.end;
            if (!Clipped || lo < hi)
                DrawPixels<FlipX>(d + (FlipX ? c1 - hi : lo - c0) * 2,
                                  source + span.from + (lo - span.start) * 2, hi - lo, op);
        }
    }
}

// Draws the area through the mask: each destination pixel keeps its value
// where the mask is set and takes the combined one elsewhere.
template <bool FlipX, class Op>
void DrawMaskedRows(const SpanJob& job, const Op& op)
{
    const int64_t width = job.width;
    for (int64_t row = 0; row < job.height; ++row) {
        const size_t first = static_cast<size_t>((job.srcY + row) * job.imageWidth + job.srcX);
        const uint16_t* s = job.pixels + first;
        const uint16_t* m = job.mask + first;
        unsigned char* d = job.first + row * job.step;
        for (int64_t i = 0; i < width; ++i) {
            const int64_t k = FlipX ? width - 1 - i : i;
            const uint16_t dv = Pixel16::Load(d + i * 2);
            Pixel16::Store(d + i * 2, static_cast<uint16_t>((dv & m[k]) | (op(dv, s[k]) & ~m[k])));
        }
    }
}

template <class F>
void DrawSpanJob(const SpanJob& job)
{
    const bool clipped = job.srcX != 0 || job.width != job.imageWidth;
    WithOperation<F>(job.combine, [&](auto op) {
        if (!job.masked)
            Expand([&](auto clip,
                       auto flip) { DrawSpanRows<decltype(clip)::value, decltype(flip)::value>(job, op); },
                   clipped, job.flipX);
        else
            Expand([&](auto flip) { DrawMaskedRows<decltype(flip)::value>(job, op); }, job.flipX);
    });
}

}  // namespace
}  // namespace PL_SPRITES_ISA

void PL_SPRITES_LOOPS::Draw(const RowJob& job)
{
    const Rows& r = job.rows;
    if (job.alpha) {
        switch (job.dstDepth) {
        case 15:
            return AlphaRowsBy<Pixel16, Format555>(r, job.flipX, job.combine, job.colour);
        case 16:
            return AlphaRowsBy<Pixel16, Format565>(r, job.flipX, job.combine, job.colour);
        case 24:
            return AlphaRowsBy<Pixel24, Format888>(r, job.flipX, job.combine, job.colour);
        case 32:
            return AlphaRowsBy<Pixel32, Format888>(r, job.flipX, job.combine, job.colour);
        default:
            return;
        }
    }
    switch (job.srcDepth) {
    case 8:
        return KeyedRowsBy<Pixel8, Format888>(r, job.key, job.flipX, job.combine, job.colour);
    case 15:
        return KeyedRowsBy<Pixel16, Format555>(r, job.key, job.flipX, job.combine, job.colour);
    case 16:
        return KeyedRowsBy<Pixel16, Format565>(r, job.key, job.flipX, job.combine, job.colour);
    case 24:
        return KeyedRowsBy<Pixel24, Format888>(r, job.key, job.flipX, job.combine, job.colour);
    case 32:
        return KeyedRowsBy<Pixel32, Format888>(r, job.key, job.flipX, job.combine, job.colour);
    default:
        return;
    }
}

void PL_SPRITES_LOOPS::Draw(const SpanJob& job)
{
    if (job.depth == 15)
        DrawSpanJob<Format555>(job);
    else
        DrawSpanJob<Format565>(job);
}

}  // namespace PLSprites
