// The run-length decoder of PLSpriteImage: Blit of both run-length forms and
// DecodeRunLength run the same walk over the stream, the library's
// (image/internal/PLRunLength.h, which describes the stream).
//
// The walk checks each packet once, against the stream's length, the row's
// width and the table's size, and hands the visible part of each literal
// packet to a sink. Rows above the clip are walked without drawing; the walk
// stops after the last visible row.
//
// Walking costs more than drawing: a sprite's stream holds a control byte
// for every few pixels, each a branch, and a colour-table stream costs a
// table look-up per pixel. So a blit that finds no prepared form walks the
// whole stream once more and keeps a prepared form in the image: per row,
// the spans of opaque pixels, which later blits copy with no decision but
// the clip (a plain stream's spans take their pixels from the stream itself,
// a colour-table stream's from colours looked up once). A stream of many
// short spans (speckled transparency) is kept instead as the decoded pixels
// and a mask of the transparent ones, drawn with a select that compilers
// vectorise. The form remembers the stream it was made from (every control
// byte, for a plain stream's spans; else all of it) and is used only while
// the image's stream is the same there (and its flags, depth and size), so a
// stream rewritten or reloaded is walked anew. Images over kMaxPrepared
// pixels, backgrounds rather than sprites, are not prepared: their form
// would double their memory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "image/internal/PLRunLength.h"
#include "sprites/PLSpriteImage.h"
#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"
#include "sprites/internal/PLSpriteDispatch.h"
#include "sprites/internal/PLSpriteRows.h"

namespace {

using PLSprites::Area;

using PLRunLength::kMaxColors;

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

// Walks one row from `pos`, handing the visible part of each literal packet
// to sink(column, data, count) when Draw; false when the row is damaged.
// With Clipped false, [c0, c1) holds the whole row and no packet is cut.
template <bool Table, bool Clipped, bool Draw, class Sink>
inline bool WalkRow(const Stream& s, size_t& pos, int64_t width, int64_t c0, int64_t c1, const Sink& sink)
{
    const size_t bytesPerPixel = Table ? 1 : 2;
    const auto literal = [&](int64_t x, const unsigned char* data, unsigned int h) {
        if (Table && !IndicesFit(data, h, s.colourCount))
            return false;
        if constexpr (Draw) {
            const int64_t lo = Clipped ? std::max(x, c0) : x;
            const int64_t hi = Clipped ? std::min<int64_t>(x + h, c1) : x + h;
            if (!Clipped || lo < hi)
                sink(lo, data + static_cast<size_t>(lo - x) * bytesPerPixel, static_cast<int>(hi - lo));
        }
        return true;
    };
    return PLRunLength::WalkRow(s.data, s.rowsEnd, pos, bytesPerPixel, width, literal);
}

// Walks rows 0 to firstRow + rowCount - 1 of an image `width` pixels wide and
// calls sink(row - firstRow, column, data, count) for the part of each
// literal packet of rows firstRow onwards that lies in columns [c0, c1);
// `data` points at the first of those pixels (or indices). False when the
// stream is damaged: the packet at fault was not passed on, nor anything
// after it.
template <bool Table, bool Clipped, class Sink>
bool WalkRows(const Stream& s, int64_t width, int64_t firstRow, int64_t rowCount, int64_t c0, int64_t c1,
              const Sink& sink)
{
    size_t pos = 0;
    bool clean = true;
    for (int64_t row = 0; clean && row < firstRow; ++row)
        clean = WalkRow<Table, Clipped, false>(s, pos, width, c0, c1, sink);
    for (int64_t row = 0; clean && row < rowCount; ++row) {
        const auto rowSink = [&sink, row](int64_t column, const unsigned char* data, int count) {
            sink(row, column, data, count);
        };
        clean = WalkRow<Table, Clipped, true>(s, pos, width, c0, c1, rowSink);
    }
    return clean;
}

template <bool Table, class Sink>
bool Walk(const Stream& s, int64_t width, int64_t firstRow, int64_t rowCount, int64_t c0, int64_t c1,
          const Sink& sink)
{
    if (c0 <= 0 && c1 >= width)
        return WalkRows<Table, false>(s, width, firstRow, rowCount, 0, width, sink);
    return WalkRows<Table, true>(s, width, firstRow, rowCount, c0, c1, sink);
}

using PLSprites::Replace;

// Where the area's rows and columns land: destination row r of the walk
// (0 = the area's first source row) starts at `first` + r x `step` (the
// last row first when mirrored top-bottom); source column c lands at
// column c - c0, or c1 - 1 - c when mirrored left-right.
struct Landing {
    unsigned char* first;
    intptr_t step;
    int64_t c0, c1;
    bool flipX;

    Landing(unsigned char* origin, intptr_t pitch, const Area& a)
        : first(a.flipY ? origin + (a.height - 1) * pitch : origin), step(a.flipY ? -pitch : pitch),
          c0(a.srcX), c1(a.srcX + a.width), flipX(a.flipX)
    {}
    unsigned char* Row(int64_t row) const { return first + row * step; }
};

// Writes the visible part of a literal packet onto destination pixels by an
// operation; plain pixels arrive as little-endian bytes, colour-table
// pixels as indices. Members are values, so that the pixel stores cannot be
// taken to change them.
template <class Op, bool Table>
struct DrawSink {
    Landing at;
    const uint16_t* colours;
    Op op;

    void operator()(int64_t row, int64_t column, const unsigned char* data, int count) const
    {
        unsigned char* d = at.Row(row) + (at.flipX ? at.c1 - 1 - column : column - at.c0) * 2;
        const intptr_t next = at.flipX ? -2 : 2;
        if (!Table && std::is_same<Op, Replace>::value && !at.flipX) {
            std::memcpy(d, data, static_cast<size_t>(count) * 2);
            return;
        }
        for (int i = 0; i < count; ++i, d += next) {
            uint16_t dv, sv;
            std::memcpy(&dv, d, 2);
            if (Table)
                sv = colours[data[i]];
            else
                std::memcpy(&sv, data + i * 2, 2);
            dv = op(dv, sv);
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
    return s.table ? Walk<true>(s, width, 0, height, 0, width, sink) : Walk<false>(s, width, 0, height, 0, width, sink);
}

}  // namespace

// The prepared form of a run-length image (see the top of this file), of
// one of three kinds; each kind has one validation function, which says
// whether the form still draws what the image's stream now says.
struct PLSpritePrepared {
    enum class Kind {
        kPlainSpans,  // spans whose pixels are read from the image's own stream (plain form)
        kTableSpans,  // spans whose pixels are the colours looked up once, in `packed` (colour table)
        kMask         // every pixel decoded, and a mask of the transparent ones (short spans)
    };

    // The pixels of a literal packet (see PLSprites::Span): their values
    // begin at byte `from` of the image's own stream for the plain form, of
    // `packed` for the colour table.
    using Span = PLSprites::Span;

    // 8 bytes of the stream as they were, at a byte offset.
    struct Window {
        uint32_t at;
        uint64_t bytes;
    };

    Kind kind;
    uint32_t flags, size;
    int width, height, depth;
    // What the validation compares: the whole stream (kTableSpans, kMask),
    // or windows that cover every control byte (kPlainSpans; they may take
    // in pixels too).
    std::vector<unsigned char> stream;
    std::vector<Window> windows;
    std::vector<Span> spans;            // row after row
    std::vector<uint32_t> rowSpans;     // row y's spans are [rowSpans[y], rowSpans[y + 1])
    std::vector<unsigned char> packed;  // colour table: the literal pixels' colours, in stream order
    // Short spans: the pixels, width x height, and a mask that holds 0xFFFF
    // where transparent and 0 where opaque.
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> mask;

    // True when the image still has the header fields the form was made
    // for and its kind's validation passes.
    bool Matches(const PLImage& image) const
    {
        const PLImageHeader& h = *image.GetHeader();
        if (h.flags != flags || h.size != size || h.width != width || h.height != height || h.depth != depth)
            return false;
        return kind == Kind::kPlainSpans ? ControlBytesUnchanged(image.GetPixelBuffer())
                                         : StreamUnchanged(image.GetPixelBuffer());
    }

    // kPlainSpans: every byte that is not a literal pixel of a span (every
    // control byte, and the row ends) is what it was when the spans were
    // found, compared 8 bytes at a time. Then the stream holds packets of
    // the same lengths at the same places, so the spans still cut it right;
    // the pixels, read from the stream at each blit, may have changed.
    bool ControlBytesUnchanged(const unsigned char* data) const
    {
        uint64_t differ = 0;
        for (const Window& w : windows) {
            uint64_t now;
            std::memcpy(&now, data + w.at, 8);
            differ |= now ^ w.bytes;
        }
        return differ == 0;
    }

    // kTableSpans and kMask: the form holds copies (looked-up colours, or
    // decoded pixels and the mask), so every byte of the stream, colour
    // table included, is what it was.
    bool StreamUnchanged(const unsigned char* data) const
    {
        return std::memcmp(data, stream.data(), stream.size()) == 0;
    }
};

namespace {

// Drawn from spans when they average this many pixels or more, else
// through the mask.
const int64_t kShortSpan = 8;
// Larger images are drawn from their stream every time.
const int64_t kMaxPrepared = 1 << 20;

// Records each literal packet as a span, row by row; the colour table's
// pixels are looked up once, into `packed`.
struct SpanSink {
    PLSpritePrepared* prepared;
    const Stream* stream;
    std::vector<uint32_t>* rowOf;

    void operator()(int64_t row, int64_t column, const unsigned char* data, int count) const
    {
        PLSpritePrepared& p = *prepared;
        uint32_t from = static_cast<uint32_t>(data - stream->data);
        if (stream->table) {
            from = static_cast<uint32_t>(p.packed.size());
            for (int i = 0; i < count; ++i) {
                const uint16_t colour = stream->colours[data[i]];
                p.packed.push_back(static_cast<unsigned char>(colour));
                p.packed.push_back(static_cast<unsigned char>(colour >> 8));
            }
        }
        p.spans.push_back({static_cast<int32_t>(column), static_cast<int32_t>(column + count), from});
        rowOf->push_back(static_cast<uint32_t>(row));
    }
};

// Walks the whole stream into spans; false when it is damaged.
bool FindSpans(PLSpritePrepared& p, const Stream& s)
{
    std::vector<uint32_t> rowOf;
    SpanSink sink{&p, &s, &rowOf};
    const bool clean = s.table ? Walk<true>(s, p.width, 0, p.height, 0, p.width, sink)
                               : Walk<false>(s, p.width, 0, p.height, 0, p.width, sink);
    p.rowSpans.assign(static_cast<size_t>(p.height) + 1, 0);
    for (uint32_t row : rowOf)
        ++p.rowSpans[row + 1];
    for (size_t y = 1; y < p.rowSpans.size(); ++y)
        p.rowSpans[y] += p.rowSpans[y - 1];
    return clean;
}

// The pixels and the mask, for short spans.
bool FindMask(PLSpritePrepared& p, const Stream& s)
{
    const size_t pixels = static_cast<size_t>(p.width) * p.height;
    p.pixels.assign(pixels, 0);
    std::vector<unsigned char> opaque(pixels, 0);
    if (!WalkAll(s, p.width, p.height, p.pixels.data(), opaque.data()))
        return false;
    p.mask.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
        p.mask[i] = opaque[i] != 0 ? 0 : 0xFFFF;
    return true;
}

// Windows over the bytes between the spans' pixels: every control byte of a
// plain stream. Each gap is covered from its start by 8-byte windows, the
// last one ending where the gap ends (or at byte 8).
void FindWindows(PLSpritePrepared& p, const unsigned char* data)
{
    auto cover = [&](size_t start, size_t end) {
        for (size_t at = start; at < end; at += 8) {
            // The stream holds at least 8 bytes.
            const uint32_t from = static_cast<uint32_t>(at + 8 <= end ? at : end >= 8 ? end - 8 : 0);
            uint64_t bytes;
            std::memcpy(&bytes, data + from, 8);
            p.windows.push_back({from, bytes});
        }
    };
    size_t gap = 0;
    for (const PLSpritePrepared::Span& span : p.spans) {
        cover(gap, span.from);
        gap = span.from + static_cast<size_t>(span.end - span.start) * 2;
    }
    cover(gap, p.size);
}

std::shared_ptr<const PLSpritePrepared> Prepare(const PLImage& image)
{
    const PLImageHeader& h = *image.GetHeader();
    // A stream under 8 bytes (a few pixels) is drawn from itself.
    if (static_cast<int64_t>(h.width) * h.height > kMaxPrepared || h.size < 8)
        return nullptr;
    auto prepared = std::make_shared<PLSpritePrepared>();
    PLSpritePrepared& p = *prepared;
    p.flags = h.flags;
    p.width = h.width;
    p.height = h.height;
    p.depth = h.depth;
    Stream s;
    OpenStream(s, image);
    p.kind = s.table ? PLSpritePrepared::Kind::kTableSpans : PLSpritePrepared::Kind::kPlainSpans;
    if (!FindSpans(p, s))
        return nullptr;
    int64_t opaque = 0;
    for (const PLSpritePrepared::Span& span : p.spans)
        opaque += span.end - span.start;
    if (opaque < kShortSpan * static_cast<int64_t>(p.spans.size())) {
        p.spans.clear();
        p.rowSpans.clear();
        p.packed.clear();
        p.kind = PLSpritePrepared::Kind::kMask;
        if (!FindMask(p, s))
            return nullptr;
    }
    p.size = h.size;
    if (p.kind == PLSpritePrepared::Kind::kPlainSpans)
        FindWindows(p, image.GetPixelBuffer());
    else
        p.stream.assign(image.GetPixelBuffer(), image.GetPixelBuffer() + h.size);
    return prepared;
}

// Draws the area from a prepared form, with the loops this processor runs
// best.
void DrawPrepared(const PLSpritePrepared& p, const PLImage& image, const Landing& at, const Area& a,
                  const PLSprites::Combine& combine)
{
    PLSprites::SpanJob job;
    job.first = at.first;
    job.step = at.step;
    job.srcX = a.srcX;
    job.srcY = a.srcY;
    job.width = a.width;
    job.height = a.height;
    job.flipX = a.flipX;
    job.depth = p.depth;
    job.combine = combine;
    job.imageWidth = p.width;
    job.masked = p.kind == PLSpritePrepared::Kind::kMask;
    job.spans = p.spans.data();
    job.rowSpans = p.rowSpans.data();
    job.source = p.kind == PLSpritePrepared::Kind::kPlainSpans ? image.GetPixelBuffer() : p.packed.data();
    job.pixels = p.pixels.data();
    job.mask = p.mask.data();
    PLSprites::Draw(job);
}

// Draws the area from the stream; true when it was walked cleanly.
template <class Op>
bool DrawFromStream(const PLImage& source, const Landing& at, const Area& a, const Op& op)
{
    Stream s;
    OpenStream(s, source);
    if (s.table) {
        DrawSink<Op, true> sink{at, s.colours, op};
        return Walk<true>(s, source.GetWidth(), a.srcY, a.height, a.srcX, a.srcX + a.width, sink);
    }
    DrawSink<Op, false> sink{at, s.colours, op};
    return Walk<false>(s, source.GetWidth(), a.srcY, a.height, a.srcX, a.srcX + a.width, sink);
}

}  // namespace

namespace PLSprites {

void BlitRunLength(const PLImage& source, std::shared_ptr<const PLSpritePrepared>& prepared,
                   PLImage& destination, const Area& area, const Combine& combine)
{
    if (prepared != nullptr && !prepared->Matches(source))
        prepared.reset();
    unsigned char* const origin =
        destination.GetPixelAddress(static_cast<int>(area.x), static_cast<int>(area.y));
    const Landing at(origin, static_cast<intptr_t>(destination.GetPitch()), area);
    if (prepared != nullptr) {
        DrawPrepared(*prepared, source, at, area, combine);
        return;
    }
    bool clean = false;
    const auto draw = [&](auto op) { clean = DrawFromStream(source, at, area, op); };
    if (source.GetHeader()->depth == 15)
        WithOperation<Format555>(combine, draw);
    else
        WithOperation<Format565>(combine, draw);
    if (clean)
        prepared = Prepare(source);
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
