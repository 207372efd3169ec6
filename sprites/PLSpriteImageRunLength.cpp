// The run-length decoder of PLSpriteImage: Blit of both run-length forms and
// DecodeRunLength run the same walk over the stream.
//
// Stream, per row from the top: control byte 0x81..0xFF skips (h & 0x7F)
// transparent pixels, 0x01..0x7F is followed by h literal pixels (16-bit
// little-endian values, or one colour-table index byte each), 0x00 ends the
// row. The colour-table form appends its table after the last row.
//
// The walk checks each packet once, against the stream's length, the row's
// width and the table's size, and hands the visible part of each literal
// packet to a sink: one memcpy per opaque run for a copy, a pointer skip per
// transparent run. Rows above the clip are walked without drawing; the walk
// stops after the last visible row.
//
// A stream of many short runs (speckled transparency) costs more to walk than
// to draw, and a colour-table stream costs a table look-up per pixel. For
// those, a blit that walked the whole stream cleanly keeps a prepared form in
// the image: the decoded pixels and a mask of the transparent ones, drawn
// with a select that compilers vectorise. It holds a copy of the stream and
// is used only while the image's stream is byte for byte the same (and its
// flags, depth and size), so a stream rewritten or reloaded is walked anew.
#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "image/internal/PLRunLength.h"
#include "sprites/PLSpriteImage.h"
#include "sprites/internal/PLSpriteArea.h"

namespace {

using PLSprites::Area;

const size_t kMaxColors = 255;

struct Stream {
    const unsigned char* data;
    size_t rowsEnd;                 // the rows end here (the table follows in its form)
    bool table;
    uint16_t colours[kMaxColors];  // the table, read once
    size_t colourCount;
};

void OpenStream(Stream& s, const PLImage& image)
{
    const PLImageHeader& h = *image.GetHeader();
    s.data = image.GetPixelBuffer();
    s.table = (h.flags & PL_IMAGE_RLE_TABLE) != 0;
    s.rowsEnd = h.size;
    s.colourCount = 0;
    if (!s.table)
        return;
    // A table whose rows do not end inside the stream has no colours: its
    // first literal packet is then damage.
    const int64_t rows = PLWalkRunLengthRows(s.data, h.size, h.height, true, [](const unsigned char*, unsigned int) {});
    if (rows < 0)
        return;
    s.rowsEnd = static_cast<size_t>(rows);
    s.colourCount = std::min(kMaxColors, (h.size - s.rowsEnd) / 2);
    for (size_t i = 0; i < s.colourCount; ++i)
        s.colours[i] = static_cast<uint16_t>(s.data[s.rowsEnd + i * 2] | s.data[s.rowsEnd + i * 2 + 1] << 8);
}

bool IndicesFit(const unsigned char* indices, unsigned int count, size_t colours)
{
    unsigned int highest = 0;
    for (unsigned int i = 0; i < count; ++i)
        highest = std::max<unsigned int>(highest, indices[i]);
    return highest < colours;
}

// Walks rows 0 to firstRow + rowCount - 1 of an image `width` pixels wide and
// calls sink(row - firstRow, column, data, count) for the part of each
// literal packet of rows firstRow onwards that lies in columns [c0, c1);
// `data` points at the first of those pixels (or indices). False when the
// stream is damaged: the packet at fault was not passed on, nor anything
// after it.
struct WalkStats {
    int64_t literalPackets = 0;
    int64_t literalPixels = 0;
};

// Walks one row from `pos`, handing the visible part of each literal packet
// to sink(column, data, count) when Draw; false when the row is damaged.
// With Clipped false, [c0, c1) holds the whole row and no packet is cut.
template <bool Table, bool Clipped, bool Draw, class Sink>
inline bool WalkRow(const Stream& s, size_t& pos, int64_t width, int64_t c0, int64_t c1, const Sink& sink,
                    int64_t& packets, int64_t& pixels)
{
    const unsigned char* const data = s.data;
    const size_t end = s.rowsEnd;
    const size_t bytesPerPixel = Table ? 1 : 2;
    int64_t x = 0;
    for (;;) {
        if (pos >= end)
            return false;
        const unsigned int h = data[pos++];
        if (h == 0)
            return true;
        if ((h & 0x80) != 0) {
            x += h & 0x7F;
            if (x > width)
                return false;
            continue;
        }
        if (h * bytesPerPixel > end - pos || x + h > width)
            return false;
        if (Table && !IndicesFit(data + pos, h, s.colourCount))
            return false;
        ++packets;
        pixels += h;
        if constexpr (Draw) {
            const int64_t lo = Clipped ? std::max(x, c0) : x;
            const int64_t hi = Clipped ? std::min<int64_t>(x + h, c1) : x + h;
            if (!Clipped || lo < hi)
                sink(lo, data + pos + static_cast<size_t>(lo - x) * bytesPerPixel, static_cast<int>(hi - lo));
        }
        pos += h * bytesPerPixel;
        x += h;
    }
}

template <bool Table, bool Clipped, class Sink>
bool WalkRows(const Stream& s, int64_t width, int64_t firstRow, int64_t rowCount, int64_t c0, int64_t c1,
              const Sink& sink, WalkStats& stats)
{
    int64_t packets = 0, pixels = 0;
    size_t pos = 0;
    bool clean = true;
    for (int64_t row = 0; clean && row < firstRow; ++row)
        clean = WalkRow<Table, Clipped, false>(s, pos, width, c0, c1, sink, packets, pixels);
    for (int64_t row = 0; clean && row < rowCount; ++row) {
        const auto rowSink = [&sink, row](int64_t column, const unsigned char* data, int count) {
            sink(row, column, data, count);
        };
        clean = WalkRow<Table, Clipped, true>(s, pos, width, c0, c1, rowSink, packets, pixels);
    }
    stats.literalPackets = packets;
    stats.literalPixels = pixels;
    return clean;
}

template <bool Table, class Sink>
bool Walk(const Stream& s, int64_t width, int64_t firstRow, int64_t rowCount, int64_t c0, int64_t c1,
          const Sink& sink, WalkStats& stats)
{
    if (c0 <= 0 && c1 >= width)
        return WalkRows<Table, false>(s, width, firstRow, rowCount, 0, width, sink, stats);
    return WalkRows<Table, true>(s, width, firstRow, rowCount, c0, c1, sink, stats);
}

// The raster operations on 16-bit pixels.
struct Replace {
    static uint16_t Apply(uint16_t, uint16_t s) { return s; }
};
struct And {
    static uint16_t Apply(uint16_t d, uint16_t s) { return static_cast<uint16_t>(d & s); }
};
struct Or {
    static uint16_t Apply(uint16_t d, uint16_t s) { return static_cast<uint16_t>(d | s); }
};
struct Xor {
    static uint16_t Apply(uint16_t d, uint16_t s) { return static_cast<uint16_t>(d ^ s); }
};

// Writes the visible part of a literal packet onto destination pixels by a
// raster operation; plain pixels arrive as little-endian bytes, colour-table
// pixels as indices. Members are values, so that the pixel stores cannot be
// taken to change them.
template <class Op, bool Table>
struct DrawSink {
    unsigned char* origin;  // destination of the area's first pixel
    intptr_t pitch;
    int64_t c0;  // the area's first source column
    const uint16_t* colours;

    void operator()(int64_t row, int64_t column, const unsigned char* data, int count) const
    {
        unsigned char* d = origin + row * pitch + (column - c0) * 2;
        if (!Table && std::is_same<Op, Replace>::value) {
            std::memcpy(d, data, static_cast<size_t>(count) * 2);
            return;
        }
        for (int i = 0; i < count; ++i, d += 2) {
            uint16_t dv, sv;
            std::memcpy(&dv, d, 2);
            if (Table)
                sv = colours[data[i]];
            else
                std::memcpy(&sv, data + i * 2, 2);
            dv = Op::Apply(dv, sv);
            std::memcpy(d, &dv, 2);
        }
    }
};

// Gives the decoded pixels and marks them opaque.
struct DecodeSink {
    uint16_t* pixels;
    unsigned char* opaque;
    int64_t width;
    const uint16_t* colours;
    bool table;

    void operator()(int64_t row, int64_t column, const unsigned char* data, int count) const
    {
        const size_t at = static_cast<size_t>(row * width + column);
        for (int i = 0; i < count; ++i) {
            pixels[at + i] = table ? colours[data[i]] : static_cast<uint16_t>(data[i * 2] | data[i * 2 + 1] << 8);
            if (opaque != nullptr)
                opaque[at + i] = 1;
        }
    }
};

bool WalkAll(const Stream& s, int64_t width, int64_t height, uint16_t* pixels, unsigned char* opaque)
{
    DecodeSink sink{pixels, opaque, width, s.colours, s.table};
    WalkStats stats;
    return s.table ? Walk<true>(s, width, 0, height, 0, width, sink, stats)
                   : Walk<false>(s, width, 0, height, 0, width, sink, stats);
}

// Copies n bytes (n even, 2 or more) of an opaque run without a call: the
// runs of a sprite are short, and a memcpy call costs as much as the copy.
// Each size class moves a fixed block from the front and one from the back,
// which overlap in the middle.
// Copies n bytes, Block <= n <= 2 x Block, as two blocks of Block bytes.
template <size_t Block>
inline void CopyEnds(unsigned char* d, const unsigned char* s, size_t n)
{
    unsigned char block[Block];
    std::memcpy(block, s + n - Block, Block);
    std::memcpy(d, s, Block);
    std::memcpy(d + n - Block, block, Block);
}

inline void CopyRun(unsigned char* d, const unsigned char* s, size_t n)
{
    if (n > 128)
        std::memcpy(d, s, n);
    else if (n > 64)
        CopyEnds<64>(d, s, n);
    else if (n > 32)
        CopyEnds<32>(d, s, n);
    else if (n > 16)
        CopyEnds<16>(d, s, n);
    else if (n > 8)
        CopyEnds<8>(d, s, n);
    else if (n > 4)
        CopyEnds<4>(d, s, n);
    else
        CopyEnds<2>(d, s, n);
}

// The common case of a plain stream drawn whole from its first row and
// column: the same walk and checks as WalkRow, written over pointers so
// that the loop keeps everything in registers across the copies.
bool CopyWholeRows(const Stream& s, int64_t width, int64_t rows, unsigned char* origin, intptr_t pitch,
                   WalkStats& stats)
{
    const unsigned char* p = s.data;
    const unsigned char* const end = s.data + s.rowsEnd;
    int64_t packets = 0, pixels = 0;
    for (int64_t row = 0; row < rows; ++row) {
        unsigned char* d = origin + row * pitch;
        int64_t left = width;  // pixels the row still has room for
        for (;;) {
            if (p >= end)
                return false;
            const unsigned int h = *p++;
            if ((h & 0x80) != 0) {
                const unsigned int skip = h & 0x7F;
                if (skip > left)
                    return false;
                left -= skip;
                d += skip * 2;
                continue;
            }
            if (h == 0)
                break;
            const size_t bytes = h * 2u;
            if (h > left || bytes > static_cast<size_t>(end - p))
                return false;
            CopyRun(d, p, bytes);
            d += bytes;
            p += bytes;
            left -= h;
            ++packets;
            pixels += h;
        }
    }
    stats.literalPackets = packets;
    stats.literalPixels = pixels;
    return true;
}

}  // namespace

// The prepared form of a run-length image (see the top of this file).
struct PLSpritePrepared {
    std::vector<unsigned char> stream;  // the stream it was made from
    uint32_t flags;
    int width, height, depth;
    std::vector<uint16_t> pixels;  // width x height, decoded
    std::vector<uint16_t> mask;    // 0xFFFF where transparent, 0 where opaque

    bool Matches(const PLImage& image) const
    {
        const PLImageHeader& h = *image.GetHeader();
        return h.flags == flags && h.width == width && h.height == height && h.depth == depth &&
               h.size == stream.size() && std::memcmp(image.GetPixelBuffer(), stream.data(), stream.size()) == 0;
    }
};

namespace {

// Prepares when the stream has a colour table or its opaque runs average
// fewer than this many pixels.
const int64_t kShortRun = 8;

std::shared_ptr<const PLSpritePrepared> Prepare(const PLImage& image, const Stream& s)
{
    const PLImageHeader& h = *image.GetHeader();
    auto prepared = std::make_shared<PLSpritePrepared>();
    prepared->stream.assign(image.GetPixelBuffer(), image.GetPixelBuffer() + h.size);
    prepared->flags = h.flags;
    prepared->width = h.width;
    prepared->height = h.height;
    prepared->depth = h.depth;
    const size_t pixels = static_cast<size_t>(h.width) * h.height;
    prepared->pixels.assign(pixels, 0);
    std::vector<unsigned char> opaque(pixels, 0);
    if (!WalkAll(s, h.width, h.height, prepared->pixels.data(), opaque.data()))
        return nullptr;
    prepared->mask.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
        prepared->mask[i] = opaque[i] != 0 ? 0 : 0xFFFF;
    return prepared;
}

// Draws the area from the prepared form: each destination pixel keeps its
// value where the mask is set and takes the combined one elsewhere.
template <class Op>
void DrawPrepared(const PLSpritePrepared& p, PLImage& destination, const Area& a)
{
    unsigned char* const origin = destination.GetPixelAddress(static_cast<int>(a.x), static_cast<int>(a.y));
    const intptr_t pitch = static_cast<intptr_t>(destination.GetPitch());
    const int64_t width = a.width;
    for (int64_t row = 0; row < a.height; ++row) {
        const size_t first = static_cast<size_t>((a.srcY + row) * p.width + a.srcX);
        const uint16_t* s = p.pixels.data() + first;
        const uint16_t* m = p.mask.data() + first;
        unsigned char* d = origin + row * pitch;
        for (int64_t i = 0; i < width; ++i) {
            uint16_t dv;
            std::memcpy(&dv, d + i * 2, 2);
            dv = static_cast<uint16_t>((dv & m[i]) | (Op::Apply(dv, s[i]) & ~m[i]));
            std::memcpy(d + i * 2, &dv, 2);
        }
    }
}

template <class Op>
void DrawArea(const PLImage& source, std::shared_ptr<const PLSpritePrepared>& prepared,
              PLImage& destination, const Area& a)
{
    if (prepared != nullptr && !prepared->Matches(source))
        prepared.reset();
    if (prepared != nullptr) {
        DrawPrepared<Op>(*prepared, destination, a);
        return;
    }
    Stream s;
    OpenStream(s, source);
    const int64_t width = source.GetWidth();
    unsigned char* const origin = destination.GetPixelAddress(static_cast<int>(a.x), static_cast<int>(a.y));
    const intptr_t pitch = static_cast<intptr_t>(destination.GetPitch());
    WalkStats stats;
    bool clean;
    if (s.table) {
        DrawSink<Op, true> sink{origin, pitch, a.srcX, s.colours};
        clean = Walk<true>(s, width, a.srcY, a.height, a.srcX, a.srcX + a.width, sink, stats);
    } else if (std::is_same<Op, Replace>::value && a.srcY == 0 && a.srcX == 0 && a.width == width) {
        clean = CopyWholeRows(s, width, a.height, origin, pitch, stats);
    } else {
        DrawSink<Op, false> sink{origin, pitch, a.srcX, s.colours};
        clean = Walk<false>(s, width, a.srcY, a.height, a.srcX, a.srcX + a.width, sink, stats);
    }
    if (clean && (s.table || stats.literalPixels < kShortRun * stats.literalPackets))
        prepared = Prepare(source, s);
}

}  // namespace

namespace PLSprites {

void BlitRunLength(const PLImage& source, std::shared_ptr<const PLSpritePrepared>& prepared,
                   PLImage& destination, const Area& area, uint32_t rasterOp)
{
    switch (rasterOp) {
    case 0:
        DrawArea<Replace>(source, prepared, destination, area);
        break;
    case 1:
        DrawArea<And>(source, prepared, destination, area);
        break;
    case 2:
        DrawArea<Or>(source, prepared, destination, area);
        break;
    case 3:
        DrawArea<Xor>(source, prepared, destination, area);
        break;
    default:
        break;
    }
}

}  // namespace PLSprites

int PLSpriteImage::DecodeRunLength(const PLImage& source, uint16_t* pixels, unsigned char* opaque)
{
    if (!PLSprites::HoldsStream(source) || pixels == nullptr)
        return PL_SPRITE_NOT_RUN_LENGTH;
    Stream s;
    OpenStream(s, source);
    return WalkAll(s, source.GetWidth(), source.GetHeight(), pixels, opaque) ? PL_SPRITE_DECODED
                                                                               : PL_SPRITE_DAMAGED;
}
