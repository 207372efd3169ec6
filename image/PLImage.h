/// \file
/// The library's raster image.
///
/// An image is a 40-byte header (PLImageHeader, also the stored header of the
/// image file), an optional pixel buffer, the current drawing colour and a
/// colour key. Depths 8, 15, 16, 24 and 32 are drawn on; 15-bit pixels take
/// two bytes like 16-bit ones. Rows are `pitch` bytes apart, row 0 at the top,
/// and a buffer the image allocates for uncompressed rows has 4 spare bytes at
/// its end, counted in `size`, so that a four-byte read at the last pixel
/// stays inside it.
///
/// Images are made by run-time class (classPLImage), so that a blitter
/// plug-in can supply a subclass whose drawing operations replace these. The
/// five drawing operations (GetPixel, PutPixel, FillRect, Blit, BlitScaled)
/// are the first virtual functions after CObject's, in that order.
///
/// Sources by concern: PLImage.cpp (object), PLImageDraw.cpp (pixels, fills,
/// colour keys, trimming), PLImageBlit.cpp (clipping, blits), PLImageConvert.cpp
/// (pixel formats, run-length forms), PLImageFile.cpp (the image file, by
/// convention with the extension ".pli"), PLImageBMP.cpp (BMP files).
///
/// Ownership: the image frees a buffer it allocated; a buffer handed in by
/// Create or Attach is never freed by the image.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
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
/// The 40-byte header of an image, also the stored header of the image file
/// (little-endian on disk). GetHeader gives the image's own copy.
struct PLImageHeader {
    uint16_t width;       ///< pixels a row
    uint16_t height;      ///< rows
    uint8_t depth;        ///< bits a pixel: 8, 15, 16, 24 or 32
    uint8_t type;         ///< kept for the caller; the library gives it no meaning
    uint8_t reserved[2];  ///< stored as read; 0 in new images
    uint32_t flags;       ///< PL_IMAGE_UNCOMPRESSED, PL_IMAGE_RLE, PL_IMAGE_RLE_TABLE
    uint32_t redMask;     ///< bit-field masks a BMP of 16 bits is saved with; 0 for the defaults
    uint32_t greenMask;   ///< see redMask
    uint32_t blueMask;    ///< see redMask
    uint16_t xOffset;     ///< left edge of the trimmed image inside the untrimmed one
    uint16_t yOffset;     ///< top edge of the trimmed image inside the untrimmed one
    uint16_t origWidth;   ///< width before trimming
    uint16_t origHeight;  ///< height before trimming
    uint32_t colorKey;    ///< the colour key as a colour value (0x00FF00 by default)
    uint32_t size;        ///< bytes of pixel data (rows with 4 spare bytes, or the stream)
};
#pragma pack(pop)
static_assert(sizeof(PLImageHeader) == 40, "the image header is stored as 40 bytes");

/// Header flag bits.
enum {
    PL_IMAGE_UNCOMPRESSED = 1,  ///< the buffer holds rows of pixels
    PL_IMAGE_RLE = 2,           ///< the buffer holds a run-length stream
    PL_IMAGE_RLE_TABLE = 4      ///< with PL_IMAGE_RLE: the stream has a colour table
};

/// The raster operations, PLImage::rasterOp: how PutPixel, Blit and the
/// sprite module combine a source pixel with the pixel it lands on.
/// Other values draw nothing.
enum PLRasterOp {
    PL_RASTER_COPY = 0,  ///< replace the pixel (the default)
    PL_RASTER_AND = 1,   ///< bitwise AND with it
    PL_RASTER_OR = 2,    ///< bitwise OR with it
    PL_RASTER_XOR = 3    ///< bitwise XOR with it
};

/// Where the channels of a colour value sit in a pixel: channel i is
/// `(value >> loss_i) << shift_i`, masked with `mask_i`.
struct PLPixelFormat {
    uint32_t mask0;   ///< channel 0's bits in the pixel
    uint32_t mask1;   ///< channel 1's bits
    uint32_t mask2;   ///< channel 2's bits
    uint32_t mask3;   ///< channel 3's bits
    uint32_t shift0;  ///< channel 0: left shift into the pixel
    uint32_t loss0;   ///< channel 0: low bits dropped
    uint32_t shift1;  ///< channel 1: left shift
    uint32_t loss1;   ///< channel 1: low bits dropped
    uint32_t shift2;  ///< channel 2: left shift
    uint32_t loss2;   ///< channel 2: low bits dropped
    uint32_t shift3;  ///< channel 3: left shift
    uint32_t loss3;   ///< channel 3: low bits dropped
};

/// The eight pixel formats; depths 15, 16, 24 and 32 select entries 0, 1, 3, 5.
PALLAS_API extern const PLPixelFormat pixelFormats[8];

/// The entry of pixelFormats for a depth.
/// \param depth bits a pixel
/// \return the index into pixelFormats, or -1 when the depth has none (8 and
///         depths the library does not draw)
PALLAS_API int PLFormatIndexForDepth(int depth);

/// A raster image in 8, 15, 16, 24 or 32 bits: header, pixel buffer,
/// drawing colour and colour key.
///
/// Colour values are `0x00RRGGBB`-style 32-bit numbers: channel 0 in bits 0
/// to 7, channel 1 in bits 8 to 15, channel 2 in bits 16 to 23. The image
/// frees a buffer it allocated; a buffer handed in by Create or Attach stays
/// the caller's. Coordinates are not checked: they must lie inside the image.
class PALLAS_API PLImage : public CObject {
    PL_DECLARE_DYNCREATE(PLImage)

public:
    /// An empty image: no header fields, no buffer, colours 0.
    PLImage();
    /// Frees the buffer when the image owns it.
    ~PLImage() override;
    /// Copies are member by member: both then point at the same pixels, and
    /// only one of them may own them.
    PLImage(const PLImage&) = default;
    /// Member by member, as the copy constructor; the old buffer is not freed.
    /// \return this image
    PLImage& operator=(const PLImage&) = default;

    /// Makes the image anew: a fresh header (colour key 0x00FF00, no trim),
    /// and, with PL_IMAGE_UNCOMPRESSED, rows of `pitch` bytes plus 4 spare
    /// bytes. A buffer the image owned before is freed.
    /// \param flags PL_IMAGE_* bits for the header
    /// \param width pixels a row, 0 to 65535
    /// \param height rows, 0 to 65535
    /// \param depth bits a pixel: 8, 15, 16, 24 or 32
    /// \param pitch ignored: the pitch is always computed from width and depth
    ///        (rows rounded up to 4 bytes)
    /// \param buffer the caller's pixel buffer, which stays the caller's and
    ///        must hold the header's `size` bytes; null makes the image
    ///        allocate (and own) one when the flags ask for rows
    /// \return 1, or 0 when the buffer cannot be allocated or the rows would
    ///         not fit the 32-bit `size` (the image is then left without pixels)
    int Create(unsigned long flags, int width, int height, int depth, int pitch, void* buffer);
    /// Sets the pixel buffer. The image owns its next buffer when `buffer` is
    /// null and does not own `buffer` otherwise.
    /// \param buffer the new buffer, the caller's; or null
    /// \return the previous buffer, which is not freed: it passes to the
    ///         caller, who frees it with `free` if the image owned it
    void* Attach(void* buffer);

    /// The pixel's value: the byte at depth 8, the colour value at 15, 16 and
    /// 24 bits, the stored 32 bits at depth 32. A blitter plug-in may override
    /// it (the five drawing operations keep this order).
    /// \param x column, inside the image
    /// \param y row, inside the image
    /// \return the value, or 0 when the image holds no uncompressed rows
    virtual unsigned long GetPixel(int x, int y);
    /// Writes the current colour (SetColor) at one pixel, combined by the
    /// raster operation (replace by default).
    /// \param x column, inside the image
    /// \param y row, inside the image
    virtual void PutPixel(int x, int y);
    /// Fills the part of `rect` that lies in `clip` with the current colour.
    /// \param rect the rectangle to fill, right and bottom exclusive
    /// \param clip the rectangle nothing is drawn outside of
    virtual void FillRect(CRect rect, CRect clip);
    /// Draws a rectangle of this image onto `destination`, clipped to `clip`
    /// and to both images. Every pixel is copied, the key colour included
    /// (the sprite module's PLSpriteImage leaves it out). Nothing is drawn
    /// when either image lacks uncompressed rows or the pixel sizes differ.
    /// \param destination the image drawn on
    /// \param x left edge in the clip rectangle's coordinates, before the
    ///        source's trim offset is added
    /// \param y top edge, as x
    /// \param width source columns, -1 for the whole width
    /// \param height source rows, -1 for the whole height
    /// \param srcX first source column
    /// \param srcY first source row
    /// \param clip where drawing may go, in its own coordinates
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param unused1 not used here; a plug-in receives it as passed
    /// \param unused2 not used here; a plug-in receives it as passed
    virtual void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
                      CRect& clip, int originX, int originY, int unused1, int unused2);
    /// Draws a rectangle of this image stretched or shrunk into a rectangle of
    /// `destination`, in the destination's coordinates, without clipping
    /// (the rectangle must lie inside the destination). 15- and 16-bit and
    /// 24-bit sources are drawn; other depths draw nothing.
    /// \param destination the image drawn on
    /// \param x destination left edge
    /// \param y destination top edge
    /// \param srcWidth source columns, -1 for the whole width
    /// \param srcHeight source rows, -1 for the whole height
    /// \param srcX first source column
    /// \param srcY first source row
    /// \param dstWidth destination columns
    /// \param dstHeight destination rows
    /// \return 1 in every case
    virtual int BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight,
                           int srcX, int srcY, unsigned long dstWidth, unsigned long dstHeight);

    /// Sets the drawing colour of PutPixel and FillRect.
    ///
    /// Byte order: at 24 and 32 bits `w` is `0x00RRGGBB` (stored blue first,
    /// as in BMP files). At 15 and 16 bits the value's low byte goes into the
    /// pixel's top field, while SetTransparentColor and the 24-to-16-bit
    /// conversion put red there: pass `0x00BBGGRR` on such images for the
    /// colour you mean. At depth 8 the low byte is the index.
    /// \param w the colour value; see the byte order above
    void SetColor(unsigned long w);
    /// Sets the colour key: the header's colorKey and, at 15 and 16 bits, the
    /// key in pixel form (GetTransparentColor), red in the top field.
    /// \param w the key as `0x00RRGGBB`
    void SetTransparentColor(unsigned long w);
    /// Trims key-coloured borders: the buffer shrinks to the smallest
    /// rectangle of pixels that differ from the key, and the trim offsets and
    /// untrimmed size go into the header.
    /// \return PL_SHRINK_OK (0) when done or nothing was to trim;
    ///         PL_SHRINK_NO_ROWS (-1) without uncompressed rows, or when the
    ///         trimmed buffer cannot be allocated (the image stays as it was)
    int Shrink();

    /// Clips a blit's rectangle, as Blit does, to `clip` and to both images.
    /// \param[out] clipped 1 when anything was cut away
    /// \param[in,out] x in: left edge in clip coordinates; out: the destination
    ///        buffer column of the first pixel
    /// \param[in,out] y as x, for rows
    /// \param[in,out] width in: columns (-1 for all); out: columns to draw
    /// \param[in,out] height in: rows (-1 for all); out: rows to draw
    /// \param[in,out] srcX first source column
    /// \param[in,out] srcY first source row
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \return 0 when something is left to draw, 1 when nothing is (the
    ///         outputs then carry no meaning)
    int Clip(int& clipped, int& x, int& y, int& width, int& height, int& srcX, int& srcY,
             CRect& clip, int originX, int originY);

    /// Converts the image: 24 to 16 bits, 16 to 15 bits, or rows into one of
    /// the two run-length forms (PL_IMAGE_RLE, with PL_IMAGE_RLE_TABLE for the
    /// colour-table form). A conversion the image does not support gives an
    /// image with the wanted header whose pixels are not converted.
    /// \param flags the result's PL_IMAGE_* flags
    /// \param depth the result's depth
    /// \param inPlace non-zero: convert this image itself (only 16 to 15 bits
    ///        is done in place; anything else leaves it unchanged)
    /// \return with inPlace, this image. Otherwise a new image of this image's
    ///         run-time class (a plug-in's class stays), which the caller
    ///         owns and destroys with `delete` through the virtual destructor;
    ///         this image is not changed. Null when the new image cannot be
    ///         made.
    PLImage* Convert(unsigned long flags, unsigned long depth, int inPlace);

    /// Loads the image file ("PLIM") from the stream's current position.
    /// \param file an open stream, the caller's; read, not closed
    /// \param headerOnly non-zero: read the header only, no pixels
    /// \return PL_LOAD_OK (0) or a negative PL_LOAD_* code (core/PLResult.h)
    int Load(CFile* file, int headerOnly = 0);
    /// Loads the named image file from disk.
    /// \param name the file's path
    /// \return as Load(CFile*), or PL_LOAD_CANNOT_OPEN (-1) when the file
    ///         cannot be opened
    int Load(const char* name);
    /// Writes the image file at the stream's current position.
    /// \param file an open, writable stream, the caller's; not closed
    /// \return PL_SAVE_OK (1); 0 when the image has no buffer but a non-zero
    ///         `size` (nothing is written). Write errors throw CFileException.
    int Save(CFile* file);
    /// Writes the image file to the named disk file, created or truncated.
    /// \param name the file's path
    /// \return as Save(CFile*), or PL_SAVE_CANNOT_OPEN (0) when the file
    ///         cannot be opened
    int Save(const char* name);

    /// Loads an uncompressed BMP (a 40- or 12-byte information header) from
    /// the stream's current position; a top-down BMP is loaded the right way
    /// up.
    /// \param file an open stream, the caller's; read, not closed
    /// \return PL_BMP_OK (0) or a negative PL_BMP_* code (core/PLResult.h)
    int LoadBMP(CFile* file);
    /// Loads the named BMP file from disk.
    /// \param name the file's path
    /// \return as LoadBMP(CFile*), or PL_BMP_CANNOT_OPEN (-1) when the file
    ///         cannot be opened
    int LoadBMP(const char* name);
    /// Writes the image as a BMP at the stream's current position. At depth
    /// 16 a bit-field BMP with the header's masks; an image whose masks are
    /// all 0 (as Create leaves them) gets those of its 5-6-5 pixels, 0xF800,
    /// 0x07E0 and 0x001F. Depth 15 is a plain 16-bit BMP (5-5-5).
    /// \param file an open, writable stream, the caller's; not closed
    /// \return PL_BMP_OK (0), or PL_BMP_SAVE_NO_ROWS (-1) when the image has
    ///         no uncompressed rows
    int SaveBMP(CFile* file);
    /// Writes the image as a BMP to the named disk file, created or truncated.
    /// \param name the file's path
    /// \return as SaveBMP(CFile*), or -1 when the file cannot be opened
    int SaveBMP(const char* name);

    /// \return the image's own header; writes through it change the image
    PLImageHeader* GetHeader() { return &header; }
    /// \return the image's own header
    const PLImageHeader* GetHeader() const { return &header; }
    /// \return the pixel buffer, or null; the image keeps it
    unsigned char* GetPixelBuffer() const { return pixels; }
    /// The address of a pixel in the buffer. The pixel must lie inside the
    /// image (a row's start, x = 0, also in an image 0 pixels wide); Debug
    /// builds stop at one that does not.
    /// \param x column
    /// \param y row
    /// \return the address of the pixel's first byte
    unsigned char* GetPixelAddress(int x, int y) const
    {
        assert((x == 0 || (x > 0 && x < header.width)) && y >= 0 && y < header.height);
        return pixels + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * bytesPerPixel;
    }
    /// \return the width in pixels
    int GetWidth() const { return header.width; }
    /// \return the height in pixels
    int GetHeight() const { return header.height; }
    /// \return the depth in bits, 15 reported as 16
    int GetDepth() const { return header.depth == 15 ? 16 : header.depth; }
    /// \return bytes from the start of one row to the start of the next
    unsigned long GetPitch() const { return static_cast<unsigned long>(pitch); }
    /// Sets the row distance until the next Create, Load, LoadBMP, Shrink or
    /// run-length conversion computes it anew.
    /// \param newPitch bytes from one row to the next
    void SetPitch(long newPitch) { pitch = static_cast<int32_t>(newPitch); }
    /// \return the header's PL_IMAGE_* flags
    int GetFlags() const { return static_cast<int>(header.flags); }
    /// \return the header's `type`, kept for the caller
    int GetType() const { return header.type; }
    /// \return the width before trimming
    int GetOrigWidth() const { return header.origWidth; }
    /// \return the height before trimming
    int GetOrigHeight() const { return header.origHeight; }
    /// \return the colour key in 15- or 16-bit pixel form, as
    ///         SetTransparentColor made it (0 before the first call)
    unsigned long GetTransparentColor() const { return transparentColor; }
    /// \return the drawing colour as last given to SetColor
    unsigned long GetColor() const { return color; }
    /// \return bytes a pixel
    int GetBytesPerPixel() const { return bytesPerPixel; }
    /// \return true when the image frees its buffer
    bool OwnsPixels() const { return ownsPixels != 0; }

    /// Loads a blitter plug-in (image/PLBlitterPlugin.h).
    /// \param name the library's file name
    /// \param[out] library receives the library's handle, for FreeBlitterDLL
    /// \return the image class the plug-in supplies (it belongs to the
    ///         plug-in), or null when the library cannot be loaded (`library`
    ///         is then null) or exports no GetImageRuntimeClass (the library
    ///         stays loaded: free it with FreeBlitterDLL)
    static CRuntimeClass* LoadBlitterDLL(const char* name, HINSTANCE& library);
    /// Unloads a blitter plug-in. Images of its class must be gone first.
    /// \param library the handle LoadBlitterDLL gave
    /// \return non-zero on success, 0 on failure
    static int FreeBlitterDLL(HINSTANCE library);

protected:
    /// Recomputes bytesPerPixel and pitch from the header's width and depth.
    void UpdatePointers();
    /// Selects the pixel format entry for the header's depth.
    void SelectFormat();
    /// Frees the buffer when the image owns it, unless it is `keep`.
    /// \param keep a buffer that is not to be freed, or null
    void ReleasePixels(const void* keep = nullptr);
    /// Sets the row padding and the 4 spare bytes of a new buffer to 0.
    void ClearBytesOutsidePixels();
    /// \return true when the buffer holds uncompressed rows that the pixel
    ///         operations may use: flag bit 0 without bit 1 (a run-length
    ///         stream is never drawn on, whatever else its flags say) and a buffer
    bool HoldsRows() const
    {
        return (header.flags & (PL_IMAGE_UNCOMPRESSED | PL_IMAGE_RLE)) == PL_IMAGE_UNCOMPRESSED &&
               pixels != nullptr;
    }
    /// \param srcX first column BlitScaled samples
    /// \param srcY first row BlitScaled samples
    /// \param srcWidth columns sampled
    /// \param srcHeight rows sampled
    /// \return true when that rectangle lies inside this image
    bool SourceRectangleInside(int srcX, int srcY, int srcWidth, int srcHeight) const;
    /// The smallest rectangle holding every pixel that differs from `key`.
    /// \param key the key in the image's pixel form
    /// \param[out] r the rectangle
    /// \return 1
    int MinimumBoundingRectangle(unsigned long key, RECT& r);

    uint32_t color;               ///< the drawing colour as given to SetColor
    uint32_t pixelColor;          ///< the drawing colour packed into pixels, repeated over 32 bits
    const PLPixelFormat* format;  ///< the pixelFormats entry of this depth
    int32_t formatIndex;          ///< its index
    uint32_t rasterOp;            ///< how pixels are combined, a PLRasterOp (PL_RASTER_COPY by default)
    uint32_t transparentColor;    ///< the colour key in 15- or 16-bit pixel form
    int32_t bytesPerPixel;        ///< bytes of one pixel
    int32_t pitch;                ///< bytes from one row to the next
    PLImageHeader header;         ///< the header
    int32_t ownsPixels;           ///< non-zero when the image frees `pixels`
    unsigned char* pixels;        ///< the pixel buffer, or null
};
