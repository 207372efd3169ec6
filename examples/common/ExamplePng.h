// Writes a 16-bit (5-6-5) or 24-bit PLImage as a PNG, pixels of the colour
// key transparent: how the examples show what they drew.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PallasCore.h"

// Any depth other than 16 takes the three-byte path, so the caller must pass a 16-bit or 24-bit
// image. Returns false when libpng cannot write the file.
inline bool WriteExamplePng(PLImage& image, const char* path)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const uint32_t key = image.GetHeader()->colorKey;  // 0xRRGGBB
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = image.GetPixelAddress(x, y);
            unsigned char* o = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            bool transparent;
            if (image.GetDepth() == 16) {
                const unsigned v = p[0] | p[1] << 8;
                PLPixel16ToRgb(v, 16, o);
                // The key is cut to 5-6-5 like the pixel, since the dropped low bits could never
                // match: 0x00FF00 gives 63 << 5 = 0x07E0.
                const unsigned k = ((key >> 19) & 31) << 11 | ((key >> 10) & 63) << 5 | ((key >> 3) & 31);
                transparent = v == k;
            } else {
                // Pixels lie blue first in memory, while PNG_FORMAT_RGBA wants red first.
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
                transparent = (p[0] | p[1] << 8 | p[2] << 16) == static_cast<int>(key & 0xFFFFFF);
            }
            o[3] = transparent ? 0 : 255;
        }
    png_image png;
    // libpng's simplified API needs the struct zeroed and its version set before the write.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGBA;
    // Row stride 0 means tightly packed rows, as rgba is filled.
    return png_image_write_to_file(&png, path, 0, rgba.data(), 0, nullptr) != 0;
}
