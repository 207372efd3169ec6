// The drawing loops of the sprite module, and where the processor's
// instruction set picks which build of them runs.
//
// The loops (sprites/PLSpriteRows.cpp) are one source compiled twice where
// the target is x86 (not Windows, whose stack is only 16-byte aligned: GCC
// spills 32-byte registers with aligned moves): for the baseline of the
// target, so that the module loads on every machine, as BaseLoops; and, in a
// file of its own built with -mavx2, as Avx2Loops, with vectors twice as
// wide. Elsewhere there is only BaseLoops. Draw below is the one place that
// chooses between them.
//
// PALLAS_SPRITES_GENERIC=1 in the environment keeps the baseline loops, so
// that the tests can run both builds on one machine.
#pragma once

#include <cstdint>

#include "sprites/internal/PLSpriteArea.h"

namespace PLSprites {

// Rows of an uncompressed blit, cut to both images. Mirrored left-right,
// destination column i takes source column width - 1 - i.
struct Rows {
    unsigned char* dst;
    const unsigned char* src;  // the first source row drawn (the block's last when mirrored top-bottom)
    intptr_t dstPitch;
    intptr_t srcPitch;  // negative when mirrored top-bottom
    int64_t width;
    int64_t height;
};

// An uncompressed blit: keyed pixels of srcDepth onto the same depth, or
// (alpha) 32-bit pixels blended by their fourth byte onto dstDepth. Each
// drawn source pixel is multiplied by `colour` (Modulate) before it is
// combined; white (0xFFFFFF) leaves it as it is. A colour other than white
// comes only with raster operation 0 and 15 bits or more.
struct RowJob {
    Rows rows;
    int srcDepth, dstDepth;
    bool alpha, flipX;
    uint32_t key;  // in the source's pixel form
    Combine combine;
    uint32_t colour = 0xFFFFFF;
};

// The pixels of a literal packet of a run-length stream: columns
// [start, end) of a row, whose little-endian values begin at byte `from` of
// the span source (see PLSpriteImageRunLength.cpp).
struct Span {
    int32_t start, end;
    uint32_t from;
};

// The area of a run-length image drawn from its prepared form onto 16-bit
// rows: destination row r (0 = the area's first source row) starts at
// `first` + r x `step`; source column c lands at column c - srcX, or
// srcX + width - 1 - c when mirrored left-right. Either spans (row y's are
// [rowSpans[y], rowSpans[y + 1]), their pixels in `source`) or, when
// `masked`, the decoded pixels and a mask, 0xFFFF where transparent, both
// imageWidth pixels a row. A sprite with no opaque pixel has no spans, and
// then `spans` may be null: the kind is said by `masked` alone.
struct SpanJob {
    unsigned char* first;
    intptr_t step;
    int64_t srcX, srcY, width, height;
    bool flipX;
    int depth;  // 15 or 16: the channels of a blend
    Combine combine;
    int64_t imageWidth;
    bool masked;
    const Span* spans;
    const uint32_t* rowSpans;
    const unsigned char* source;
    const uint16_t* pixels;
    const uint16_t* mask;
};

struct BaseLoops {
    static void Draw(const RowJob& job);
    static void Draw(const SpanJob& job);
};
#if PL_SPRITES_HAVE_AVX2
struct Avx2Loops {
    static void Draw(const RowJob& job);
    static void Draw(const SpanJob& job);
};
#endif

// True when the AVX2 loops may run: the processor has AVX2 and the
// environment does not ask for the baseline loops. Worked out once.
bool UseAvx2();

// Runs a job on the loops this processor runs best.
template <class Job>
inline void Draw(const Job& job)
{
#if PL_SPRITES_HAVE_AVX2
    if (UseAvx2())
        return Avx2Loops::Draw(job);
#endif
    BaseLoops::Draw(job);
}

}  // namespace PLSprites
