// The fields of a BMP's headers that the tool reads, each at its offset
// once: the 14-byte file header, then either the 12-byte core header (16-bit
// sizes) or the 40-byte header, whose larger versions (108 and 124 bytes)
// begin alike. Whoever routes, shows, checks or decodes a BMP reads it here.
#pragma once

#include <cstdint>
#include <vector>

namespace pallas {

struct BmpHeader {
    uint32_t dataOffset = 0;  // where the pixel rows begin
    uint32_t headerSize = 0;  // of the bitmap header: 12, 40, 108 or 124
    int32_t width = 0;
    int32_t height = 0;  // negative: rows from the top (never in a core header)
    uint32_t bits = 0;   // per pixel
    // The fields below are 0 in a core header.
    uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t imageSize = 0;
    uint32_t colours = 0;    // entries of the colour table; 0 means 2^bits
    uint32_t masks[3] = {};  // red, green, blue bit fields, when hasMasks
    bool hasMasks = false;   // the bytes reach past the 40-byte header's masks
};

// Reads the headers of BMP bytes ("BM" checked by the caller). Returns false
// when the bytes end inside the bitmap header, before byte 26 for a core
// header or before byte 54 for any other; then only dataOffset and
// headerSize are read, if the bytes reach them.
bool ReadBmpHeader(const std::vector<unsigned char>& bytes, BmpHeader& header);

}  // namespace pallas
