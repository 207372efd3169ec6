// Shared helpers of the sprite tests: random sprites, and a plain per-pixel
// model of a keyed blit that every drawing is checked against.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/CRect.h"
#include "image/PLImage.h"

namespace sprites_test {

inline uint32_t PixelAt(const PLImage& image, int x, int y)
{
    const unsigned char* p = image.GetPixelAddress(x, y);
    uint32_t value = 0;
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

inline void SetPixelAt(PLImage& image, int x, int y, uint32_t value)
{
    unsigned char* p = image.GetPixelAddress(x, y);
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Fills every byte of the buffer (pitch padding and spare bytes too) from
// the generator, then sets about `keyShare` of the pixels to `key`.
inline void Scatter(PLImage& image, std::mt19937& random, uint32_t key, double keyShare)
{
    unsigned char* p = image.GetPixelBuffer();
    for (uint32_t i = 0; i < image.GetHeader()->size; ++i)
        p[i] = static_cast<unsigned char>(random());
    std::bernoulli_distribution isKey(keyShare);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (isKey(random))
                SetPixelAt(image, x, y, key);
}

// The bytes of the whole buffer, padding and spare bytes included, so that
// a stray write anywhere shows.
inline std::vector<unsigned char> Buffer(const PLImage& image)
{
    const unsigned char* p = image.GetPixelBuffer();
    return std::vector<unsigned char>(p, p + image.GetHeader()->size);
}

// Where and how a blit is asked for: Blit's arguments.
struct Placement {
    const char* name;
    int x, y, width, height, srcX, srcY;
    CRect clip;
    int originX, originY;
};

inline uint32_t Combine(uint32_t d, uint32_t s, int rasterOp)
{
    switch (rasterOp) {
    case 0:
        return s;
    case 1:
        return d & s;
    case 2:
        return d | s;
    case 3:
        return d ^ s;
    default:
        return d;
    }
}

// A keyed blit one pixel at a time: each pixel of the source rectangle
// lands at its position in clip space (trim offsets added), is drawn when
// that position lies inside the clip rectangle, its destination position
// inside the destination and the pixel inside the source, and is left out
// when `transparent` says so.
inline void ModelBlit(const PLImage& source, PLImage& destination, const Placement& p,
                      const std::function<bool(uint32_t)>& transparent, int rasterOp)
{
    const int w = p.width == -1 ? source.GetWidth() : p.width;
    const int h = p.height == -1 ? source.GetHeight() : p.height;
    const PLImageHeader& header = *source.GetHeader();
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int64_t cx = static_cast<int64_t>(p.x) + header.xOffset + i;
            const int64_t cy = static_cast<int64_t>(p.y) + header.yOffset + j;
            if (cx < p.clip.left || cx >= p.clip.right || cy < p.clip.top || cy >= p.clip.bottom)
                continue;
            const int64_t dx = cx - p.clip.left + p.originX;
            const int64_t dy = cy - p.clip.top + p.originY;
            const int sx = p.srcX + i;
            const int sy = p.srcY + j;
            if (dx < 0 || dy < 0 || dx >= destination.GetWidth() || dy >= destination.GetHeight() ||
                sx < 0 || sy < 0 || sx >= source.GetWidth() || sy >= source.GetHeight())
                continue;
            const uint32_t value = PixelAt(source, sx, sy);
            if (transparent(value))
                continue;
            const int x = static_cast<int>(dx), y = static_cast<int>(dy);
            SetPixelAt(destination, x, y, Combine(PixelAt(destination, x, y), value, rasterOp));
        }
    }
}

// Every kind of placement of a 9 x 7 sprite on a 20 x 16 destination: inside,
// cut on each side and at each corner, wholly outside, a sub-rectangle, a
// clip rectangle inside the destination, and clip rectangles and origins
// that reach beyond the destination.
inline std::vector<Placement> Placements()
{
    const CRect all(0, 0, 20, 16);
    const CRect inner(4, 3, 14, 11);
    const CRect beyond(-10, -10, 40, 40);
    return {
        {"inside", 5, 4, -1, -1, 0, 0, all, 0, 0},
        {"cut left", -3, 4, -1, -1, 0, 0, all, 0, 0},
        {"cut right", 15, 4, -1, -1, 0, 0, all, 0, 0},
        {"cut top", 5, -2, -1, -1, 0, 0, all, 0, 0},
        {"cut bottom", 5, 12, -1, -1, 0, 0, all, 0, 0},
        {"top left corner", -3, -2, -1, -1, 0, 0, all, 0, 0},
        {"top right corner", 15, -2, -1, -1, 0, 0, all, 0, 0},
        {"bottom left corner", -3, 12, -1, -1, 0, 0, all, 0, 0},
        {"bottom right corner", 15, 12, -1, -1, 0, 0, all, 0, 0},
        {"outside left", -9, 4, -1, -1, 0, 0, all, 0, 0},
        {"outside right", 20, 4, -1, -1, 0, 0, all, 0, 0},
        {"outside above", 5, -7, -1, -1, 0, 0, all, 0, 0},
        {"outside below", 5, 16, -1, -1, 0, 0, all, 0, 0},
        {"sub-rectangle", 6, 5, 5, 4, 2, 1, all, 0, 0},
        {"sub-rectangle cut left and top", -1, -1, 5, 4, 3, 2, all, 0, 0},
        {"inner clip, each side cut", 2, 1, -1, -1, 0, 0, inner, 4, 3},
        {"inner clip, moved origin", 8, 6, -1, -1, 0, 0, inner, 9, 7},
        {"clip wider than the destination", -4, -3, -1, -1, 0, 0, beyond, -10, -10},
        {"clip wider, cut by the destination's far corner", 15, 12, -1, -1, 0, 0, beyond, -10, -10},
        {"origin past the destination", 0, 0, -1, -1, 0, 0, all, 16, 13},
        {"source rectangle past the source", 3, 3, 12, 10, -2, -1, all, 0, 0},
    };
}

}  // namespace sprites_test
