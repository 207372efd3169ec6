// The library's raster image.
//
// An image is a 40-byte header (PLImageHeader, also the stored header of the
// image file), an optional pixel buffer, the current drawing colour and a
// colour key. Depths 8, 15, 16, 24 and 32 are drawn on; 15-bit pixels take
// two bytes like 16-bit ones. Rows are `pitch` bytes apart, row 0 at the top,
// and a buffer the image allocates for uncompressed rows has 4 spare bytes at
// its end, counted in `size`, so that a four-byte read at the last pixel
// stays inside it.
//
// Images are made by run-time class (classPLImage), so that a blitter
// plug-in can supply a subclass whose drawing operations replace these.
//
// Ownership: the image frees a buffer it allocated; a buffer handed in by
// Create or Attach is never freed by the image.
//
// Choices where the behaviour is open:
//  - Before the first SetColor / SetTransparentColor, `color`, `pixelColor`
//    and `transparentColor` are 0.
//  - Create returns 0 (and leaves the image without pixels, size 0) when a
//    buffer cannot be allocated, or when the rows would not fit the 32-bit
//    `size` field. Otherwise it returns 1.
//  - Depths other than 8, 15, 16, 24 and 32 can be created and stored (their
//    bytesPerPixel is the depth divided by 8) but are drawn by nothing.
#pragma once

#include <cstdint>

#include "core/CObject.h"
#include "core/PLExport.h"
#include "image/PLBlitterPlugin.h"

#pragma pack(push, 1)
struct PLImageHeader {
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t type;
    uint8_t reserved[2];
    uint32_t flags;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint16_t xOffset;
    uint16_t yOffset;
    uint16_t origWidth;
    uint16_t origHeight;
    uint32_t colorKey;
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(PLImageHeader) == 40, "the image header is stored as 40 bytes");

// Header flag bits.
enum {
    PL_IMAGE_UNCOMPRESSED = 1,  // the buffer holds rows of pixels
    PL_IMAGE_RLE = 2,           // the buffer holds a run-length stream
    PL_IMAGE_RLE_TABLE = 4      // with PL_IMAGE_RLE: the stream has a colour table
};

// Where the channels of a colour value sit in a pixel.
struct PLPixelFormat {
    uint32_t mask0, mask1, mask2, mask3;
    uint32_t shift0, loss0;
    uint32_t shift1, loss1;
    uint32_t shift2, loss2;
    uint32_t shift3, loss3;
};

// The eight pixel formats; depths 15, 16, 24 and 32 select entries 0, 1, 3, 5.
PALLAS_API extern const PLPixelFormat pixelFormats[8];

// The entry of pixelFormats for a depth, or -1 when the depth has none.
PALLAS_API int PLFormatIndexForDepth(int depth);

class PALLAS_API PLImage : public CObject {
    PL_DECLARE_DYNCREATE(PLImage)

public:
    PLImage();
    ~PLImage() override;
    // Copies are member by member: both then point at the same pixels, and
    // only one of them may own them.
    PLImage(const PLImage&) = default;
    PLImage& operator=(const PLImage&) = default;

    int Create(unsigned long flags, int width, int height, int depth, int pitch, void* buffer);
    // Sets the pixel buffer and returns the previous one, which is not freed.
    void* Attach(void* buffer);

    PLImageHeader* GetHeader() { return &header; }
    const PLImageHeader* GetHeader() const { return &header; }
    unsigned char* GetPixelBuffer() const { return pixels; }
    unsigned char* GetPixelAddress(int x, int y) const
    {
        return pixels + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * bytesPerPixel;
    }
    int GetWidth() const { return header.width; }
    int GetHeight() const { return header.height; }
    int GetDepth() const { return header.depth == 15 ? 16 : header.depth; }
    unsigned long GetPitch() const { return static_cast<unsigned long>(pitch); }
    void SetPitch(long newPitch) { pitch = static_cast<int32_t>(newPitch); }
    int GetFlags() const { return static_cast<int>(header.flags); }
    int GetType() const { return header.type; }
    int GetOrigWidth() const { return header.origWidth; }
    int GetOrigHeight() const { return header.origHeight; }
    unsigned long GetTransparentColor() const { return transparentColor; }
    unsigned long GetColor() const { return color; }
    int GetBytesPerPixel() const { return bytesPerPixel; }
    bool OwnsPixels() const { return ownsPixels != 0; }

    // Blitter plug-ins: see image/PLBlitterPlugin.h.
    static CRuntimeClass* LoadBlitterDLL(const char* name, HINSTANCE& library);
    static int FreeBlitterDLL(HINSTANCE library);

protected:
    // Recomputes bytesPerPixel and pitch from the header's width and depth.
    void UpdatePointers();
    // Selects the pixel format entry for the header's depth.
    void SelectFormat();
    // Frees the buffer when the image owns it, unless it is `keep`.
    void ReleasePixels(const void* keep = nullptr);

    uint32_t color;
    uint32_t pixelColor;
    const PLPixelFormat* format;
    int32_t formatIndex;
    uint32_t rasterOp;
    uint32_t transparentColor;
    int32_t bytesPerPixel;
    int32_t pitch;
    PLImageHeader header;
    int32_t ownsPixels;
    unsigned char* pixels;
};
