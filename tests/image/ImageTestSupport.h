// Shared helpers of the image tests: an image subclass that shows the
// protected state, and byte helpers for streams and pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/CMemFile.h"
#include "image/PLImage.h"

typedef std::vector<unsigned char> Bytes;

// Exposes the protected members and operations that the tests check.
class ProbeImage : public PLImage {
public:
    uint32_t PixelColor() const { return pixelColor; }
    void SetRasterOp(uint32_t op) { rasterOp = op; }
    int FormatIndex() const { return formatIndex; }
    RECT Bounds(unsigned long key)
    {
        RECT r;
        EXPECT_EQ(MinimumBoundingRectangle(key, r), 1);
        return r;
    }
};

// The content of a memory stream.
inline Bytes Content(const CMemFile& file)
{
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// A pixel's bytes.
inline Bytes PixelBytes(const PLImage& image, int x, int y)
{
    const unsigned char* p = image.GetPixelAddress(x, y);
    return Bytes(p, p + image.GetBytesPerPixel());
}

// Writes a little-endian pixel value.
inline void SetPixelValue(PLImage& image, int x, int y, uint32_t value)
{
    unsigned char* p = image.GetPixelAddress(x, y);
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint32_t PixelValue(const PLImage& image, int x, int y)
{
    const unsigned char* p = image.GetPixelAddress(x, y);
    uint32_t value = 0;
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// Fills every pixel of an image with one value.
inline void FillWith(PLImage& image, uint32_t value)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            SetPixelValue(image, x, y, value);
}

// Little-endian field writers for building files in tests.
inline void Put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void Put32(Bytes& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline uint32_t Get32(const Bytes& in, size_t at)
{
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

inline uint32_t Get16(const Bytes& in, size_t at)
{
    return in[at] | in[at + 1] << 8;
}
