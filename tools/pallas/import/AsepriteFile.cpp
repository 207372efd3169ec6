// The Aseprite file reader: header, frames, chunks, and cel pixels through
// zlib (Debian's zlib1g), every length checked before it is used.
#include "import/AsepriteFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdint>
#include <map>

#include "common/Bytes.h"

namespace pallas {

namespace {

// The fixed part before frame 0: Run starts its Cursor at byte 128, and ReadHeader reads fields at
// set offsets inside it, so a file shorter than this is refused before the first of them is
// touched.
const size_t kHeaderSize = 128;
const size_t kFrameHeaderSize = 16;
// Caps the canvas and also the summed tiles of one tileset. At four bytes a pixel it keeps a
// single pixel buffer to at most 128 MiB, whatever sizes the file claims. A canvas of 8192 x 4096
// is exactly 2^25 pixels and still passes.
const uint64_t kMostCanvasPixels = uint64_t(1) << 25;
// Deflate expands at most 1032 times (258-byte matches in under two bits
// each); the rest covers the zlib header and the last block.
const uint64_t kMostInflateRatio = 1032;

// The underlying type is uint32_t to match the value ReadChunk switches on. A type that is not
// listed here is no error: it ends in the default branch and is noted as skipped.
enum ChunkType : uint32_t {
    kOldPalette = 0x0004,
    kOldPalette64 = 0x0011,
    kLayerChunk = 0x2004,
    kCelChunk = 0x2005,
    kCelExtra = 0x2006,
    kColourProfile = 0x2007,
    kExternalFiles = 0x2008,
    kMaskChunk = 0x2016,
    kPathChunk = 0x2017,
    kTagsChunk = 0x2018,
    kPaletteChunk = 0x2019,
    kUserData = 0x2020,
    kSliceChunk = 0x2022,
    kTilesetChunk = 0x2023,
};

// Declared apart from its definition because GCC takes the format attribute on a declaration, not
// on a definition. With it the compiler checks the arguments at each call against the format
// string.
std::string Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Say(const char* format, ...)
{
    // vsnprintf cuts longer text to 299 characters and still ends it with a zero. Names from the
    // file are passed as arguments for %s, not as the format, so a percent sign in a layer name is
    // plain text.
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Reads little-endian fields from a bounded piece of the file; reading past
// its end throws with the piece's name.
class Cursor {
public:
    // Borrows the bytes and copies only the name, so the buffer has to outlive the Cursor. The
    // code cuts nested Cursors from one buffer: file, frame, chunk.
    Cursor(const uint8_t* data, size_t size, std::string where)
        : data_(data), size_(size), where_(std::move(where))
    {}
    // Cannot wrap below zero, because at_ moves only after Need has agreed and so stays at or
    // below size_.
    size_t Left() const { return size_ - at_; }
    const uint8_t* Here() const { return data_ + at_; }
    // Compares n with what is left instead of adding n to at_: the sum could overflow for a huge n
    // and pass the test, the comparison cannot.
    void Need(size_t n, const char* what) const
    {
        if (n > Left())
            Fail(Say("%s needs %zu bytes, only %zu are left", what, n, Left()));
    }
    void Skip(size_t n, const char* what)
    {
        Need(n, what);
        at_ += n;
    }
    uint32_t U8(const char* what)
    {
        Need(1, what);
        return data_[at_++];
    }
    // The position moves first and the read then looks back two bytes, so one return statement
    // does both; U32 works the same way with four.
    uint32_t U16(const char* what)
    {
        Need(2, what);
        at_ += 2;
        return Read16(data_ + at_ - 2);
    }
    // Goes through int16_t to get the sign back: the stored value FFFB reads as -5, where U16
    // alone would give 65531. Cels need this, as they may start left of or above the canvas.
    int S16(const char* what) { return static_cast<int16_t>(U16(what)); }
    uint32_t U32(const char* what)
    {
        Need(4, what);
        at_ += 4;
        return Read32(data_ + at_ - 4);
    }
    // A string is a 16-bit length followed by that many bytes, with no terminator: "abc" takes 5
    // bytes in the file. The bytes are copied as they are, and their encoding is not checked.
    std::string String(const char* what)
    {
        const uint32_t length = U16(what);
        Need(length, what);
        std::string text(reinterpret_cast<const char*>(Here()), length);
        at_ += length;
        return text;
    }
    // Puts the piece's name in front, as in "frame 0, chunk 3 (type 2005): ...". Being noreturn,
    // it lets callers go on after a failed check without a return of their own.
    [[noreturn]] void Fail(const std::string& why) const { throw AsepriteError(where_ + ": " + why); }
    const std::string& Where() const { return where_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string where_;
};

// The rows of a cel's or a tileset's pixels, stored raw or through zlib,
// handed out one after another: only a row is ever held, so a cel much larger
// than the canvas costs no more memory than its visible part. A zlib stream
// must give exactly `total` bytes: fewer, or more, and the data lies about
// its size.
class RowSource {
public:
    // Reads from `data` without moving the Cursor `at`, which serves only for checks and messages
    // and must outlive this object. `total` is the byte count the caller's dimensions ask for, and
    // the calls of Next and Skip together may not ask for more.
    RowSource(const uint8_t* data, size_t size, bool compressed, uint64_t total, const Cursor& at)
        : data_(data), compressed_(compressed), total_(total), at_(at)
    {
        if (!compressed_) {
            // The one bounds check for raw pixels: Next copies without looking at the size again.
            // The total is cut to SIZE_MAX first, so that on a 32-bit build a larger value does
            // not wrap to a small one and pass.
            at_.Need(static_cast<size_t>(std::min<uint64_t>(total, SIZE_MAX)), "the pixels");
            return;
        }
        // Refuses impossible sizes before zlib starts and before the callers' loops run. With 10
        // compressed bytes the limit is 10 * 1032 + 1024 = 11344 bytes of pixels.
        if (total > static_cast<uint64_t>(size) * kMostInflateRatio + 1024)
            at_.Fail(Say("%llu bytes of pixels cannot be in %zu compressed bytes",
                         static_cast<unsigned long long>(total), size));
        // Zeroed allocator fields tell zlib to use its own malloc and free, and inflateInit reads
        // them, so this has to come first.
        std::memset(&z_, 0, sizeof z_);
        if (inflateInit(&z_) != Z_OK)
            at_.Fail("zlib cannot start");
        // zlib declares its input pointer as non-const unless built otherwise, but inflate does
        // not write through it.
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        started_ = true;
    }
    ~RowSource()
    {
        // Raw pixels never start zlib, and then z_ is left unset and must not be handed to
        // inflateEnd. When the constructor throws, this destructor does not run at all.
        if (started_)
            inflateEnd(&z_);
    }
    // The inflate state behind z_ has one owner; a copied RowSource would free it a second time.
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    // The next `n` bytes into `out`.
    void Next(uint8_t* out, size_t n)
    {
        if (!compressed_) {
            std::memcpy(out, data_ + done_, n);
            done_ += n;
            return;
        }
        // Output goes straight into the caller's row. One inflate call may fill less than the row,
        // so the loop goes on until the row is full or zlib reports something other than Z_OK. The
        // whole input was given at the start, so no refill is needed.
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0 && result_ == Z_OK)
            result_ = inflate(&z_, Z_NO_FLUSH);
        // Counts what really came out, also for a row that stayed partly empty, so the message
        // below can tell how far the stream got.
        done_ += n - z_.avail_out;
        if (z_.avail_out == 0)
            return;
        if (result_ == Z_DATA_ERROR || result_ == Z_STREAM_ERROR || result_ == Z_NEED_DICT ||
            result_ == Z_MEM_ERROR)
            at_.Fail("the compressed pixels are not a valid zlib stream");
        // Reached when the stream ended early (Z_STREAM_END) or its input ran out (Z_BUF_ERROR):
        // valid zlib data, but fewer pixels than the dimensions ask for.
        at_.Fail(Say("the compressed pixels give %llu bytes of the %llu needed",
                     static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_)));
    }
    // Skips `n` bytes, through `scratch` (at least n bytes).
    void Skip(uint8_t* scratch, size_t n)
    {
        // A zlib stream cannot be jumped over: the bytes must be inflated to reach those after
        // them, so they land in `scratch` and are dropped. Raw pixels only move the position.
        if (compressed_)
            Next(scratch, n);
        else
            done_ += n;
    }
    // After the last row: a stream that still has pixels to give lies about the size.
    void Finish()
    {
        // Raw data longer than needed is accepted here. A result other than Z_OK means the stream
        // has already ended, so there is nothing left to ask for.
        if (!compressed_ || result_ != Z_OK)
            return;
        // Room for a single byte is enough to learn whether more pixels follow. When the stream
        // holds exactly the total, inflate finds its end and leaves avail_out at 1.
        uint8_t more;
        z_.next_out = &more;
        z_.avail_out = 1;
        inflate(&z_, Z_NO_FLUSH);
        if (z_.avail_out == 0)
            at_.Fail(Say("the compressed pixels expand past the %llu bytes needed",
                         static_cast<unsigned long long>(total_)));
    }

private:
    const uint8_t* data_;
    bool compressed_;
    uint64_t total_;
    const Cursor& at_;
    z_stream z_;
    bool started_ = false;
    // Kept between calls: once it is no longer Z_OK, Next does not call inflate again, and a
    // further row fails with a message.
    int result_ = Z_OK;
    uint64_t done_ = 0;
};

// The part of a w x h picture placed at (x, y) that lies on a canvas.
struct Window {
    int left = 0, top = 0, right = 0, bottom = 0;  // in the picture, right and bottom excluded
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Either side may be zero while the other is not, for instance for a cel beside the canvas but
    // at its height, so both are tested.
    bool Empty() const { return right <= left || bottom <= top; }
};

// Works in 64 bits, as a tilemap's size in pixels can pass the range of int. For a 16-wide canvas,
// a picture 20 wide at x = -5 gives left 5 and right 20; at x = 10 it gives 0 and 6. At x = 20 it
// lies wholly outside: canvasWidth - x is -4, and the outer max lifts right to left, so the width
// is 0 and never negative.
Window OnCanvas(int64_t x, int64_t y, int64_t width, int64_t height, int canvasWidth, int canvasHeight)
{
    Window w;
    w.left = static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, -x), width));
    w.top = static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, -y), height));
    w.right = static_cast<int>(std::max<int64_t>(std::min<int64_t>(width, canvasWidth - x), w.left));
    w.bottom = static_cast<int>(std::max<int64_t>(std::min<int64_t>(height, canvasHeight - y), w.top));
    return w;
}

// A tileset's tiles, stacked from the top, in the file's pixel form.
struct Tileset {
    // Kept because bit 4 matters after the tileset is read: ReadTilemap uses it to choose which id
    // means the empty tile.
    uint32_t flags = 0;
    uint32_t count = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    // Tile `id` starts at pixel id * tileHeight * tileWidth, so an id below `count` stays inside
    // the vector.
    std::vector<uint8_t> pixels;
};

// An indexed image waiting for its colours. It holds the image's index and not a pointer, since
// file_.images may move its elements while it grows.
struct PendingIndexed {
    int image;
    std::vector<uint8_t> indices;
};

// Reads one file in one pass. Run checks the header, then goes through the frames in order;
// ReadFrame cuts each into chunks and ReadChunk sends them to their readers. The readers rely on
// earlier chunks: a cel needs its layer, a tilemap cel also its tileset, a linked cel the cel it
// points to. Indexed pixels wait in pending_ until the frame ends. The first error throws, so no
// half-read file is returned.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    AsepriteFile Run();

private:
    void ReadHeader();
    void ReadFrame(int frame, Cursor& file);
    void ReadChunk(int frame, uint32_t type, Cursor& chunk);
    void ReadLayer(Cursor& c);
    void ReadCel(int frame, Cursor& c);
    void ReadPixels(AseCel& cel, bool compressed, Cursor& c);
    void ReadTilemap(AseCel& cel, const AseLayer& layer, Cursor& c);
    void AddImage(AseCel& cel, const Window& window, std::vector<uint8_t> stored);
    void ReadTileset(Cursor& c);
    void ReadSlice(Cursor& c);
    bool LeftOut(int layer) const;
    void ReadTags(Cursor& c);
    void ReadPalette(Cursor& c);
    void ReadOldPalette(Cursor& c, bool sixBits);
    void ResolveIndexed(int frame);
    void Note(const std::string& what, int count);

    const uint8_t* data_;
    size_t size_;
    AsepriteFile file_;
    // Also the limit for tags, whose chunk can come before most frames have been read, so
    // durations.size() would be too small for that check.
    int headerFrames_ = 0;
    int speed_ = 0;
    std::vector<uint32_t> palette_;  // RGBA packed as bytes r, g, b, a in memory order
    // Filled by AddImage and emptied by ResolveIndexed at the end of each frame.
    std::vector<PendingIndexed> pending_;
    // The latest layer at each nesting level on the current path; the next deeper layer takes its
    // parent from here.
    std::vector<int> lastAtLevel_;
    std::map<uint32_t, Tileset> tilesets_;  // by their ids
    // Holds drawn cels only: those of left-out layers are neither stored in file_.cels nor entered
    // here.
    std::map<std::pair<int, int>, size_t> celAt_;  // (layer, frame) -> index in cels
    std::map<std::string, int> skipped_;
    std::vector<std::string> skippedOrder_;
};

// The map keeps the counts but sorts by text, so the vector beside it remembers the order in which
// things first turned up, for the notes that Run writes.
void Reader::Note(const std::string& what, int count)
{
    if (skipped_.find(what) == skipped_.end())
        skippedOrder_.push_back(what);
    skipped_[what] += count;
}

void Reader::ReadHeader()
{
    if (size_ < kHeaderSize)
        throw AsepriteError(Say("not an Aseprite file: %zu bytes, shorter than its 128-byte header", size_));
    const uint8_t* h = data_;
    if (Read16(h + 4) != 0xA5E0)
        throw AsepriteError("not an Aseprite file: the header's magic number is not A5E0");
    // Only a file shorter than it claims is refused; bytes past the declared size are let through.
    const uint32_t declared = Read32(h);
    if (declared > size_)
        throw AsepriteError(
            Say("the file is cut short: its header says %u bytes, there are %zu", declared, size_));
    headerFrames_ = static_cast<int>(Read16(h + 6));
    file_.width = static_cast<int>(Read16(h + 8));
    file_.height = static_cast<int>(Read16(h + 10));
    file_.depth = static_cast<int>(Read16(h + 12));
    file_.flags = Read32(h + 14);
    speed_ = static_cast<int>(Read16(h + 18));
    file_.transparentIndex = h[28];
    if (file_.depth != 8 && file_.depth != 16 && file_.depth != 32)
        throw AsepriteError(
            Say("colour depth %d: an Aseprite file has 8 (indexed), 16 (grey) or 32 (RGBA)", file_.depth));
    if (file_.width == 0 || file_.height == 0 ||
        static_cast<uint64_t>(file_.width) * file_.height > kMostCanvasPixels)
        throw AsepriteError(Say("a canvas of %d x %d pixels is empty or too large (at most 2^25 pixels)",
                                file_.width, file_.height));
    if (headerFrames_ == 0)
        throw AsepriteError("the header says the file has no frames");
    // Each frame takes at least its 16-byte header. Testing the count against the file's size here
    // means the reserve in Run is backed by real bytes: 1000 frames need 16000 bytes after the
    // header.
    if (static_cast<uint64_t>(headerFrames_) * kFrameHeaderSize > size_ - kHeaderSize)
        throw AsepriteError(Say("the header claims %d frames, but the %zu bytes after it hold at most %zu",
                                headerFrames_, size_ - kHeaderSize,
                                (size_ - kHeaderSize) / kFrameHeaderSize));
}

AsepriteFile Reader::Run()
{
    ReadHeader();
    file_.durations.reserve(static_cast<size_t>(headerFrames_));
    Cursor rest(data_ + kHeaderSize, size_ - kHeaderSize, "file");
    // Frames are read in ascending order, and so file_.cels ends up sorted by frame. CelAt's
    // binary search depends on that.
    for (int frame = 0; frame < headerFrames_; ++frame)
        ReadFrame(frame, rest);
    for (const std::string& what : skippedOrder_)
        file_.notes.push_back(Say("%s (%d) skipped", what.c_str(), skipped_[what]));
    // file_ is a member and not a local, so without the move the pixels would be copied.
    return std::move(file_);
}

void Reader::ReadFrame(int frame, Cursor& file)
{
    const std::string where = Say("frame %d", frame);
    // A separate Cursor on the same bytes: it reads the header while `file` stays at the frame's
    // start, which the size below is counted from.
    Cursor header(file.Here(), file.Left(), where);
    header.Need(kFrameHeaderSize, "the frame header");
    const uint32_t bytes = header.U32("frame size");
    if (header.U16("frame magic") != 0xF1FA)
        header.Fail("the frame's magic number is not F1FA");
    const uint32_t oldChunks = header.U16("chunk count");
    int duration = static_cast<int>(header.U16("duration"));
    header.Skip(2, "reserved bytes");
    const uint32_t newChunks = header.U32("chunk count");
    // The size includes the 16-byte header. A smaller value would make the subtraction for `body`
    // wrap around to a huge length.
    if (bytes < kFrameHeaderSize || bytes > file.Left())
        header.Fail(Say("the frame claims %u bytes; %zu are left in the file", bytes, file.Left()));
    // A frame without a duration takes the header's speed, and 100 when that is zero too, so a
    // stored duration is never 0.
    if (duration == 0)
        duration = speed_ > 0 ? speed_ : 100;
    file_.durations.push_back(duration);

    Cursor body(file.Here() + kFrameHeaderSize, bytes - kFrameHeaderSize, where);
    // The outer Cursor passes the whole frame before its chunks are read, so the next frame starts
    // at the right place however much of this one is used.
    file.Skip(bytes, "frame");
    // The 32-bit count wins when it is set; the 16-bit one serves files that leave it at zero.
    const uint32_t chunks = newChunks != 0 ? newChunks : oldChunks;
    // The count is only an upper limit: the loop also ends when the frame's bytes are used up, so
    // a count that is too high is not an error by itself.
    for (uint32_t i = 0; i < chunks && body.Left() > 0; ++i) {
        Cursor sizes(body.Here(), body.Left(), Say("%s, chunk %u", where.c_str(), i));
        const uint32_t chunkSize = sizes.U32("chunk size");
        const uint32_t type = sizes.U16("chunk type");
        // A chunk's size counts its own 6-byte header. Below 6, chunkSize - 6 would wrap, and a
        // size of 0 would leave `body` in the same place.
        if (chunkSize < 6 || chunkSize > body.Left())
            sizes.Fail(Say("chunk size %u is below 6 or past the frame's end (%zu bytes left)", chunkSize,
                           body.Left()));
        // The chunk's reader gets a Cursor that ends with the chunk, so a wrong length inside it
        // cannot reach into the next one. Bytes that the reader leaves over are ignored.
        Cursor chunk(body.Here() + 6, chunkSize - 6, sizes.Where() + Say(" (type %04X)", type));
        body.Skip(chunkSize, "chunk");
        ReadChunk(frame, type, chunk);
    }
    // Must follow the last chunk: a palette that comes after a cel in the same frame still gives
    // that cel its colours.
    ResolveIndexed(frame);
}

void Reader::ReadChunk(int frame, uint32_t type, Cursor& chunk)
{
    switch (type) {
    case kLayerChunk:
        ReadLayer(chunk);
        break;
    case kCelChunk:
        ReadCel(frame, chunk);
        break;
    case kTagsChunk:
        ReadTags(chunk);
        break;
    case kPaletteChunk:
        ReadPalette(chunk);
        break;
    case kOldPalette:
        ReadOldPalette(chunk, false);
        break;
    case kOldPalette64:
        ReadOldPalette(chunk, true);
        break;
    case kColourProfile:
        break;  // pixels are taken as stored
    case kUserData:
        Note("user data", 1);
        break;
    case kSliceChunk:
        ReadSlice(chunk);
        break;
    case kTilesetChunk:
        ReadTileset(chunk);
        break;
    case kCelExtra:
        Note("cel extras (precise bounds)", 1);
        break;
    case kExternalFiles:
        Note("external file lists", 1);
        break;
    case kMaskChunk:
    case kPathChunk:
        Note("old mask and path chunks", 1);
        break;
    default:
        Note(Say("chunks of unknown type %04X", type), 1);
        break;
    }
}

// Blend mode and opacity are read even where they are not kept, as the Cursor has to pass them to
// reach the name.
void Reader::ReadLayer(Cursor& c)
{
    AseLayer layer;
    layer.flags = static_cast<uint16_t>(c.U16("layer flags"));
    layer.type = static_cast<uint16_t>(c.U16("layer type"));
    layer.childLevel = static_cast<uint16_t>(c.U16("child level"));
    c.Skip(4, "layer size");
    const uint32_t blend = c.U16("blend mode");
    const uint32_t opacity = c.U8("opacity");
    c.Skip(3, "reserved bytes");
    layer.name = c.String("layer name");
    if (layer.type > AseLayer::kTilemap)
        c.Fail(Say("layer '%s' has the unknown type %u", layer.name.c_str(), layer.type));
    // This field follows the name and is there for tilemap layers only; reading it for others
    // would run into the end of the chunk.
    if (layer.type == AseLayer::kTilemap)
        layer.tileset = c.U32("tileset index");
    const bool composed = layer.type != AseLayer::kGroup || (file_.flags & AsepriteFile::kComposeGroups) != 0;
    // The editor reads blend mode and opacity only where they take effect.
    if (composed && (layer.flags & AseLayer::kBackground) == 0) {
        layer.blendMode = static_cast<uint16_t>(blend);
        if (file_.flags & AsepriteFile::kLayerOpacityValid)
            layer.opacity = static_cast<uint8_t>(opacity);
    }
    const int index = static_cast<int>(file_.layers.size());
    const int level = layer.childLevel;
    if (level > 0) {
        // A layer may go at most one level deeper than the one before it. After a single layer of
        // level 0 the vector has size 1, so level 1 is accepted and level 2 refused.
        if (static_cast<size_t>(level) > lastAtLevel_.size())
            c.Fail(Say("layer '%s' is %d levels deep under a layer of level %zu", layer.name.c_str(), level,
                       lastAtLevel_.size() - 1));
        layer.parent = lastAtLevel_[static_cast<size_t>(level) - 1];
        if (file_.layers[static_cast<size_t>(layer.parent)].type != AseLayer::kGroup)
            c.Fail(Say("layer '%s' lies inside '%s', which is not a group", layer.name.c_str(),
                       file_.layers[static_cast<size_t>(layer.parent)].name.c_str()));
    }
    // Cutting the vector drops deeper levels that are now closed. For levels 0, 1, 2, 1 it holds
    // {0, 1, 2} after the third layer; the fourth takes parent 0 and leaves {0, 3}, so a following
    // layer of level 2 goes under 3 and not under 1.
    lastAtLevel_.resize(static_cast<size_t>(level) + 1);
    lastAtLevel_[static_cast<size_t>(level)] = index;
    if (layer.flags & AseLayer::kReference)
        Note(Say("reference layer '%s'", layer.name.c_str()), 1);
    file_.layers.push_back(std::move(layer));
}

// Hidden layers (or layers in hidden groups) and reference layers are not
// drawn: their cels are passed over before anything in them is checked, as
// the editor's exports pass them over.
bool Reader::LeftOut(int layer) const
{
    return !file_.VisibleInHierarchy(layer) ||
           (file_.layers[static_cast<size_t>(layer)].flags & AseLayer::kReference) != 0;
}

void Reader::ReadCel(int frame, Cursor& c)
{
    AseCel cel;
    cel.frame = frame;
    cel.layer = static_cast<int>(c.U16("layer index"));
    cel.x = c.S16("x");
    cel.y = c.S16("y");
    cel.opacity = static_cast<uint8_t>(c.U8("opacity"));
    const uint32_t type = c.U16("cel type");
    cel.zIndex = c.S16("z-index");
    c.Skip(5, "reserved bytes");
    // Has to come before LeftOut, which uses the number as an index into the layers.
    if (cel.layer >= static_cast<int>(file_.layers.size()))
        c.Fail(Say("a cel of layer %d, but the file has %zu layers", cel.layer, file_.layers.size()));
    const AseLayer& layer = file_.layers[static_cast<size_t>(cel.layer)];
    if (LeftOut(cel.layer))
        return;
    if (layer.type == AseLayer::kGroup)
        c.Fail(Say("a cel in group '%s', which holds layers, not pixels", layer.name.c_str()));
    if (celAt_.count({cel.layer, frame}) != 0)
        c.Fail(Say("a second cel of layer '%s' in one frame", layer.name.c_str()));
    const bool tilemap = layer.type == AseLayer::kTilemap;
    if (type == 0 || type == 2) {
        if (tilemap)
            c.Fail(Say("a cel of pixels in tilemap layer '%s'", layer.name.c_str()));
        ReadPixels(cel, type == 2, c);
    } else if (type == 1) {
        // Links go backwards only: in frame 5 a link to frame 2 can be found, one to 5 or 7 is
        // refused. The original may be a link itself; it already carries its final values, so no
        // chain has to be followed.
        const int source = static_cast<int>(c.U16("linked frame"));
        auto it = celAt_.find({cel.layer, source});
        if (source >= frame || it == celAt_.end())
            c.Fail(Say("a linked cel of layer '%s' points to frame %d, which has no cel there",
                       layer.name.c_str(), source));
        // A link shares its original's position, opacity and image.
        const AseCel& original = file_.cels[it->second];
        cel.x = original.x;
        cel.y = original.y;
        cel.opacity = original.opacity;
        cel.zIndex = original.zIndex;
        cel.image = original.image;
    } else if (type == 3) {
        if (!tilemap)
            c.Fail(Say("a tilemap cel in layer '%s', which is not a tilemap layer", layer.name.c_str()));
        ReadTilemap(cel, layer, c);
    } else {
        c.Fail(Say("unknown cel type %u in layer '%s'", type, layer.name.c_str()));
    }
    // Taken before the push_back, so the size is the index that the cel is about to get. A cel
    // without an image is entered as well, and a later link to it then has no image either.
    celAt_[{cel.layer, frame}] = file_.cels.size();
    file_.cels.push_back(cel);
}

// A cel larger than the canvas, or partly outside it (the editor leaves such
// cels after a canvas is cut smaller), keeps only what lies on the canvas.
void Reader::ReadPixels(AseCel& cel, bool compressed, Cursor& c)
{
    const int width = static_cast<int>(c.U16("cel width"));
    const int height = static_cast<int>(c.U16("cel height"));
    if (width == 0 || height == 0)
        return;  // nothing to show: a frame without image
    const size_t bytesPerPixel = static_cast<size_t>(file_.depth / 8);
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    const Window window = OnCanvas(cel.x, cel.y, width, height, file_.width, file_.height);
    // Built before the buffers below, so an impossible size is refused before memory is taken for
    // it.
    RowSource rows(c.Here(), c.Left(), compressed, static_cast<uint64_t>(rowBytes) * height, c);
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint8_t> stored(static_cast<size_t>(window.Width()) * window.Height() * bytesPerPixel);
    uint8_t* out = stored.data();
    for (int y = 0; y < height; ++y) {
        // Rows off the canvas are still drawn from the source, also when nothing is visible, so
        // that the stream keeps its place and Finish can judge its full length.
        if (window.Empty() || y < window.top || y >= window.bottom) {
            rows.Skip(row.data(), rowBytes);
            continue;
        }
        rows.Next(row.data(), rowBytes);
        const size_t visible = static_cast<size_t>(window.Width()) * bytesPerPixel;
        // Picks the visible columns out of the full row. With left = 5 and 4 bytes a pixel the
        // copy starts at byte 20.
        std::memcpy(out, &row[static_cast<size_t>(window.left) * bytesPerPixel], visible);
        out += visible;
    }
    rows.Finish();
    AddImage(cel, window, std::move(stored));
}

// The cel's visible pixels, in the file's form, become its image: RGBA at
// once, or for indexed files when the frame's palette is known.
void Reader::AddImage(AseCel& cel, const Window& window, std::vector<uint8_t> stored)
{
    if (window.Empty())
        return;  // nothing on the canvas: a frame without image
    // The image starts at the first visible pixel, so the cel moves by what was cut off: a cel at
    // x = -5 with left = 5 now stands at 0. Linked cels copy this moved position together with the
    // image.
    cel.x += window.left;
    cel.y += window.top;
    AseImage image;
    image.width = window.Width();
    image.height = window.Height();
    cel.image = static_cast<int>(file_.images.size());
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    if (file_.depth == 32) {
        image.rgba = std::move(stored);
    } else if (file_.depth == 16) {
        image.rgba.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* o = &image.rgba[i * 4];
            // Grey files store two bytes a pixel, value then alpha: the pair 80, 255 becomes 80,
            // 80, 80, 255.
            o[0] = o[1] = o[2] = stored[i * 2];
            o[3] = stored[i * 2 + 1];
        }
    } else {
        // Indices take the colours of the palette as it stands at the end of the frame.
        pending_.push_back({cel.image, std::move(stored)});
    }
    file_.images.push_back(std::move(image));
}

// A tilemap cel drawn from its layer's tileset into pixels, as the editor
// draws it: tile id 0 (or, in tilesets without flag 4, the id of all ones)
// is the empty tile; a flipped tile is turned about its diagonal first
// (x and y swapped), then mirrored left to right, then top to bottom.
// Only the part on the canvas is drawn, one row of tiles at a time.
void Reader::ReadTilemap(AseCel& cel, const AseLayer& layer, Cursor& c)
{
    const uint32_t columns = c.U16("width in tiles");
    const uint32_t rowsOfTiles = c.U16("height in tiles");
    const uint32_t bits = c.U16("bits per tile");
    const uint32_t idMask = c.U32("tile id mask");
    const uint32_t xFlip = c.U32("x flip mask");
    const uint32_t yFlip = c.U32("y flip mask");
    const uint32_t dFlip = c.U32("diagonal flip mask");
    c.Skip(10, "reserved bytes");
    if (bits != 8 && bits != 16 && bits != 32)
        c.Fail(Say("tiles of %u bits: a tilemap has 8, 16 or 32", bits));
    // The tileset must have been read before this cel, as the tiles are drawn at once and not at
    // the frame's end.
    auto found = tilesets_.find(layer.tileset);
    if (found == tilesets_.end())
        c.Fail(Say("tilemap layer '%s' uses tileset %u, which the file does not hold", layer.name.c_str(),
                   layer.tileset));
    const Tileset& set = found->second;
    if (columns == 0 || rowsOfTiles == 0)
        return;
    const int tw = set.tileWidth, th = set.tileHeight;
    const size_t tileBytes = bits / 8;
    const size_t bytesPerPixel = static_cast<size_t>(file_.depth / 8);
    const Window window = OnCanvas(cel.x, cel.y, static_cast<int64_t>(columns) * tw,
                                   static_cast<int64_t>(rowsOfTiles) * th, file_.width, file_.height);
    // `empty` is compared with the masked id, so flip bits set on an empty tile make no
    // difference.
    const uint32_t empty = (set.flags & 4) != 0 ? 0 : idMask;
    // Pixels no tile covers are transparent: the transparent index in indexed files.
    std::vector<uint8_t> stored(static_cast<size_t>(window.Width()) * window.Height() * bytesPerPixel,
                                file_.depth == 8 ? static_cast<uint8_t>(file_.transparentIndex) : 0);
    RowSource tiles(c.Here(), c.Left(), true, static_cast<uint64_t>(columns) * rowsOfTiles * tileBytes, c);
    std::vector<uint8_t> row(columns * tileBytes);
    for (uint32_t tr = 0; tr < rowsOfTiles; ++tr) {
        // Read for each row of tiles, also for those off the canvas, because the next row can only
        // be reached through this one.
        tiles.Next(row.data(), row.size());
        // The part of this tile row that is on the canvas. With tiles 16 high, row 1 covers 16 to
        // 31; for a window from 20 to 40 that leaves 20 to 31. A row wholly outside gives top >=
        // bottom and draws nothing.
        const int top = static_cast<int>(std::max<int64_t>(window.top, int64_t{tr} * th));
        const int bottom = static_cast<int>(std::min<int64_t>(window.bottom, int64_t{tr + 1} * th));
        for (int y = top; y < bottom; ++y)
            for (int x = window.left; x < window.right; ++x) {
                const uint8_t* t = &row[static_cast<size_t>(x / tw) * tileBytes];
                const uint32_t value = bits == 8 ? t[0] : bits == 16 ? Read16(t) : Read32(t);
                const uint32_t id = value & idMask;
                if (id == empty)
                    continue;
                // Keeps the copy below inside set.pixels. Only tiles with a pixel on the canvas
                // get this far.
                if (id >= set.count)
                    c.Fail(Say("tilemap layer '%s' uses tile %u of a tileset of %u", layer.name.c_str(), id,
                               set.count));
                // Goes from the drawn pixel back to its source in the tile, so the flips are
                // undone in the reverse of the order in which they apply: top to bottom, left to
                // right, then the diagonal. In a 16 x 16 tile with the x and diagonal flips, pixel
                // (3, 5) becomes (12, 5) and then reads from (5, 12).
                int u = x % tw, v = y % th;
                if (value & yFlip)
                    v = th - 1 - v;
                if (value & xFlip)
                    u = tw - 1 - u;
                if (value & dFlip) {
                    // Swapping u and v is only valid in a square tile: in one of 8 x 16, a v of 12
                    // would become a column past the tile's width.
                    if (tw != th)
                        c.Fail(Say("tilemap layer '%s' turns a tile of %d x %d about its diagonal",
                                   layer.name.c_str(), tw, th));
                    std::swap(u, v);
                }
                // For tile 2 of 16 x 16 pixels with u = 4 and v = 3 this is (2 * 16 + 3) * 16 + 4
                // = pixel 564, or byte 2256 in an RGBA file.
                const size_t from = ((static_cast<size_t>(id) * th + v) * tw + u) * bytesPerPixel;
                const size_t to =
                    (static_cast<size_t>(y - window.top) * window.Width() + (x - window.left)) * bytesPerPixel;
                std::memcpy(&stored[to], &set.pixels[from], bytesPerPixel);
            }
    }
    tiles.Finish();
    AddImage(cel, window, std::move(stored));
}

void Reader::ReadTileset(Cursor& c)
{
    const uint32_t id = c.U32("tileset id");
    Tileset set;
    set.flags = c.U32("tileset flags");
    set.count = c.U32("tile count");
    set.tileWidth = static_cast<int>(c.U16("tile width"));
    set.tileHeight = static_cast<int>(c.U16("tile height"));
    c.Skip(2 + 14, "base index and reserved bytes");
    const std::string name = c.String("tileset name");
    if (set.flags & 1)
        c.Skip(8, "external file link");
    if ((set.flags & 2) == 0)
        c.Fail(Say("tileset '%s' keeps its tiles in another file", name.c_str()));
    // Two 16-bit sides and a 32-bit count cannot overflow 64 bits, so the limit below sees the
    // true product.
    const uint64_t pixels = static_cast<uint64_t>(set.tileWidth) * set.tileHeight * set.count;
    // Zero sides are refused because ReadTilemap divides by them. A count of zero passes: such a
    // set has no pixels, and a tile id that is not the empty one then fails there.
    if (set.tileWidth == 0 || set.tileHeight == 0 || pixels > kMostCanvasPixels)
        c.Fail(Say("tileset '%s' of %u tiles of %d x %d pixels is empty or too large (at most 2^25 pixels)",
                   name.c_str(), set.count, set.tileWidth, set.tileHeight));
    const uint32_t length = c.U32("tileset data length");
    c.Need(length, "the tileset's compressed pixels");
    const uint64_t bytes = pixels * static_cast<uint64_t>(file_.depth / 8);
    RowSource rows(c.Here(), length, true, bytes, c);
    set.pixels.resize(static_cast<size_t>(bytes));
    if (bytes > 0)
        rows.Next(set.pixels.data(), set.pixels.size());
    rows.Finish();
    // A later tileset with the same id replaces the earlier one. Cels already drawn are not
    // affected, as they hold their own pixels.
    tilesets_[id] = std::move(set);
}

// Slices are kept as data: names, rectangles per key, nine-slice centres
// and pivots, for the import to write beside the animation.
void Reader::ReadSlice(Cursor& c)
{
    const uint32_t keys = c.U32("slice key count");
    AseSlice slice;
    slice.flags = c.U32("slice flags");
    c.Skip(4, "reserved bytes");
    slice.name = c.String("slice name");
    // Five 32-bit fields make 20 bytes; a nine-slice centre adds 16 and a pivot 8, so a key with
    // both takes 44. It is never zero, so the division below is valid.
    const size_t keyBytes = 20 + ((slice.flags & AseSlice::kNineSlice) ? 16 : 0) +
                            ((slice.flags & AseSlice::kPivot) ? 8 : 0);
    if (keys > c.Left() / keyBytes)
        c.Fail(Say("slice '%s' claims %u keys; the chunk holds at most %zu", slice.name.c_str(), keys,
                   c.Left() / keyBytes));
    for (uint32_t i = 0; i < keys; ++i) {
        AseSliceKey key;
        // The field is unsigned in the file; values past the range of int are held at 2147483647
        // instead of turning negative.
        key.frame = static_cast<int>(std::min<uint32_t>(c.U32("slice frame"), INT32_MAX));
        key.x = static_cast<int32_t>(c.U32("slice x"));
        key.y = static_cast<int32_t>(c.U32("slice y"));
        key.width = c.U32("slice width");
        key.height = c.U32("slice height");
        if (slice.flags & AseSlice::kNineSlice) {
            key.centerX = static_cast<int32_t>(c.U32("centre x"));
            key.centerY = static_cast<int32_t>(c.U32("centre y"));
            key.centerWidth = c.U32("centre width");
            key.centerHeight = c.U32("centre height");
        }
        if (slice.flags & AseSlice::kPivot) {
            key.pivotX = static_cast<int32_t>(c.U32("pivot x"));
            key.pivotY = static_cast<int32_t>(c.U32("pivot y"));
        }
        slice.keys.push_back(key);
    }
    file_.slices.push_back(std::move(slice));
}

// Turns the frame's waiting indices into RGBA with the palette as it is now. palette_ itself is
// not cleared, so later frames go on with it until a chunk changes it.
void Reader::ResolveIndexed(int frame)
{
    for (PendingIndexed& p : pending_) {
        AseImage& image = file_.images[static_cast<size_t>(p.image)];
        image.rgba.assign(p.indices.size() * 4, 0);
        for (size_t i = 0; i < p.indices.size(); ++i) {
            const uint32_t index = p.indices[i];
            // Leaves the four zero bytes from assign. The test comes before the palette check, so
            // the transparent index may lie past the palette's end without an error.
            if (static_cast<int>(index) == file_.transparentIndex)
                continue;
            if (index >= palette_.size())
                throw AsepriteError(
                    Say("frame %d: a cel's pixel has colour index %u, past the palette of %zu "
                        "colours",
                        frame, index, palette_.size()));
            std::memcpy(&image.rgba[i * 4], &palette_[index], 4);
        }
    }
    pending_.clear();
}

void Reader::ReadTags(Cursor& c)
{
    const uint32_t count = c.U16("tag count");
    c.Skip(8, "reserved bytes");
    for (uint32_t i = 0; i < count; ++i) {
        AseTag tag;
        tag.from = static_cast<int>(c.U16("tag start"));
        tag.to = static_cast<int>(c.U16("tag end"));
        tag.direction = static_cast<int>(c.U8("tag direction"));
        tag.repeat = static_cast<int>(c.U16("tag repeat"));
        c.Skip(6 + 3 + 1, "tag's reserved bytes and colour");
        tag.name = c.String("tag name");
        // The range includes both ends: in a file of 4 frames a tag from 0 to 3 is accepted, one
        // to 4 is not.
        if (tag.from > tag.to || tag.to >= headerFrames_)
            c.Fail(Say("tag '%s' runs from frame %d to %d, outside the %d frames", tag.name.c_str(), tag.from,
                       tag.to, headerFrames_));
        if (tag.direction > AseTag::kPingPongReverse)
            c.Fail(Say("tag '%s' has the unknown direction %d", tag.name.c_str(), tag.direction));
        file_.tags.push_back(std::move(tag));
    }
}

// Copies bytes instead of shifting, so the order in memory is r, g, b, a on little-endian and
// big-endian machines alike. ResolveIndexed can then copy an entry straight into the image.
uint32_t PackColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(a)};
    uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

void Reader::ReadPalette(Cursor& c)
{
    const uint32_t size = c.U32("palette size");
    const uint32_t first = c.U32("first colour");
    const uint32_t last = c.U32("last colour");
    c.Skip(8, "reserved bytes");
    // Each entry takes at least 6 bytes: the chunk bounds the sizes before anything grows.
    if (first > last || last >= size || size > 65536 ||
        (static_cast<uint64_t>(last) - first + 1) * 6 > c.Left())
        c.Fail(Say("palette entries %u to %u of %u do not fit the chunk", first, last, size));
    // Sets the palette to exactly `size` entries, which may also shorten it. Entries outside first
    // to last keep their colour, and newly added ones are opaque black.
    palette_.resize(size, PackColour(0, 0, 0, 255));
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t flags = c.U16("palette entry flags");
        // Separate declarators are evaluated from left to right. Written as arguments of
        // PackColour, the four reads could happen in another order and mix up the channels.
        const uint32_t r = c.U8("red"), g = c.U8("green"), b = c.U8("blue"), a = c.U8("alpha");
        palette_[i] = PackColour(r, g, b, a);
        if (flags & 1)
            c.String("colour name");
    }
}

void Reader::ReadOldPalette(Cursor& c, bool sixBits)
{
    const uint32_t packets = c.U16("palette packets");
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        // The skip counts from the end of the previous packet, not from zero. A packet with skip 2
        // and 3 colours fills 2 to 4; a next one with skip 1 then starts at 6.
        index += c.U8("palette skip");
        uint32_t colours = c.U8("palette colours");
        // The count is one byte, which cannot hold 256, so 0 stands for a full palette.
        if (colours == 0)
            colours = 256;
        c.Need(colours * 3, "palette colours");
        if (index + colours > 256)
            c.Fail("an old palette runs past 256 colours");
        if (palette_.size() < index + colours)
            palette_.resize(index + colours, PackColour(0, 0, 0, 255));
        for (uint32_t i = 0; i < colours; ++i, ++index) {
            uint32_t rgb[3];
            for (uint32_t& v : rgb) {
                v = c.U8("palette colour");
                if (sixBits)
                    v = (v << 2) | (v >> 4);
            }
            palette_[index] = PackColour(rgb[0], rgb[1], rgb[2], 255);
        }
    }
}

}  // namespace

// The place in the table is the mode's number, from 0 "Normal" to 18 "Divide", so entries must not
// be reordered. Numbers outside it give "unknown" and not null, so the result can be printed as it
// is.
const char* AsepriteBlendModeName(int mode)
{
    static const char* const kNames[] = {
        "Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",    "Lighten", "Color Dodge",
        "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion", "Hue",     "Saturation",
        "Color",      "Luminosity", "Addition",   "Subtract",   "Divide"};
    return mode >= 0 && mode < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[mode] : "unknown";
}

// A Reader serves one call, since Run moves the result out of it. The bytes at `data` have to stay
// in place until this returns.
AsepriteFile AsepriteFile::Read(const uint8_t* data, size_t size)
{
    return Reader(data, size).Run();
}

// A layer shows only when it and the groups around it have the visible flag. ReadLayer takes
// parents from layers already read, so the index falls with each step; the walk ends at a negative
// parent.
bool AsepriteFile::VisibleInHierarchy(int layer) const
{
    for (int at = layer; at >= 0; at = layers[static_cast<size_t>(at)].parent)
        if ((layers[static_cast<size_t>(at)].flags & AseLayer::kVisible) == 0)
            return false;
    return true;
}

// Finds the first cel of the frame by binary search, then looks through that frame's cels for the
// layer, as they follow file order. The result is null for a layer with no cel there, which
// includes hidden and reference layers. The pointer goes into `cels` and is valid until that
// vector changes.
const AseCel* AsepriteFile::CelAt(int layer, int frame) const
{
    auto it = std::lower_bound(cels.begin(), cels.end(), frame,
                               [](const AseCel& cel, int f) { return cel.frame < f; });
    for (; it != cels.end() && it->frame == frame; ++it)
        if (it->layer == layer)
            return &*it;
    return nullptr;
}

}  // namespace pallas
