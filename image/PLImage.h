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
// plug-in can supply a subclass whose drawing operations replace these. The
// five drawing operations (GetPixel, PutPixel, FillRect, Blit, BlitScaled)
// are the first virtual functions after CObject's, in that order.
//
// Sources by concern: PLImage.cpp (object), PLImageDraw.cpp (pixels, fills,
// colour keys, trimming), PLImageBlit.cpp (clipping, blits), PLImageConvert.cpp
// (pixel formats, run-length forms), PLImageFile.cpp (the image file, by
// convention with the extension ".pli"), PLImageBMP.cpp (BMP files).
//
// Ownership: the image frees a buffer it allocated; a buffer handed in by
// Create or Attach is never freed by the image.
//
// Where the behaviour is a choice of this library, docs/behaviour.md says
// what it does.
#pragma once

#include <cassert>
#include <cstdint>

#include "core/CFile.h"
#include "core/CObject.h"
#include "core/CRect.h"
#include "core/PLExport.h"
#include "core/PLResult.h"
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

    // Drawing operations; a blitter plug-in overrides them (keep this order).
    // Coordinates are not checked: they must lie inside the image.
    virtual unsigned long GetPixel(int x, int y);
    virtual void PutPixel(int x, int y);
    virtual void FillRect(CRect rect, CRect clip);
    virtual void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
                      CRect& clip, int originX, int originY, int, int);
    virtual int BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight,
                           int srcX, int srcY, unsigned long dstWidth, unsigned long dstHeight);

    // Colours and trimming.
    void SetColor(unsigned long w);
    void SetTransparentColor(unsigned long w);
    // Trims key-coloured borders: 0 when done, -1 without uncompressed rows.
    int Shrink();

    // 0 when something is left to draw, 1 when nothing is.
    int Clip(int& clipped, int& x, int& y, int& width, int& height, int& srcX, int& srcY,
             CRect& clip, int originX, int originY);

    PLImage* Convert(unsigned long flags, unsigned long depth, int inPlace);

    // The image file: Load returns 0 or a negative code, Save 1 (0 when the
    // named file cannot be opened).
    int Load(CFile* file, int headerOnly = 0);
    int Load(const char* name);
    int Save(CFile* file);
    int Save(const char* name);

    // BMP files: 0 or a negative code.
    int LoadBMP(CFile* file);
    int LoadBMP(const char* name);
    // At depth 16 a bit-field BMP with the header's masks; an image whose
    // masks are all 0 (as Create leaves them) gets those of its 5-6-5 pixels,
    // 0xF800, 0x07E0 and 0x001F. Depth 15 is a plain 16-bit BMP (5-5-5).
    int SaveBMP(CFile* file);
    int SaveBMP(const char* name);

    PLImageHeader* GetHeader() { return &header; }
    const PLImageHeader* GetHeader() const { return &header; }
    unsigned char* GetPixelBuffer() const { return pixels; }
    // The pixel must lie inside the image (a row's start, x = 0, also in an
    // image 0 pixels wide); Debug builds stop at one that does not.
    unsigned char* GetPixelAddress(int x, int y) const
    {
        assert((x == 0 || (x > 0 && x < header.width)) && y >= 0 && y < header.height);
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
    // True when the buffer holds uncompressed rows that the pixel operations
    // may use: flag bit 0 without bit 1 (a run-length stream is never drawn
    // on, whatever else its flags say) and a buffer.
    bool HoldsRows() const
    {
        return (header.flags & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED &&
               pixels != nullptr;
    }
    // True when the rectangle BlitScaled samples lies inside this image.
    bool SourceRectangleInside(int srcX, int srcY, int srcWidth, int srcHeight) const;
    // The smallest rectangle holding every pixel that differs from key.
    int MinimumBoundingRectangle(unsigned long key, RECT& r);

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
