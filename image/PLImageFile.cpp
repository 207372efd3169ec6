// The library's image file: "PLIM", version 256, the length of what follows,
// the 40-byte header and the pixel buffer as it lies in memory (rows or a
// run-length stream). By convention such files carry the extension ".pli".
//
// Load checks every size the file claims against what the stream really has
// left before it allocates anything.
#include <cstdlib>
#include <cstring>

#include "image/PLImage.h"
#include "core/internal/PLBytes.h"

namespace {

const unsigned char kSignature[4] = {'P', 'L', 'I', 'M'};
const uint32_t kVersion = 256;
const uint32_t kPreambleSize = 12;
const uint32_t kHeaderSize = 40;

void EncodeHeader(const PLImageHeader& h, unsigned char* out)
{
    using namespace PLBytes;
    Write16(out + 0, h.width);
    Write16(out + 2, h.height);
    out[4] = h.depth;
    out[5] = h.type;
    out[6] = h.reserved[0];
    out[7] = h.reserved[1];
    Write32(out + 8, h.flags);
    Write32(out + 12, h.redMask);
    Write32(out + 16, h.greenMask);
    Write32(out + 20, h.blueMask);
    Write16(out + 24, h.xOffset);
    Write16(out + 26, h.yOffset);
    Write16(out + 28, h.origWidth);
    Write16(out + 30, h.origHeight);
    Write32(out + 32, h.colorKey);
    Write32(out + 36, h.size);
}

void DecodeHeader(const unsigned char* in, PLImageHeader& h)
{
    using namespace PLBytes;
    h.width = static_cast<uint16_t>(Read16(in + 0));
    h.height = static_cast<uint16_t>(Read16(in + 2));
    h.depth = in[4];
    h.type = in[5];
    h.reserved[0] = in[6];
    h.reserved[1] = in[7];
    h.flags = Read32(in + 8);
    h.redMask = Read32(in + 12);
    h.greenMask = Read32(in + 16);
    h.blueMask = Read32(in + 20);
    h.xOffset = static_cast<uint16_t>(Read16(in + 24));
    h.yOffset = static_cast<uint16_t>(Read16(in + 26));
    h.origWidth = static_cast<uint16_t>(Read16(in + 28));
    h.origHeight = static_cast<uint16_t>(Read16(in + 30));
    h.colorKey = Read32(in + 32);
    h.size = Read32(in + 36);
}

// Bytes that uncompressed rows of this header need: pitch x height + 4.
uint64_t RowBytes(const PLImageHeader& h)
{
    const uint64_t bits = h.depth == 15 ? 16 : h.depth;
    return (h.width * bits + 31) / 32 * 4 * h.height + 4;
}

}  // namespace

int PLImage::Load(CFile* file, int headerOnly)
{
    unsigned char preamble[kPreambleSize];
    if (file->Read(preamble, kPreambleSize) < kPreambleSize)
        return PL_LOAD_SHORT_PREAMBLE;
    if (std::memcmp(preamble, kSignature, sizeof kSignature) != 0)
        return PL_LOAD_BAD_SIGNATURE;
    if (PLBytes::Read32(preamble + 4) != kVersion)
        return PL_LOAD_BAD_VERSION;

    ReleasePixels();
    pixels = nullptr;
    ownsPixels = 1;

    // Read over the current header's bytes, so that a short read leaves the
    // header partly overwritten, as with a direct read.
    unsigned char raw[kHeaderSize];
    EncodeHeader(header, raw);
    const uint32_t got = file->Read(raw, kHeaderSize);
    DecodeHeader(raw, header);
    if (got < kHeaderSize)
        return PL_LOAD_SHORT_HEADER;
    if (headerOnly != 0)
        return PL_LOAD_OK;

    const bool rows = (header.flags & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED;
    if (rows && header.size < RowBytes(header))
        return PL_LOAD_SIZE_TOO_SMALL;
    if (header.size > PLBytes::BytesLeft(*file))
        return PL_LOAD_SHORT_PIXELS;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(header.size > 0 ? header.size : 1));
    if (buffer == nullptr)
        return PL_LOAD_OUT_OF_MEMORY;
    if (file->Read(buffer, header.size) < header.size) {
        std::free(buffer);
        return PL_LOAD_SHORT_PIXELS;
    }
    pixels = buffer;
    SelectFormat();
    UpdatePointers();
    SetTransparentColor(header.colorKey);
    return PL_LOAD_OK;
}

int PLImage::Load(const char* name)
{
    CFile file;
    if (!file.Open(name, CFile::modeRead))
        return PL_LOAD_CANNOT_OPEN;
    const int result = Load(&file, 0);
    file.Close();
    return result;
}

int PLImage::Save(CFile* file)
{
    if (pixels == nullptr && header.size > 0)
        return 0;
    unsigned char head[kPreambleSize + kHeaderSize];
    std::memcpy(head, kSignature, sizeof kSignature);
    PLBytes::Write32(head + 4, kVersion);
    PLBytes::Write32(head + 8, header.size + kHeaderSize);
    EncodeHeader(header, head + kPreambleSize);
    file->Write(head, sizeof head);
    if (header.size > 0)
        file->Write(pixels, header.size);
    return PL_SAVE_OK;
}

int PLImage::Save(const char* name)
{
    CFile file;
    if (!file.Open(name, CFile::modeCreate | CFile::modeReadWrite))
        return PL_SAVE_CANNOT_OPEN;
    const int result = Save(&file);
    file.Close();
    return result;
}
