// Pixel drawing, fills, colour keys and trimming of PLImage.
//
// Each operation picks its routine once per call from the depth (15 and 16
// share one), so the row loops below test nothing per pixel. Colours are
// packed once, in SetColor, into `pixelColor`, repeated to 32 bits so that
// fills store whole words.
#include <cstdlib>
#include <cstring>

#include "image/PLImage.h"
#include "core/internal/PLBytes.h"

namespace {

uint32_t Pack(uint32_t w, const PLPixelFormat& f)
{
    return (((w & 0xFF) >> f.loss0) & f.mask0) << f.shift0 |
           (((w >> 8 & 0xFF) >> f.loss1) & f.mask1) << f.shift1 |
           (((w >> 16 & 0xFF) >> f.loss2) & f.mask2) << f.shift2;
}

uint32_t Unpack16(uint32_t v, const PLPixelFormat& f)
{
    const uint32_t c0 = (((v >> f.shift0) & f.mask0) << f.loss0) & 0xFF;
    const uint32_t c1 = (((v >> f.shift1) & f.mask1) << f.loss1) & 0xFF;
    const uint32_t c2 = (((v >> f.shift2) & f.mask2) << f.loss2) & 0xFF;
    return c0 | c1 << 8 | c2 << 16;
}

// The colour key in a 15- or 16-bit pixel: channel 2 goes to the top field,
// the other way round from SetColor's packing.
uint32_t PackKey(uint32_t w, int depth)
{
    if (depth == 15)
        return ((w >> 16 & 0xF8) << 7) | ((w >> 8 & 0xF8) << 2) | ((w & 0xFF) >> 3);
    return ((w >> 16 & 0xF8) << 8) | ((w >> 8 & 0xFC) << 3) | ((w & 0xFF) >> 3);
}

uint32_t Combine(uint32_t old, uint32_t value, uint32_t rasterOp)
{
    switch (rasterOp) {
    case PL_RASTER_AND:
        return old & value;
    case PL_RASTER_OR:
        return old | value;
    case PL_RASTER_XOR:
        return old ^ value;
    default:
        return value;
    }
}

// Fills `count` pixels of one row; the other rows are copies of it.
void FillRow8(unsigned char* row, int count, uint32_t color)
{
    std::memset(row, static_cast<int>(color & 0xFF), static_cast<size_t>(count));
}

void FillRow16(unsigned char* row, int count, uint32_t color)
{
    int x = 0;
    for (; x + 1 < count; x += 2)
        PLBytes::Write32(row + x * 2, color);
    if (x < count)
        PLBytes::Write16(row + x * 2, color);
}

void FillRow24(unsigned char* row, int count, uint32_t color)
{
    // Four pixels make a 12-byte pattern, which is then copied along the row.
    unsigned char pattern[12];
    for (int i = 0; i < 4; ++i)
        PLBytes::Write24(pattern + i * 3, color);
    const size_t bytes = static_cast<size_t>(count) * 3;
    size_t done = 0;
    for (; done + sizeof pattern <= bytes; done += sizeof pattern)
        std::memcpy(row + done, pattern, sizeof pattern);
    std::memcpy(row + done, pattern, bytes - done);
}

void FillRow32(unsigned char* row, int count, uint32_t color)
{
    for (int x = 0; x < count; ++x)
        PLBytes::Write32(row + x * 4, color);
}

// Scans for the smallest rectangle of pixels that `differs` reports.
template <class Differs>
RECT Bounds(const unsigned char* pixels, int pitch, int bytesPerPixel, int w, int h, Differs differs)
{
    auto pixel = [&](int x, int y) {
        return pixels + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * bytesPerPixel;
    };
    auto rowDiffers = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (differs(pixel(x, y)))
                return true;
        return false;
    };
    auto columnDiffers = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (differs(pixel(x, y)))
                return true;
        return false;
    };

    RECT r;
    r.top = 0;
    while (r.top < h && !rowDiffers(r.top))
        ++r.top;
    r.bottom = h;
    if (h - 1 > r.top) {
        r.bottom = r.top + 1;
        for (int y = h - 1; y > r.top; --y)
            if (rowDiffers(y)) {
                r.bottom = y + 1;
                break;
            }
    }
    r.left = 0;
    while (r.left < w && !columnDiffers(r.left, r.top, r.bottom))
        ++r.left;
    r.right = w;
    if (w - 1 > r.left) {
        r.right = r.left + 1;
        for (int x = w - 1; x > r.left; --x)
            if (columnDiffers(x, r.top, r.bottom)) {
                r.right = x + 1;
                break;
            }
    }
    return r;
}

// The entry the image's depth selects; `format` normally, but a header
// rewritten through GetHeader may not have selected one yet.
const PLPixelFormat& FormatOf(const PLPixelFormat* format, int depth)
{
    return format != nullptr ? *format : pixelFormats[PLFormatIndexForDepth(depth)];
}

}  // namespace

void PLImage::SetColor(unsigned long w)
{
    const uint32_t value = static_cast<uint32_t>(w);
    switch (header.depth) {
    case 8:
        pixelColor = ((value * 256 | value) * 256 | value) * 256 | value;
        break;
    case 15:
    case 16: {
        const uint32_t p = Pack(value, FormatOf(format, header.depth));
        pixelColor = p | p << 16;
        break;
    }
    case 24:
    case 32:
        pixelColor = Pack(value, FormatOf(format, header.depth));
        break;
    default:
        return;
    }
    color = value;
}

unsigned long PLImage::GetPixel(int x, int y)
{
    if (!HoldsRows())
        return 0;
    const unsigned char* p = GetPixelAddress(x, y);
    switch (header.depth) {
    case 8:
        return p[0];
    case 15:
    case 16:
        return Unpack16(PLBytes::Read16(p), FormatOf(format, header.depth));
    case 24:
        return PLBytes::Read24(p);
    case 32:
        return PLBytes::Read32(p);
    default:
        return 0;
    }
}

void PLImage::PutPixel(int x, int y)
{
    if (!HoldsRows() || rasterOp > PL_RASTER_XOR)
        return;
    unsigned char* p = GetPixelAddress(x, y);
    switch (header.depth) {
    case 8:
        p[0] = static_cast<unsigned char>(Combine(p[0], pixelColor, rasterOp));
        break;
    case 15:
    case 16:
        PLBytes::Write16(p, Combine(PLBytes::Read16(p), pixelColor, rasterOp));
        break;
    case 24:
        PLBytes::Write24(p, Combine(PLBytes::Read24(p), pixelColor, rasterOp));
        break;
    case 32:
        PLBytes::Write32(p, Combine(PLBytes::Read32(p), pixelColor, rasterOp));
        break;
    default:
        break;
    }
}

void PLImage::FillRect(CRect rect, CRect clip)
{
    // Pixels outside the buffer do not exist: the image's own bounds clip
    // too, so a clip rectangle larger than the image cannot reach past it.
    const CRect bounds(0, 0, header.width, header.height);
    CRect area;
    if (!area.IntersectRect(rect, clip) || !area.IntersectRect(area, bounds))
        return;
    if (!HoldsRows())
        return;
    void (*fillRow)(unsigned char*, int, uint32_t) = nullptr;
    switch (header.depth) {
    case 8:
        fillRow = FillRow8;
        break;
    case 15:
    case 16:
        fillRow = FillRow16;
        break;
    case 24:
        fillRow = FillRow24;
        break;
    case 32:
        fillRow = FillRow32;
        break;
    default:
        return;
    }
    const int width = area.Width();
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    unsigned char* first = GetPixelAddress(area.left, area.top);
    fillRow(first, width, pixelColor);
    for (int y = area.top + 1; y < area.bottom; ++y)
        std::memcpy(GetPixelAddress(area.left, y), first, rowBytes);
}

void PLImage::SetTransparentColor(unsigned long w)
{
    header.colorKey = static_cast<uint32_t>(w);
    if (header.depth == 15 || header.depth == 16)
        transparentColor = PackKey(header.colorKey, header.depth);
}

int PLImage::MinimumBoundingRectangle(unsigned long key, RECT& r)
{
    const int w = header.width;
    const int h = header.height;
    const uint32_t k = static_cast<uint32_t>(key);
    switch (header.depth) {
    case 8:
        r = Bounds(pixels, pitch, bytesPerPixel, w, h,
                   [k](const unsigned char* p) { return p[0] != k; });
        break;
    case 15:
    case 16: {
        const uint32_t packed = PackKey(k, header.depth);
        r = Bounds(pixels, pitch, bytesPerPixel, w, h,
                   [packed](const unsigned char* p) { return PLBytes::Read16(p) != packed; });
        break;
    }
    case 24:
    case 32:
        r = Bounds(pixels, pitch, bytesPerPixel, w, h,
                   [k](const unsigned char* p) { return PLBytes::Read24(p) != k; });
        break;
    default:
        r = RECT{0, 0, w, h};
        break;
    }
    return 1;
}

int PLImage::Shrink()
{
    if (!HoldsRows())
        return PL_SHRINK_NO_ROWS;
    if (header.width == 0 || header.height == 0) {
        // Without a single pixel there is nothing to keep, and growing the
        // image to 1 x 1 would copy a pixel that was never there.
        header.xOffset = header.yOffset = 0;
        header.origWidth = header.width;
        header.origHeight = header.height;
        return PL_SHRINK_OK;
    }
    RECT r;
    MinimumBoundingRectangle(header.colorKey, r);
    if (r.left == header.width)
        r.left = r.right = 0;
    if (r.top == header.height)
        r.top = r.bottom = 0;
    const int newWidth = r.right - r.left > 0 ? r.right - r.left : 1;
    const int newHeight = r.bottom - r.top > 0 ? r.bottom - r.top : 1;

    const bool same = newWidth == header.width && newHeight == header.height;

    // The new buffer comes first, so that an image it cannot be allocated
    // for keeps both its pixels and its old offsets.
    const int bits = header.depth == 15 ? 16 : header.depth;
    const size_t newPitch = ((static_cast<size_t>(newWidth) * bits + 31) / 32) * 4;
    const size_t newSize = newPitch * static_cast<size_t>(newHeight) + 4;
    unsigned char* trimmed = nullptr;
    if (!same) {
        trimmed = static_cast<unsigned char*>(std::calloc(newSize, 1));
        if (trimmed == nullptr)
            return PL_SHRINK_OUT_OF_MEMORY;
    }

    header.xOffset = static_cast<uint16_t>(r.left);
    header.yOffset = static_cast<uint16_t>(r.top);
    header.origWidth = header.width;
    header.origHeight = header.height;
    if (same)
        return PL_SHRINK_OK;

    const size_t rowBytes = static_cast<size_t>(newWidth) * static_cast<size_t>(bytesPerPixel);
    for (int y = 0; y < newHeight; ++y)
        std::memcpy(trimmed + y * newPitch, GetPixelAddress(r.left, r.top + y), rowBytes);

    ReleasePixels();
    pixels = trimmed;
    ownsPixels = 1;
    header.width = static_cast<uint16_t>(newWidth);
    header.height = static_cast<uint16_t>(newHeight);
    header.size = static_cast<uint32_t>(newSize);
    UpdatePointers();
    return PL_SHRINK_OK;
}
