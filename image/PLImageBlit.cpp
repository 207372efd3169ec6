// Clipping and blitting of PLImage: Clip, Blit and BlitScaled.
//
// Clip does all bounds work once per call; Blit then picks one row routine
// for the raster operation and runs it over the rows without further tests.
// Copies move whole rows with memcpy (one block when both images' rows are
// contiguous, inline words for rows of 16 to 64 bytes); AND, OR and
// XOR combine eight bytes at a time, which gives the same bits as combining
// pixel by pixel at any depth.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "image/PLImage.h"
#include "core/internal/PLBytes.h"
#include "image/internal/PLShortCopy.h"

namespace {

struct Rows {
    unsigned char* dst;
    const unsigned char* src;
    intptr_t dstPitch;
    intptr_t srcPitch;
    size_t rowBytes;
    int height;
};

bool Overlap(const Rows& r)
{
    const size_t srcSpan = static_cast<size_t>(r.height - 1) * static_cast<size_t>(r.srcPitch) + r.rowBytes;
    const size_t dstSpan = static_cast<size_t>(r.height - 1) * static_cast<size_t>(r.dstPitch) + r.rowBytes;
    const std::less<const unsigned char*> before;
    return before(r.src, r.dst + dstSpan) && before(r.dst, r.src + srcSpan);
}

// Rows of 16 to 64 bytes (tiles of 8 to 32 pixels) without a call
// (image/internal/PLShortCopy.h); source and destination do not overlap.
void CopyShortRows(const Rows& r)
{
    for (int row = 0; row < r.height; ++row)
        PLShortCopy::Copy(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.rowBytes);
}

void CopyRows(const Rows& r)
{
    if (Overlap(r)) {
        for (int row = 0; row < r.height; ++row)
            std::memmove(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.rowBytes);
        return;
    }
    if (r.dstPitch == static_cast<intptr_t>(r.rowBytes) && r.srcPitch == r.dstPitch) {
        std::memcpy(r.dst, r.src, r.rowBytes * static_cast<size_t>(r.height));
        return;
    }
    if (r.rowBytes >= 16 && r.rowBytes <= 64) {
        CopyShortRows(r);
        return;
    }
    for (int row = 0; row < r.height; ++row)
        std::memcpy(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, r.rowBytes);
}

template <class Op>
void CombineRows(const Rows& r)
{
    const Op op;
    for (int row = 0; row < r.height; ++row) {
        unsigned char* d = r.dst + row * r.dstPitch;
        const unsigned char* s = r.src + row * r.srcPitch;
        size_t i = 0;
        for (; i + 8 <= r.rowBytes; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, d + i, 8);
            std::memcpy(&b, s + i, 8);
            a = op(a, b);
            std::memcpy(d + i, &a, 8);
        }
        for (; i < r.rowBytes; ++i)
            d[i] = static_cast<unsigned char>(op(d[i], s[i]));
    }
}

// Cuts one axis of a blit to what lies inside both images: `at` and `from`
// are the first destination and source positions, `length` the extent.
// False when nothing is left.
bool FitInside(int& at, int& length, int& from, int dstLimit, int srcLimit)
{
    int64_t dst = at, src = from, n = length;
    if (dst < 0) {
        n += dst;
        src -= dst;
        dst = 0;
    }
    if (src < 0) {
        n += src;
        dst -= src;
        src = 0;
    }
    n = std::min<int64_t>(n, std::min<int64_t>(dstLimit - dst, srcLimit - src));
    if (n <= 0)
        return false;
    at = static_cast<int>(dst);
    from = static_cast<int>(src);
    length = static_cast<int>(n);
    return true;
}


// Nearest-neighbour scaling of one pixel size into the columns [kFirst,
// kEnd) and rows [rFirst, rEnd) of the destination rectangle; `dst` is where
// its column kFirst of row rFirst lies. Steps are 16.16 fixed point: column k
// samples source column (k * stepX) >> 16, which is the sum of k steps, so a
// clipped rectangle samples as the whole one would. The source offset of
// every column is worked out once per call; a destination row that samples
// the same source row as the row above is a copy of it (unless source and
// destination share their pixels, where drawing may change the source).
struct ScaleJob {
    unsigned char* dst;
    intptr_t dstPitch;
    bool copyRepeatedRows;
    const unsigned char* src;  // source column 0 of the first source row
    intptr_t srcPitch;
    size_t srcRowBytes;  // bytes of a source row from src on
    uint64_t stepX;
    uint64_t stepY;
    uint64_t kFirst, kEnd;
    uint64_t rFirst, rEnd;
};

// Samples one row: destination pixel i takes the source pixel at byte
// offsets[i] of `s`. On little-endian machines four pixels are gathered
// into native words and stored together, a quarter of the stores of a pixel
// at a time. 24-bit pixels are then read as 4 bytes, one past the pixel, for
// the first `wide` columns only: those whose fourth byte still lies in the
// source row.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const bool kGatherWords = false;
#else
const bool kGatherWords = true;
#endif

template <class Word>
inline Word LoadWord(const unsigned char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Word>
inline void StoreWord(unsigned char* p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

template <int Bytes>
size_t GatherFour(unsigned char* d, const unsigned char* s, const uint32_t* offsets, size_t wide);

template <>
size_t GatherFour<2>(unsigned char* d, const unsigned char* s, const uint32_t* offsets, size_t wide)
{
    size_t i = 0;
    for (; i + 4 <= wide; i += 4) {
        const uint32_t p0 = LoadWord<uint16_t>(s + offsets[i]), p1 = LoadWord<uint16_t>(s + offsets[i + 1]);
        const uint32_t p2 = LoadWord<uint16_t>(s + offsets[i + 2]), p3 = LoadWord<uint16_t>(s + offsets[i + 3]);
        StoreWord<uint64_t>(d + i * 2, p0 | static_cast<uint64_t>(p1) << 16 | static_cast<uint64_t>(p2) << 32 |
                                           static_cast<uint64_t>(p3) << 48);
    }
    return i;
}

template <>
size_t GatherFour<3>(unsigned char* d, const unsigned char* s, const uint32_t* offsets, size_t wide)
{
    size_t i = 0;
    for (; i + 4 <= wide; i += 4) {
        const uint32_t p0 = LoadWord<uint32_t>(s + offsets[i]), p1 = LoadWord<uint32_t>(s + offsets[i + 1]);
        const uint32_t p2 = LoadWord<uint32_t>(s + offsets[i + 2]), p3 = LoadWord<uint32_t>(s + offsets[i + 3]);
        StoreWord<uint64_t>(d + i * 3, (p0 & 0xFFFFFFu) | static_cast<uint64_t>(p1 & 0xFFFFFFu) << 24 |
                                           static_cast<uint64_t>(p2) << 48);
        StoreWord<uint32_t>(d + i * 3 + 8, (p2 >> 16 & 0xFFu) | p3 << 8);
    }
    return i;
}

template <int Bytes>
void SampleRow(unsigned char* d, const unsigned char* s, const uint32_t* offsets, size_t columns, size_t wide)
{
    size_t i = kGatherWords ? GatherFour<Bytes>(d, s, offsets, wide) : 0;
    for (; i < columns; ++i)
        std::memcpy(d + i * Bytes, s + offsets[i], Bytes);
}

template <int Bytes>
void ScaleRows(const ScaleJob& job)
{
    const size_t columns = static_cast<size_t>(job.kEnd - job.kFirst);
    uint32_t local[1024];
    std::vector<uint32_t> heap;
    uint32_t* offsets = local;
    if (columns > sizeof local / sizeof local[0]) {
        heap.resize(columns);
        offsets = heap.data();
    }
    for (size_t i = 0; i < columns; ++i)
        offsets[i] = static_cast<uint32_t>(((job.kFirst + i) * job.stepX >> 16) * Bytes);
    size_t wide = columns;
    while (Bytes == 3 && wide > 0 && offsets[wide - 1] + 4 > job.srcRowBytes)
        --wide;

    const size_t rowBytes = columns * Bytes;
    const unsigned char* drawn = nullptr;  // the last row drawn and its source
    uint64_t drawnSource = 0;
    for (uint64_t r = job.rFirst; r < job.rEnd; ++r) {
        unsigned char* d = job.dst + static_cast<intptr_t>(r - job.rFirst) * job.dstPitch;
        const uint64_t sourceRow = r * job.stepY >> 16;
        if (drawn != nullptr && sourceRow == drawnSource && job.copyRepeatedRows)
            std::memcpy(d, drawn, rowBytes);
        else
            SampleRow<Bytes>(d, job.src + static_cast<intptr_t>(sourceRow) * job.srcPitch, offsets, columns, wide);
        drawn = d;
        drawnSource = sourceRow;
    }
}

}  // namespace

int PLImage::Clip(int& clipped, int& x, int& y, int& width, int& height, int& srcX, int& srcY,
                  CRect& clip, int originX, int originY)
{
    // 64-bit arithmetic, so that extreme positions cannot overflow.
    int64_t w = width == -1 ? header.width : width;
    int64_t h = height == -1 ? header.height : height;
    int64_t px = static_cast<int64_t>(x) + header.xOffset;
    int64_t py = static_cast<int64_t>(y) + header.yOffset;
    int64_t sx = srcX;
    int64_t sy = srcY;
    int result = 1;
    clipped = 0;

    if (py < clip.top) {
        h -= clip.top - py;
        sy += clip.top - py;
        py = clip.top;
        clipped = 1;
    }
    if (py + h - 1 >= clip.bottom) {
        h = clip.bottom - py;
        clipped = 1;
    }
    if (h > 0) {
        if (px + w > clip.right) {
            w = clip.right - px;
            clipped = 1;
        }
        if (px < clip.left) {
            w -= clip.left - px;
            sx += clip.left - px;
            px = clip.left;
            clipped = 1;
        }
        if (w > 0) {
            if (w < header.width || h < header.height)
                clipped = 1;
            px = px - clip.left + originX;
            py = py - clip.top + originY;
            result = 0;
        }
    }
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    srcX = static_cast<int>(sx);
    srcY = static_cast<int>(sy);
    return result;
}

void PLImage::Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
                   CRect& clip, int originX, int originY, int, int)
{
    int clipped = 0;
    if (Clip(clipped, x, y, width, height, srcX, srcY, clip, originX, originY) != 0)
        return;
    const int depth = GetDepth();
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return;
    if (destination == nullptr || !HoldsRows() || !destination->HoldsRows() ||
        destination->bytesPerPixel != bytesPerPixel)
        return;
    // Pixels outside either buffer do not exist: a clip rectangle larger
    // than the destination, or a source rectangle past the source's edge,
    // draws only what lies inside both images.
    if (!FitInside(x, width, srcX, destination->GetWidth(), GetWidth()) ||
        !FitInside(y, height, srcY, destination->GetHeight(), GetHeight()))
        return;

    const Rows rows{destination->GetPixelAddress(x, y),
                    GetPixelAddress(srcX, srcY),
                    destination->pitch,
                    pitch,
                    static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel),
                    height};
    switch (rasterOp) {
    case PL_RASTER_COPY:
        CopyRows(rows);
        break;
    case PL_RASTER_AND:
        CombineRows<std::bit_and<uint64_t>>(rows);
        break;
    case PL_RASTER_OR:
        CombineRows<std::bit_or<uint64_t>>(rows);
        break;
    case PL_RASTER_XOR:
        CombineRows<std::bit_xor<uint64_t>>(rows);
        break;
    default:
        break;
    }
}

// Whether the columns and rows BlitScaled samples lie in this image's
// buffer: a rectangle that leaves the source would be read from memory that
// is not the image's, so it draws nothing instead. An extent of 0 still
// samples its first column or row.
bool PLImage::SourceRectangleInside(int srcX, int srcY, int srcWidth, int srcHeight) const
{
    const int64_t right = static_cast<int64_t>(srcX) + (srcWidth > 0 ? srcWidth : 1);
    const int64_t bottom = static_cast<int64_t>(srcY) + (srcHeight > 0 ? srcHeight : 1);
    return srcX >= 0 && srcY >= 0 && right <= header.width && bottom <= header.height;
}

int PLImage::BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight, int srcX,
                        int srcY, unsigned long dstWidth, unsigned long dstHeight)
{
    if (srcWidth == -1)
        srcWidth = header.width;
    if (srcHeight == -1)
        srcHeight = header.height;
    if (bytesPerPixel != 2 && bytesPerPixel != 3)
        return 1;
    if (destination == nullptr || !HoldsRows() || !destination->HoldsRows() ||
        destination->bytesPerPixel != bytesPerPixel || dstWidth == 0 || dstHeight == 0 ||
        srcWidth < 0 || srcHeight < 0 || !SourceRectangleInside(srcX, srcY, srcWidth, srcHeight))
        return 1;

    // The numerator is 65535, not 65536: at equal sizes the columns lag by
    // one after the first, as drawings made with this library expect.
    const uint64_t stepX = static_cast<uint64_t>(srcWidth) * 65535 / dstWidth;
    const uint64_t stepY = static_cast<uint64_t>(srcHeight) * 65535 / dstHeight;

    // Pixels outside the destination's buffer do not exist: only the part of
    // the rectangle inside it is drawn, each pixel as without the cut.
    const int64_t width = destination->header.width;
    const int64_t height = destination->header.height;
    const uint64_t kLimit = static_cast<uint64_t>(width - x > 0 ? width - x : 0);
    const uint64_t rLimit = static_cast<uint64_t>(height - y > 0 ? height - y : 0);
    ScaleJob job;
    job.kFirst = x < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(x)) : 0;
    job.rFirst = y < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(y)) : 0;
    job.kEnd = dstWidth < kLimit ? dstWidth : kLimit;
    job.rEnd = dstHeight < rLimit ? dstHeight : rLimit;
    if (job.kFirst >= job.kEnd || job.rFirst >= job.rEnd)
        return 1;
    job.dst = destination->GetPixelAddress(static_cast<int>(x + static_cast<int64_t>(job.kFirst)),
                                           static_cast<int>(y + static_cast<int64_t>(job.rFirst)));
    job.dstPitch = destination->pitch;
    job.copyRepeatedRows = destination->pixels != pixels;
    job.src = GetPixelAddress(srcX, srcY);
    job.srcPitch = pitch;
    job.srcRowBytes = static_cast<size_t>(header.width - srcX) * static_cast<size_t>(bytesPerPixel);
    job.stepX = stepX;
    job.stepY = stepY;
    if (bytesPerPixel == 2)
        ScaleRows<2>(job);
    else
        ScaleRows<3>(job);
    return 1;
}
