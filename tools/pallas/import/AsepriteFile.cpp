// The Aseprite file reader: header, frames, chunks, and cel pixels through
// zlib (Debian's zlib1g), every length checked before it is used.
#include "import/AsepriteFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/Bytes.h"

namespace pallas {

namespace {

const size_t kHeaderSize = 128;
const size_t kFrameHeaderSize = 16;
const uint64_t kMostCanvasPixels = uint64_t(1) << 25;
// Deflate expands at most 1032 times (258-byte matches in under two bits
// each); the rest covers the zlib header and the last block.
const uint64_t kMostInflateRatio = 1032;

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

std::string Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Say(const char* format, ...)
{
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
    Cursor(const uint8_t* data, size_t size, std::string where)
        : data_(data), size_(size), where_(std::move(where))
    {}
    size_t Left() const { return size_ - at_; }
    const uint8_t* Here() const { return data_ + at_; }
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
    uint32_t U16(const char* what)
    {
        Need(2, what);
        at_ += 2;
        return Read16(data_ + at_ - 2);
    }
    int S16(const char* what) { return static_cast<int16_t>(U16(what)); }
    uint32_t U32(const char* what)
    {
        Need(4, what);
        at_ += 4;
        return Read32(data_ + at_ - 4);
    }
    std::string String(const char* what)
    {
        const uint32_t length = U16(what);
        Need(length, what);
        std::string text(reinterpret_cast<const char*>(Here()), length);
        at_ += length;
        return text;
    }
    [[noreturn]] void Fail(const std::string& why) const { throw AsepriteError(where_ + ": " + why); }
    const std::string& Where() const { return where_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string where_;
};

// Inflates exactly `out.size()` bytes; a stream that ends sooner is cut, and
// one that would give more is stopped there.
void InflateInto(const uint8_t* data, size_t size, std::vector<uint8_t>& out, const Cursor& at)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        at.Fail("zlib cannot start");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = Z_OK;
    while (z.avail_out > 0 && result == Z_OK)
        result = inflate(&z, Z_NO_FLUSH);
    const size_t produced = out.size() - z.avail_out;
    if (produced == out.size() && result == Z_OK) {
        // Full: a stream that still has pixels to give lies about the cel's size.
        uint8_t more;
        z.next_out = &more;
        z.avail_out = 1;
        result = inflate(&z, Z_NO_FLUSH);
        const bool extra = z.avail_out == 0;
        inflateEnd(&z);
        if (extra)
            at.Fail(Say("the compressed pixels expand past the cel's %zu bytes", out.size()));
        return;
    }
    inflateEnd(&z);
    if (produced == out.size())
        return;
    if (result == Z_DATA_ERROR || result == Z_STREAM_ERROR || result == Z_NEED_DICT)
        at.Fail("the compressed pixels are not a valid zlib stream");
    at.Fail(Say("the compressed pixels give %zu bytes of the %zu the cel needs", produced, out.size()));
}

struct PendingIndexed {
    int image;
    std::vector<uint8_t> indices;
};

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
    void ReadPixels(int frame, AseCel& cel, bool compressed, Cursor& c);
    void ReadTags(Cursor& c);
    void ReadPalette(Cursor& c);
    void ReadOldPalette(Cursor& c, bool sixBits);
    void ResolveIndexed(int frame);
    void Note(const std::string& what, int count);

    const uint8_t* data_;
    size_t size_;
    AsepriteFile file_;
    int headerFrames_ = 0;
    int speed_ = 0;
    std::vector<uint32_t> palette_;  // RGBA packed as bytes r, g, b, a in memory order
    std::vector<PendingIndexed> pending_;
    std::vector<int> lastAtLevel_;
    std::vector<bool> tilemapLayer_;
    std::map<std::pair<int, int>, size_t> celAt_;  // (layer, frame) -> index in cels
    std::map<std::string, int> skipped_;
    std::vector<std::string> skippedOrder_;
};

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
    for (int frame = 0; frame < headerFrames_; ++frame)
        ReadFrame(frame, rest);
    for (const std::string& what : skippedOrder_)
        file_.notes.push_back(Say("%s (%d) skipped", what.c_str(), skipped_[what]));
    return std::move(file_);
}

void Reader::ReadFrame(int frame, Cursor& file)
{
    const std::string where = Say("frame %d", frame);
    Cursor header(file.Here(), file.Left(), where);
    header.Need(kFrameHeaderSize, "the frame header");
    const uint32_t bytes = header.U32("frame size");
    if (header.U16("frame magic") != 0xF1FA)
        header.Fail("the frame's magic number is not F1FA");
    const uint32_t oldChunks = header.U16("chunk count");
    int duration = static_cast<int>(header.U16("duration"));
    header.Skip(2, "reserved bytes");
    const uint32_t newChunks = header.U32("chunk count");
    if (bytes < kFrameHeaderSize || bytes > file.Left())
        header.Fail(Say("the frame claims %u bytes; %zu are left in the file", bytes, file.Left()));
    if (duration == 0)
        duration = speed_ > 0 ? speed_ : 100;
    file_.durations.push_back(duration);

    Cursor body(file.Here() + kFrameHeaderSize, bytes - kFrameHeaderSize, where);
    file.Skip(bytes, "frame");
    const uint32_t chunks = newChunks != 0 ? newChunks : oldChunks;
    for (uint32_t i = 0; i < chunks && body.Left() > 0; ++i) {
        Cursor sizes(body.Here(), body.Left(), Say("%s, chunk %u", where.c_str(), i));
        const uint32_t chunkSize = sizes.U32("chunk size");
        const uint32_t type = sizes.U16("chunk type");
        if (chunkSize < 6 || chunkSize > body.Left())
            sizes.Fail(Say("chunk size %u is below 6 or past the frame's end (%zu bytes left)", chunkSize,
                           body.Left()));
        Cursor chunk(body.Here() + 6, chunkSize - 6, sizes.Where() + Say(" (type %04X)", type));
        body.Skip(chunkSize, "chunk");
        ReadChunk(frame, type, chunk);
    }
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
        Note("slices", 1);
        break;
    case kTilesetChunk:
        Note("tilesets", 1);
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
        if (static_cast<size_t>(level) > lastAtLevel_.size())
            c.Fail(Say("layer '%s' is %d levels deep under a layer of level %zu", layer.name.c_str(), level,
                       lastAtLevel_.size() - 1));
        layer.parent = lastAtLevel_[static_cast<size_t>(level) - 1];
        if (file_.layers[static_cast<size_t>(layer.parent)].type != AseLayer::kGroup)
            c.Fail(Say("layer '%s' lies inside '%s', which is not a group", layer.name.c_str(),
                       file_.layers[static_cast<size_t>(layer.parent)].name.c_str()));
    }
    lastAtLevel_.resize(static_cast<size_t>(level) + 1);
    lastAtLevel_[static_cast<size_t>(level)] = index;
    if (layer.type == AseLayer::kTilemap)
        Note(Say("tilemap layer '%s'", layer.name.c_str()), 1);
    else if (layer.flags & AseLayer::kReference)
        Note(Say("reference layer '%s'", layer.name.c_str()), 1);
    file_.layers.push_back(std::move(layer));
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
    if (cel.layer >= static_cast<int>(file_.layers.size()))
        c.Fail(Say("a cel of layer %d, but the file has %zu layers", cel.layer, file_.layers.size()));
    const AseLayer& layer = file_.layers[static_cast<size_t>(cel.layer)];
    if (layer.type == AseLayer::kTilemap)
        return;  // noted with the layer
    if (layer.type == AseLayer::kGroup)
        c.Fail(Say("a cel in group '%s', which holds layers, not pixels", layer.name.c_str()));
    if (celAt_.count({cel.layer, frame}) != 0)
        c.Fail(Say("a second cel of layer '%s' in one frame", layer.name.c_str()));
    switch (type) {
    case 0:
    case 2:
        ReadPixels(frame, cel, type == 2, c);
        break;
    case 1: {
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
        break;
    }
    case 3:
        c.Fail(Say("a tilemap cel in layer '%s', which is not a tilemap layer", layer.name.c_str()));
    default:
        c.Fail(Say("unknown cel type %u in layer '%s'", type, layer.name.c_str()));
    }
    celAt_[{cel.layer, frame}] = file_.cels.size();
    file_.cels.push_back(cel);
}

void Reader::ReadPixels(int frame, AseCel& cel, bool compressed, Cursor& c)
{
    const int width = static_cast<int>(c.U16("cel width"));
    const int height = static_cast<int>(c.U16("cel height"));
    if (width > file_.width || height > file_.height)
        c.Fail(Say("a cel of %d x %d pixels, larger than the %d x %d canvas", width, height, file_.width,
                   file_.height));
    if (width == 0 || height == 0)
        return;  // nothing to show: a frame without image
    const size_t bytesPerPixel = static_cast<size_t>(file_.depth / 8);
    const size_t bytes = static_cast<size_t>(width) * height * bytesPerPixel;
    std::vector<uint8_t> stored;
    if (compressed) {
        if (bytes > static_cast<uint64_t>(c.Left()) * kMostInflateRatio + 1024)
            c.Fail(Say("a cel of %d x %d pixels cannot be in %zu compressed bytes", width, height, c.Left()));
        stored.resize(bytes);
        InflateInto(c.Here(), c.Left(), stored, c);
    } else {
        c.Need(bytes, "the cel's pixels");
        stored.assign(c.Here(), c.Here() + bytes);
    }
    AseImage image;
    image.width = width;
    image.height = height;
    cel.image = static_cast<int>(file_.images.size());
    const size_t pixels = static_cast<size_t>(width) * height;
    if (file_.depth == 32) {
        image.rgba = std::move(stored);
    } else if (file_.depth == 16) {
        image.rgba.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* o = &image.rgba[i * 4];
            o[0] = o[1] = o[2] = stored[i * 2];
            o[3] = stored[i * 2 + 1];
        }
    } else {
        // Indices take the colours of the palette as it stands at the end of the frame.
        pending_.push_back({cel.image, std::move(stored)});
    }
    (void)frame;
    file_.images.push_back(std::move(image));
}

void Reader::ResolveIndexed(int frame)
{
    for (PendingIndexed& p : pending_) {
        AseImage& image = file_.images[static_cast<size_t>(p.image)];
        image.rgba.assign(p.indices.size() * 4, 0);
        for (size_t i = 0; i < p.indices.size(); ++i) {
            const uint32_t index = p.indices[i];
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
        if (tag.from > tag.to || tag.to >= headerFrames_)
            c.Fail(Say("tag '%s' runs from frame %d to %d, outside the %d frames", tag.name.c_str(), tag.from,
                       tag.to, headerFrames_));
        if (tag.direction > AseTag::kPingPongReverse)
            c.Fail(Say("tag '%s' has the unknown direction %d", tag.name.c_str(), tag.direction));
        file_.tags.push_back(std::move(tag));
    }
}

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
    palette_.resize(size, PackColour(0, 0, 0, 255));
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t flags = c.U16("palette entry flags");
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
        index += c.U8("palette skip");
        uint32_t colours = c.U8("palette colours");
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

const char* AsepriteBlendModeName(int mode)
{
    static const char* const kNames[] = {
        "Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",    "Lighten", "Color Dodge",
        "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion", "Hue",     "Saturation",
        "Color",      "Luminosity", "Addition",   "Subtract",   "Divide"};
    return mode >= 0 && mode < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[mode] : "unknown";
}

AsepriteFile AsepriteFile::Read(const uint8_t* data, size_t size)
{
    return Reader(data, size).Run();
}

bool AsepriteFile::VisibleInHierarchy(int layer) const
{
    for (int at = layer; at >= 0; at = layers[static_cast<size_t>(at)].parent)
        if ((layers[static_cast<size_t>(at)].flags & AseLayer::kVisible) == 0)
            return false;
    return true;
}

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
