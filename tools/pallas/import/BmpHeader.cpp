// BMP header fields for the pallas tool.
#include "import/BmpHeader.h"

#include "common/Bytes.h"

namespace pallas {

// Fills the struct from fixed byte offsets, by the 12-byte layout or the longer one, and checks
// the size before each group of reads so that short input returns false.
bool ReadBmpHeader(const std::vector<unsigned char>& b, BmpHeader& h)
{
    h = BmpHeader();
    if (b.size() < 18)
        return false;
    h.dataOffset = Read32(&b[10]);
    h.headerSize = Read32(&b[14]);
    if (h.headerSize == 12) {
        if (b.size() < 26)
            return false;
        // Core sizes are 16-bit and unsigned, so they stay within 0 to 65535.
        h.width = static_cast<int32_t>(Read16(&b[18]));
        h.height = static_cast<int32_t>(Read16(&b[20]));
        h.bits = Read16(&b[24]);
        return true;
    }
    if (b.size() < 54)
        return false;
    h.width = static_cast<int32_t>(Read32(&b[18]));
    h.height = static_cast<int32_t>(Read32(&b[22]));
    h.bits = Read16(&b[28]);
    h.compression = Read32(&b[30]);
    h.imageSize = Read32(&b[34]);
    h.colours = Read32(&b[46]);
    // Judged by size alone (54 + 3 * 4 = 66), whatever the compression field says.
    h.hasMasks = b.size() >= 66;
    if (h.hasMasks)
        for (int i = 0; i < 3; ++i)
            h.masks[i] = Read32(&b[54 + 4 * i]);
    return true;
}

}  // namespace pallas
