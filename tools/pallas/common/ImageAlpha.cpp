// Alpha and colour keys of the tool's images: which images carry alpha or
// are keyed, alpha into the colour key, trimming by alpha, and the BMPs and
// PNGs that keep alpha for other programs.
#include "common/ImageAlpha.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "PallasCore.h"
#include "common/Tool.h"
#include "common/Bytes.h"

namespace pallas {

namespace {

// Uncompressed rows of the given depth whose buffer holds every row.
bool HasWholeRows(const PLImage& image, int depth)
{
    // A product taken in 64 bits cannot wrap, so an oversized pitch and height cannot pass the
    // size test. The flag test needs the uncompressed bit set and the run-length bit clear.
    const PLImageHeader& h = *image.GetHeader();
    return h.depth == depth && (h.flags & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED &&
           image.GetPixelBuffer() != nullptr && static_cast<uint64_t>(image.GetPitch()) * h.height <= h.size;
}

}  // namespace

bool HasTransparency(const Rgba& picture)
{
    // Index 3 is the first pixel's alpha and each step of 4 reaches the next one. An empty picture
    // gives false, so PictureToImage makes it 24 bits deep.
    for (size_t i = 3; i < picture.pixels.size(); i += 4)
        if (picture.pixels[i] != 255)
            return true;
    return false;
}

bool CarriesAlpha(const PLImage& image)
{
    // Other depths have no fourth byte to read, and the loop below relies on every row lying
    // inside the buffer.
    if (!HasWholeRows(image, 32))
        return false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const unsigned char* row = image.GetPixelAddress(0, y);
        for (int x = 0; x < image.GetWidth(); ++x)
            if (row[4 * x + 3] != 0)
                return true;
    }
    return false;
}

bool IsKeyedSprite(const PLImage& image)
{
    return (image.GetHeader()->flags & PL_IMAGE_RLE) != 0;
}

void PictureToImage(const Rgba& picture, PLImage& image)
{
    RgbaToImage(picture, HasTransparency(picture) ? 32 : 24, image);
    // A 24-bit image fails CarriesAlpha too, so the depth test keeps the note from opaque
    // pictures. What is left is a 32-bit image whose alphas are all 0.
    if (!picture.pixels.empty() && !CarriesAlpha(image) && image.GetHeader()->depth == 32)
        std::fprintf(stderr, "pallas: note: every pixel of the picture is transparent, and a "
                             "32-bit image whose fourth bytes are all 0 reads as opaque\n");
}

Keying AlphaToKey(PLImage& image, int threshold)
{
    // A copy, not a reference: RgbaToImage rebuilds the image below, and the key, offsets and
    // original size are put back from here.
    const PLImageHeader before = *image.GetHeader();
    Rgba picture = ImageToRgba(image, false);
    Keying keying;
    // The image's own key, which need not be the one a new image starts with.
    const uint8_t key[3] = {static_cast<uint8_t>(before.colorKey >> 16),
                            static_cast<uint8_t>(before.colorKey >> 8),
                            static_cast<uint8_t>(before.colorKey)};
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        uint8_t* p = &picture.pixels[i];
        // The comparison is strict: with a threshold of 128, alpha 127 becomes the key and 128
        // stays. A threshold of 0 keys nothing.
        if (p[3] < threshold) {
            std::memcpy(p, key, 3);
            ++keying.transparent;
        } else if (std::memcmp(p, key, 3) == 0) {
            // Only counted, not changed: such a pixel can no longer be told from a keyed one
            // afterwards, and the caller learns how many there are.
            ++keying.keyColoured;
        }
        // Pixels that stay keep their colour unblended, whatever their alpha was.
        p[3] = 255;
    }
    RgbaToImage(picture, 24, image);
    PLImageHeader& h = *image.GetHeader();
    h.xOffset = before.xOffset;
    h.yOffset = before.yOffset;
    h.origWidth = before.origWidth;
    h.origHeight = before.origHeight;
    image.SetTransparentColor(before.colorKey);
    return keying;
}

void TrimToAlpha(PLImage& image)
{
    if (!HasWholeRows(image, 32))
        throw ToolError("only uncompressed images can be trimmed");
    const int width = image.GetWidth(), height = image.GetHeight();
    if (width == 0 || height == 0)
        return;  // nothing to trim
    // The box starts inside out, so the first visible pixel sets all four sides. Right and bottom
    // are exclusive: visible pixels at x 3 and 7 give left 3, right 8 and a width of 5.
    int left = width, top = height, right = 0, bottom = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image.GetPixelAddress(0, y);
        for (int x = 0; x < width; ++x)
            if (row[4 * x + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                // Rows are visited downwards, so the latest visible one is the lowest and no max
                // is needed.
                bottom = y + 1;
            }
    }
    if (left >= right) {  // nothing visible: one pixel stays, as Shrink leaves one
        left = top = 0;
        right = bottom = 1;
    }
    const size_t rowBytes = static_cast<size_t>(right - left) * 4;
    // The kept rows are copied out first because Create below replaces the pixels they come from.
    std::vector<unsigned char> kept;
    for (int y = top; y < bottom; ++y) {
        const unsigned char* from = image.GetPixelAddress(left, y);
        kept.insert(kept.end(), from, from + rowBytes);
    }
    PLImageHeader header = *image.GetHeader();
    image.Create(PL_IMAGE_UNCOMPRESSED, right - left, bottom - top, 32, -1, nullptr);
    if (image.GetPixelBuffer() == nullptr)
        throw ToolError("out of memory");
    for (int y = 0; y < bottom - top; ++y)
        std::memcpy(image.GetPixelAddress(0, y), &kept[static_cast<size_t>(y) * rowBytes], rowBytes);
    std::memset(image.GetPixelBuffer() + image.GetHeader()->size - 4, 0, 4);
    // The old header goes back over the new one to keep its other fields, so the three that
    // describe the new buffer must be taken over first.
    header.width = image.GetHeader()->width;
    header.height = image.GetHeader()->height;
    header.size = image.GetHeader()->size;
    header.xOffset = static_cast<uint16_t>(left);
    header.yOffset = static_cast<uint16_t>(top);
    header.origWidth = static_cast<uint16_t>(width);
    header.origHeight = static_cast<uint16_t>(height);
    *image.GetHeader() = header;
    image.SetTransparentColor(header.colorKey);
}

std::vector<unsigned char> EncodeAlphaBmp(const PLImage& image)
{
    // Alpha that is all 0 is not refused here, and would be written as wholly transparent;
    // EncodeBmp asks CarriesAlpha before it calls this.
    if (!HasWholeRows(image, 32))
        throw ToolError("a BMP with alpha is made of 32-bit rows");
    const uint32_t kFileHeader = 14, kV5Header = 124;
    const PLImageHeader& h = *image.GetHeader();
    // Four-byte pixels already end on the 4-byte boundary BMP rows need, so there is no padding.
    // An image 2 wide and 3 high has rows of 8 bytes and a file of 14 + 124 + 24 = 162.
    const uint64_t row = static_cast<uint64_t>(h.width) * 4;
    const uint64_t fileSize = kFileHeader + kV5Header + row * h.height;
    if (fileSize > UINT32_MAX)
        throw ToolError("the image's rows do not fit a BMP");
    // Zero filling settles every header field not written below.
    std::vector<unsigned char> b(static_cast<size_t>(fileSize), 0);
    b[0] = 'B';
    b[1] = 'M';
    Write32(&b[2], static_cast<uint32_t>(fileSize));
    Write32(&b[10], kFileHeader + kV5Header);
    unsigned char* v5 = &b[kFileHeader];
    Write32(v5 + 0, kV5Header);
    Write32(v5 + 4, h.width);
    Write32(v5 + 8, h.height);  // positive: rows bottom-up
    Write16(v5 + 12, 1);        // planes
    Write16(v5 + 14, 32);
    Write32(v5 + 16, 3);  // bit fields
    Write32(v5 + 20, static_cast<uint32_t>(row * h.height));
    Write32(v5 + 24, 2835);  // 72 dots an inch
    Write32(v5 + 28, 2835);
    // Pixels are blue, green, red, alpha in memory: little-endian words
    // with red in bits 16-23 and alpha at the top.
    Write32(v5 + 40, 0x00FF0000);
    Write32(v5 + 44, 0x0000FF00);
    Write32(v5 + 48, 0x000000FF);
    Write32(v5 + 52, 0xFF000000);
    Write32(v5 + 56, 0x73524742);  // colour space "sRGB"
    Write32(v5 + 108, 4);          // rendering intent: pictures
    // The top row goes last: with a height of 3, row 0 lands in slot 2.
    for (int y = 0; y < h.height; ++y)
        std::memcpy(&b[kFileHeader + kV5Header + static_cast<size_t>(h.height - 1 - y) * row],
                    image.GetPixelAddress(0, y), static_cast<size_t>(row));
    return b;
}

std::vector<unsigned char> EncodeImagePng(const PLImage& image, bool keyed)
{
    // With the key applied, key-coloured pixels count as transparency in the next line, which
    // decides whether the PNG gets an alpha channel.
    const Rgba picture = ImageToRgba(image, keyed || IsKeyedSprite(image));
    return EncodePng(picture, HasTransparency(picture));
}

}  // namespace pallas
