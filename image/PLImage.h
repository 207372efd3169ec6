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
// Choices where the behaviour is open:
//  - Before the first SetColor / SetTransparentColor, `color`, `pixelColor`
//    and `transparentColor` are 0.
//  - Create returns 0 (and leaves the image without pixels, size 0) when a
//    buffer cannot be allocated, or when the rows would not fit the 32-bit
//    `size` field. Otherwise it returns 1.
//  - Depths other than 8, 15, 16, 24 and 32 can be created and stored (their
//    bytesPerPixel is the depth divided by 8) but are drawn by nothing.
//  - Trimming (Shrink, MinimumBoundingRectangle) compares whole pixels with
//    the key in the image's own pixel form: at depths 24 and 32 the three
//    colour bytes with the key as a colour value; at depths 15 and 16 the
//    2-byte pixel with the key packed as SetTransparentColor packs it (channel
//    2 at the top, so the key equals GetTransparentColor() once
//    SetTransparentColor(colorKey) has run); at depth 8 the index byte with
//    the key as a number, so a key above 255 (such as the default 0x00FF00)
//    matches no pixel. At other depths every pixel counts as kept. An image
//    of width or height 0 is not trimmed (it has no pixel to keep): Shrink
//    records offsets 0 and returns 0. When the trimmed buffer cannot be
//    allocated, Shrink returns -1 and leaves the image as it was.
//  - The pixel operations (GetPixel, PutPixel, FillRect, Blit, BlitScaled,
//    Shrink, SaveBMP, Convert of rows) work only on uncompressed rows: flag
//    bit 0 set, bit 1 clear, and a buffer. Otherwise they do nothing (GetPixel
//    returns 0, Shrink and SaveBMP -1); an image that Convert gave flags 3
//    holds a run-length stream and is treated as one.
//  - Blit and BlitScaled draw nothing when either image lacks uncompressed
//    rows or the two pixel sizes differ. A
//    blit between overlapping memory moves rows with memmove, so each row
//    arrives as it was before that row was drawn.
//  - Convert: a literal pixel of the colour-table run-length form whose
//    colour finds no room in the full table of 255 colours is written as the
//    index of the nearest table colour (least squared difference of the
//    5-6-5 fields, the lowest index on a tie). Converting a colour-table
//    stream from 16 to 15 bits converts its colour table; a stream that does
//    not walk cleanly within its `size` bytes is left unconverted. When a
//    run-length stream cannot be allocated (or would not fit 32 bits) the new
//    image keeps the unconverted buffer that Create gave it.
//  - Load refuses an uncompressed image (flag bit 0 without bit 1) whose
//    `size` is below pitch x height + 4 with PL_LOAD_SIZE_TOO_SMALL, and
//    returns -1 (short pixel data) without allocating when `size` exceeds
//    what the stream has left. See the loader codes below.
//  - Save writes nothing and returns 0 when the image has no buffer but a
//    non-zero `size`.
//  - LoadBMP loads top-down BMPs (negative height) the right way up, and a
//    complete 12-byte core header in a file too short for a 40-byte one. It
//    refuses run-length or other compressed BMPs, negative widths, widths or
//    heights above 65535, rows that would not fit the 32-bit `size`, and
//    bit counts of 0 or above 32 (PL_BMP_COMPRESSED, PL_BMP_BAD_DIMENSIONS).
//    When the pixel data is short (-7), measured against what the stream
//    has left, it allocates nothing: the header takes the file's width,
//    height and depth, `origWidth` and `origHeight` stay 1, and the image is
//    left with no buffer, flags 0 and size 0, so that no operation can read
//    rows that were never loaded. A BMP that says 15 bits gets the pitch of
//    the image (15 counting as 16), so buffer, size and pitch agree; each of
//    its rows is read with the file's own (15-bit) row length.
//    A buffer that cannot be allocated gives PL_LOAD_OUT_OF_MEMORY from
//    either loader (LoadBMP leaves the 1 x 1 image, Load no buffer).
//  - SaveBMP returns -1 and writes nothing when the buffer is missing or
//    shorter than pitch x height (possible only after SetPitch or Attach).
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
