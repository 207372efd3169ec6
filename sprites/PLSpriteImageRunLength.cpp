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
#include <algorithm>
#include <cstring>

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

// The length of `height` rows of packets in `size` bytes, or -1 when a row
// does not end inside them.
int64_t RowsLength(const unsigned char* data, size_t size, int height, bool table)
{
    size_t pos = 0;
    for (int row = 0; row < height; ++row) {
        for (;;) {
            if (pos >= size)
                return -1;
            const unsigned int h = data[pos++];
            if (h == 0)
                break;
            if ((h & 0x80) == 0)
                pos += table ? h : h * 2u;
        }
    }
    return static_cast<int64_t>(pos);
}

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
    const int64_t rows = RowsLength(s.data, h.size, h.height, true);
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
template <bool Table, class Sink>
bool Walk(const Stream& s, int64_t width, int64_t firstRow, int64_t rowCount, int64_t c0, int64_t c1,
          Sink& sink)
{
    const unsigned char* data = s.data;
    const size_t end = s.rowsEnd;
    const size_t bytesPerPixel = Table ? 1 : 2;
    size_t pos = 0;
    for (int64_t row = 0; row < firstRow + rowCount; ++row) {
        const bool visible = row >= firstRow;
        int64_t x = 0;
        for (;;) {
            if (pos >= end)
                return false;
            const unsigned int h = data[pos++];
            if (h == 0)
                break;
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
            const int64_t lo = std::max(x, c0);
            const int64_t hi = std::min<int64_t>(x + h, c1);
            if (visible && lo < hi)
                sink(row - firstRow, lo, data + pos + static_cast<size_t>(lo - x) * bytesPerPixel,
                     static_cast<int>(hi - lo));
            pos += h * bytesPerPixel;
            x += h;
        }
    }
    return true;
}

// Writes the literal pixels of a row part onto destination pixels by a
// raster operation; plain pixels arrive as little-endian bytes, colour-table
// pixels as indices.
template <class Op>
struct Draw {
    static void Plain(unsigned char* d, const unsigned char* s, int count)
    {
        for (int i = 0; i < count; ++i, d += 2, s += 2) {
            uint16_t dv, sv;
            std::memcpy(&dv, d, 2);
            std::memcpy(&sv, s, 2);
            dv = Op::Apply(dv, sv);
            std::memcpy(d, &dv, 2);
        }
    }
    static void Indexed(unsigned char* d, const unsigned char* indices, const uint16_t* colours, int count)
    {
        for (int i = 0; i < count; ++i, d += 2) {
            uint16_t dv;
            std::memcpy(&dv, d, 2);
            dv = Op::Apply(dv, colours[indices[i]]);
            std::memcpy(d, &dv, 2);
        }
    }
};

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

// A copy is one memcpy per visible run.
template <>
void Draw<Replace>::Plain(unsigned char* d, const unsigned char* s, int count)
{
    std::memcpy(d, s, static_cast<size_t>(count) * 2);
}

template <class Op, bool Table>
void DrawArea(const Stream& s, PLImage& destination, const Area& a, int64_t width)
{
    unsigned char* const origin = destination.GetPixelAddress(static_cast<int>(a.x), static_cast<int>(a.y));
    const intptr_t pitch = static_cast<intptr_t>(destination.GetPitch());
    const int64_t c0 = a.srcX;
    auto sink = [&](int64_t row, int64_t column, const unsigned char* data, int count) {
        unsigned char* d = origin + row * pitch + (column - c0) * 2;
        if (Table)
            Draw<Op>::Indexed(d, data, s.colours, count);
        else
            Draw<Op>::Plain(d, data, count);
    };
    Walk<Table>(s, width, a.srcY, a.height, c0, c0 + a.width, sink);
}

template <class Op>
void DrawAreaOf(const Stream& s, PLImage& destination, const Area& a, int64_t width)
{
    if (s.table)
        DrawArea<Op, true>(s, destination, a, width);
    else
        DrawArea<Op, false>(s, destination, a, width);
}

}  // namespace

namespace PLSprites {

void BlitRunLength(const PLImage& source, PLImage& destination, const Area& area, uint32_t rasterOp)
{
    Stream s;
    OpenStream(s, source);
    const int64_t width = source.GetWidth();
    switch (rasterOp) {
    case 0:
        DrawAreaOf<Replace>(s, destination, area, width);
        break;
    case 1:
        DrawAreaOf<And>(s, destination, area, width);
        break;
    case 2:
        DrawAreaOf<Or>(s, destination, area, width);
        break;
    case 3:
        DrawAreaOf<Xor>(s, destination, area, width);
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
    const int64_t width = source.GetWidth();
    auto sink = [&](int64_t row, int64_t column, const unsigned char* data, int count) {
        const size_t at = static_cast<size_t>(row * width + column);
        for (int i = 0; i < count; ++i) {
            pixels[at + i] = s.table ? s.colours[data[i]]
                                     : static_cast<uint16_t>(data[i * 2] | data[i * 2 + 1] << 8);
            if (opaque != nullptr)
                opaque[at + i] = 1;
        }
    };
    const int64_t height = source.GetHeight();
    const bool whole = s.table ? Walk<true>(s, width, 0, height, 0, width, sink)
                               : Walk<false>(s, width, 0, height, 0, width, sink);
    return whole ? PL_SPRITE_DECODED : PL_SPRITE_DAMAGED;
}
