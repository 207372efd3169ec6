// A small writer of Aseprite files for the tests: the header, frames and the
// chunks the import reads or skips, laid out as the editor lays them out
// (128-byte header, 16-byte frame headers, chunks of size + type + body).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace asetest {

using Bytes = std::vector<uint8_t>;

// Integers go out low byte first, and the casts drop anything above 16 bits: 0x12345 becomes the
// bytes 45 23.
inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writing the low half first keeps the whole value little-endian, so 300 (0x12C) becomes 2C 01 00
// 00.
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The 16-bit count is in bytes and no terminator follows. A string must stay below 65536 bytes, or
// the count would no longer match the text behind it.
inline void PutString(Bytes& b, const std::string& s)
{
    Put16(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
inline void Zeros(Bytes& b, size_t n)
{
    b.insert(b.end(), n, 0);
}

// The size field counts itself (4 bytes) and the type (2) as well as the body, so an empty body
// gives 6. The body has to be complete before this is called, because its size is written in front
// of it.
inline Bytes Chunk(uint32_t type, const Bytes& body)
{
    Bytes c;
    Put32(c, static_cast<uint32_t>(body.size() + 6));
    Put16(c, type);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

enum LayerFlags { kVisible = 1, kEditable = 2, kBackground = 8, kReference = 64 };

inline Bytes Layer(const std::string& name, int flags = kVisible | kEditable, int type = 0, int level = 0,
                   int blend = 0, int opacity = 255)
{
    Bytes b;
    Put16(b, static_cast<uint32_t>(flags));
    Put16(b, static_cast<uint32_t>(type));
    Put16(b, static_cast<uint32_t>(level));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<uint32_t>(blend));
    b.push_back(static_cast<uint8_t>(opacity));
    Zeros(b, 3);
    PutString(b, name);
    // Only tilemap layers (type 2) carry this extra field. The index is fixed at 0, so the tileset
    // meant for such a layer has to be written with id 0.
    if (type == 2)
        Put32(b, 0);  // tileset index
    return Chunk(0x2004, b);
}

// The 16 bytes that start each cel chunk here. The type decides what the caller must append: 0 raw
// pixels, 1 a frame link, 2 compressed pixels, 3 a compressed tilemap.
inline Bytes CelHeader(int layer, int x, int y, int opacity, int type)
{
    Bytes b;
    Put16(b, static_cast<uint32_t>(layer));
    // Positions may be negative. The mask keeps the low 16 bits of the two's complement form, so
    // -3 is stored as 0xFFFD, which a reader of signed words takes back as -3.
    Put16(b, static_cast<uint32_t>(x) & 0xFFFF);
    Put16(b, static_cast<uint32_t>(y) & 0xFFFF);
    b.push_back(static_cast<uint8_t>(opacity));
    Put16(b, static_cast<uint32_t>(type));
    Put16(b, 0);  // z-index
    Zeros(b, 5);
    return b;
}

// `pixels` in the file's pixel form (4, 2 or 1 bytes a pixel), rows from the top.
inline Bytes Cel(int layer, int x, int y, int opacity, int width, int height, const Bytes& pixels,
                 bool compressed)
{
    Bytes b = CelHeader(layer, x, y, opacity, compressed ? 2 : 0);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    if (compressed) {
        // size goes into compress2 as the capacity of the buffer and comes back as the length
        // used. Only that many bytes are appended, since the rest of packed is slack.
        uLongf size = compressBound(static_cast<uLong>(pixels.size()));
        Bytes packed(size);
        compress2(packed.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), 9);
        b.insert(b.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    } else {
        b.insert(b.end(), pixels.begin(), pixels.end());
    }
    return Chunk(0x2005, b);
}

// Stands for the cel of the same layer in another frame, counted from 0. The chunk holds no
// pixels, only that frame's number after the common header.
inline Bytes LinkedCel(int layer, int frame)
{
    Bytes b = CelHeader(layer, 0, 0, 255, 1);
    Put16(b, static_cast<uint32_t>(frame));
    return Chunk(0x2005, b);
}

struct Tag {
    int from, to, direction, repeat;
    std::string name;
};

// Each tag takes 17 fixed bytes (2 + 2 + 1 + 2 + 10) and then its name, so entries vary in length
// and can only be read in sequence.
inline Bytes Tags(const std::vector<Tag>& tags)
{
    Bytes b;
    Put16(b, static_cast<uint32_t>(tags.size()));
    Zeros(b, 8);
    for (const Tag& t : tags) {
        Put16(b, static_cast<uint32_t>(t.from));
        Put16(b, static_cast<uint32_t>(t.to));
        b.push_back(static_cast<uint8_t>(t.direction));
        Put16(b, static_cast<uint32_t>(t.repeat));
        Zeros(b, 10);
        PutString(b, t.name);
    }
    return Chunk(0x2018, b);
}

// Colours as bytes r, g, b, a.
inline Bytes Palette(const std::vector<uint32_t>& rgba)
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(rgba.size()));
    Put32(b, 0);
    // First and last index are inclusive: four colours give 0 and 3. The list must not be empty,
    // since size() - 1 would wrap around.
    Put32(b, static_cast<uint32_t>(rgba.size() - 1));
    Zeros(b, 8);
    for (uint32_t c : rgba) {
        // Zero entry flags mean that no colour name follows the four bytes.
        Put16(b, 0);
        // Red sits in the top byte of the number, so 0xFF800040 is written as FF 80 00 40.
        b.push_back(static_cast<uint8_t>(c >> 24));
        b.push_back(static_cast<uint8_t>(c >> 16));
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c));
    }
    return Chunk(0x2019, b);
}

// Flag 1 announces a text and no colour. User data belongs to the chunk before it, so its place in
// a frame's chunk list matters.
inline Bytes UserData(const std::string& text)
{
    Bytes b;
    Put32(b, 1);
    PutString(b, text);
    return Chunk(0x2020, b);
}

// A slice key: frame, x, y, w, h, then the centre (x, y, w, h) and the pivot
// (x, y), written when the slice's flags say so (1 nine-slice, 2 pivot).
using SliceKey = std::vector<int32_t>;

inline Bytes Slice(const std::string& name, uint32_t flags = 0,
                   const std::vector<SliceKey>& keys = {{0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0}})
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(keys.size()));
    Put32(b, flags);
    Put32(b, 0);
    PutString(b, name);
    for (const SliceKey& k : keys) {
        for (size_t i = 0; i < 5; ++i)
            Put32(b, static_cast<uint32_t>(k[i]));
        if (flags & 1)
            for (size_t i = 5; i < 9; ++i)
                Put32(b, static_cast<uint32_t>(k[i]));
        // The pivot is read from places 9 and 10 even when the nine-slice flag is off, so a
        // pivot-only key still needs all eleven numbers, with fillers for the centre.
        if (flags & 2)
            for (size_t i = 9; i < 11; ++i)
                Put32(b, static_cast<uint32_t>(k[i]));
    }
    return Chunk(0x2022, b);
}

inline Bytes Compressed(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    // Cuts the buffer from its worst-case size to the real stream, so that callers can store
    // packed.size() as the data length.
    packed.resize(size);
    return packed;
}

// A tileset of `count` tiles kept in the file (flags 2, and 4: tile 0 is
// the empty tile), `pixels` the tiles stacked from the top.
inline Bytes Tileset(uint32_t id, uint32_t count, int tileWidth, int tileHeight, const Bytes& pixels,
                     uint32_t flags = 2 | 4)
{
    Bytes b;
    Put32(b, id);
    Put32(b, flags);
    Put32(b, count);
    Put16(b, static_cast<uint32_t>(tileWidth));
    Put16(b, static_cast<uint32_t>(tileHeight));
    Put16(b, 1);
    Zeros(b, 14);
    PutString(b, "tiles");
    const Bytes packed = Compressed(pixels);
    Put32(b, static_cast<uint32_t>(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
    return Chunk(0x2023, b);
}

// Tile bits of 32-bit tilemaps as the editor writes them.
enum TileBits : uint32_t { kTileId = 0x1FFFFFFF, kFlipX = 0x80000000, kFlipY = 0x40000000, kFlipD = 0x20000000 };

// Columns and rows count tiles, not pixels. Each tile is one 32-bit word of id and flip bits: tile
// 3 flipped in x is 0x80000003, stored as 03 00 00 80.
inline Bytes TilemapCel(int layer, int x, int y, int columns, int rows, const std::vector<uint32_t>& tiles)
{
    Bytes b = CelHeader(layer, x, y, 255, 3);
    Put16(b, static_cast<uint32_t>(columns));
    Put16(b, static_cast<uint32_t>(rows));
    Put16(b, 32);
    // The masks tell the reader how to split each tile word; their order is fixed as id, x flip, y
    // flip, diagonal flip.
    Put32(b, kTileId);
    Put32(b, kFlipX);
    Put32(b, kFlipY);
    Put32(b, kFlipD);
    Zeros(b, 10);
    Bytes raw;
    for (uint32_t t : tiles)
        Put32(raw, t);
    const Bytes packed = Compressed(raw);
    b.insert(b.end(), packed.begin(), packed.end());
    return Chunk(0x2005, b);
}

struct Frame {
    int duration;
    std::vector<Bytes> chunks;
};

// flags: 1 layer opacity valid (as the editor writes), 2 groups composed on their own.
inline Bytes File(int width, int height, int depth, const std::vector<Frame>& frames,
                  int transparentIndex = 0, uint32_t flags = 1)
{
    Bytes b;
    Put32(b, 0);  // size, below
    Put16(b, 0xA5E0);
    Put16(b, static_cast<uint32_t>(frames.size()));
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    Put16(b, static_cast<uint32_t>(depth));
    Put32(b, flags);
    Put16(b, 100);  // old speed
    Put32(b, 0);
    Put32(b, 0);
    b.push_back(static_cast<uint8_t>(transparentIndex));
    Zeros(b, 3);
    Put16(b, depth == 8 ? 256 : 0);
    b.push_back(1);
    b.push_back(1);
    // The fields above fill 36 bytes, so this adds 92 and the first frame starts at byte 128. The
    // count is worked out from b, so it holds while the fields stay within 128 bytes.
    Zeros(b, 128 - b.size());
    for (const Frame& f : frames) {
        Bytes body;
        for (const Bytes& c : f.chunks)
            body.insert(body.end(), c.begin(), c.end());
        // The frame's size includes its own 16-byte header, so a frame without chunks has size 16.
        Put32(b, static_cast<uint32_t>(body.size() + 16));
        Put16(b, 0xF1FA);
        // The chunk count is stored twice, in the old 16-bit field here and in the newer 32-bit
        // one below.
        Put16(b, static_cast<uint32_t>(f.chunks.size()));
        Put16(b, static_cast<uint32_t>(f.duration));
        Zeros(b, 2);
        Put32(b, static_cast<uint32_t>(f.chunks.size()));
        b.insert(b.end(), body.begin(), body.end());
    }
    // The total is known only once all frames are in, so the four placeholder bytes at the start
    // are overwritten now, low byte first.
    const uint32_t size = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    return b;
}

}  // namespace asetest
