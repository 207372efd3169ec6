// Image object: creation, attachment, buffer layout.
#include "image/PLImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Keeps an image's header, its derived layout and its pixel buffer in step. Create fills the
// header first, because the format entry, pixel size and pitch are all derived from it, and the
// buffer size in turn from the pitch. The ownsPixels flag travels with the pixels pointer and
// decides whether the buffer is freed on release, so the two must change together.
const PLPixelFormat pixelFormats[8] = {
    {0x1F, 0x1F, 0x1F, 0x01, 10, 3, 5, 3, 0, 3, 15, 7},
    {0x1F, 0x3F, 0x1F, 0x00, 11, 3, 5, 2, 0, 3, 0, 0},
    {0xFF, 0xFF, 0xFF, 0x00, 16, 0, 8, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0x00, 0, 0, 8, 0, 16, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 8, 0, 0, 0, 24, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 8, 0, 16, 0, 24, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 24, 0, 16, 0, 8, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 16, 0, 24, 0, 0, 0},
};

int PLFormatIndexForDepth(int depth)
{
    switch (depth) {
    case 15:
        return 0;
    case 16:
        return 1;
    case 24:
        // Entry 3 leaves a 0xRRGGBB value's bytes where they are (shifts 0, 8, 16); entry 2 would
        // swap the outer two.
        return 3;
    case 32:
        return 5;
    default:
        return -1;
    }
}

PL_IMPLEMENT_DYNCREATE(PLImage, CObject, 0xFFFF)

PLImage::PLImage()
    : color(0), pixelColor(0), format(nullptr), formatIndex(-1), rasterOp(0), transparentColor(0),
      bytesPerPixel(-1), pitch(-1), header(), ownsPixels(1), pixels(nullptr)
{
}

PLImage::~PLImage()
{
    ReleasePixels();
}

void PLImage::ReleasePixels(const void* keep)
{
    // The pointer is not reset, so a caller that goes on using the image must set it next.
    if (ownsPixels != 0 && pixels != nullptr && pixels != keep)
        std::free(pixels);
}

void PLImage::SelectFormat()
{
    formatIndex = PLFormatIndexForDepth(header.depth);
    format = formatIndex >= 0 ? &pixelFormats[formatIndex] : nullptr;
}

void PLImage::UpdatePointers()
{
    // Depth 15 divided by 8 would give one byte a pixel instead of two.
    const int bits = header.depth == 15 ? 16 : header.depth;
    bytesPerPixel = bits / 8;
    // Rounds up to whole 32-bit words: 3 pixels at depth 24 are 72 bits, so 3 words, a pitch of
    // 12.
    pitch = static_cast<int32_t>(((static_cast<int64_t>(header.width) * bits + 31) / 32) * 4);
}

int PLImage::Create(unsigned long flags, int width, int height, int depth, int, void* buffer)
{
    std::memset(&header, 0, sizeof header);
    header.flags = static_cast<uint32_t>(flags);
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.depth = static_cast<uint8_t>(depth);
    header.origWidth = header.width;
    header.origHeight = header.height;
    header.colorKey = 0x00FF00;
    SelectFormat();
    UpdatePointers();

    // Must run before ownsPixels changes, since the flag still describes the old buffer; passing
    // the current buffer back in keeps it alive.
    ReleasePixels(buffer);
    pixels = static_cast<unsigned char*>(buffer);
    ownsPixels = buffer == nullptr ? 1 : 0;

    int result = 1;
    if ((flags & PL_IMAGE_UNCOMPRESSED) != 0) {
        // Computed in 64 bits: 65535 x 65535 at depth 32 needs about 17 GB, which would wrap in
        // 32.
        const uint64_t size = static_cast<uint64_t>(pitch) * header.height + 4;
        if (size > UINT32_MAX) {
            pixels = nullptr;
            ownsPixels = 1;
            return 0;
        }
        header.size = static_cast<uint32_t>(size);
        if (buffer == nullptr) {
            pixels = static_cast<unsigned char*>(std::malloc(header.size));
            if (pixels == nullptr) {
                header.size = 0;
                result = 0;
            } else {
                ClearBytesOutsidePixels();
            }
        }
    }
    return result;
}

// The pixels of a new buffer are the caller's to draw; the row padding and
// the spare bytes after the rows are cleared so that a saved image never
// carries whatever the heap held before.
void PLImage::ClearBytesOutsidePixels()
{
    const uint32_t rowBytes = static_cast<uint32_t>(header.width) * bytesPerPixel;
    if (static_cast<uint32_t>(pitch) > rowBytes)
        for (uint32_t y = 0; y < header.height; ++y)
            std::memset(pixels + static_cast<size_t>(y) * pitch + rowBytes, 0, pitch - rowBytes);
    // Create counted these 4 bytes in size, so the subtraction cannot wrap even with no rows.
    std::memset(pixels + header.size - 4, 0, 4);
}

void* PLImage::Attach(void* buffer)
{
    void* previous = pixels;
    pixels = static_cast<unsigned char*>(buffer);
    // The old ownership is lost here, so ask OwnsPixels before attaching.
    ownsPixels = buffer == nullptr ? 1 : 0;
    return previous;
}
