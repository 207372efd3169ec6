// Sprites with transparency: the image class of the PallasSprites module.
//
// PLSpriteImage is a PLImage whose blits leave out transparent pixels, so
// that sprites draw over a background. The module is a blitter plug-in (it
// exports GetImageRuntimeClass, see image/PLBlitterPlugin.h) and an
// ordinary shared library: a game may load it with PLImage::LoadBlitterDLL
// or link it and make its images with `new PLSpriteImage`. Images made from
// it keep its class through Convert, Load and Shrink; everything but Blit
// and BlitScaled is the library's.
//
// Blit draws:
//  - uncompressed images of 8, 15, 16, 24 and 32 bits, leaving out every
//    source pixel equal to the image's colour key, compared as Shrink
//    compares: at 15 and 16 bits the 2-byte pixel with the header's
//    colorKey packed as SetTransparentColor packs it; at 24 and 32 bits the
//    three colour bytes with colorKey as a colour value (a key above
//    0xFFFFFF matches nothing); at 8 bits the byte with colorKey as a number
//    (a key above 255, such as the default 0x00FF00, matches nothing);
//  - both run-length forms that Convert makes (plain and colour-table, 15 and
//    16 bits): skip packets are left out, literal pixels are drawn (through
//    the colour table in that form). With the default key 0x00FF00, the one
//    Convert encodes with, this draws exactly the pixels that a keyed blit of
//    the uncompressed image draws, however the sprite is clipped.
//  Clipping is the library's (Clip, trim offsets included), and then to the
//  destination image and to the source image as well: whatever rectangle
//  and origin the caller passes, nothing is read or written outside either
//  image.
//
// Raster operations (the source's rasterOp): 0 copies the kept pixels; 1, 2
// and 3 combine each kept pixel with the destination pixel by AND, OR and
// XOR. Transparent pixels leave the destination pixel as it is under every
// operation, so a sprite XORed twice restores the background. Any other
// value draws nothing, as in the library.
//
// BlitScaled draws uncompressed 15-, 16- and 24-bit images with the
// library's nearest-neighbour sampling (16.16 steps, numerator 65535) and
// leaves out key-coloured source pixels as Blit does; the destination
// rectangle is cut to the destination image and the samples to the source
// image. rasterOp plays no part. Other depths and run-length images draw
// nothing; the result is 1 as in the library.
//
// Both draw nothing when the destination lacks uncompressed rows or its
// pixel size differs from the source's (2 bytes for the run-length forms).
//
// Damaged run-length streams: a stream comes from a file, so every packet is
// checked against the stream's `size` bytes before it is used. A row that
// does not end before the stream does, a packet that runs past the row's
// width, or (colour-table form) a literal packet with an index past the
// table ends the drawing: that packet and everything after it draw nothing.
// The colour table is found by walking `height` rows; it holds
// (size - rows' length) / 2 colours, at most 255.
//
// Speed: a run-length image that a blit has walked cleanly keeps a prepared
// form (the spans of opaque pixels of each row, or for speckled
// transparency the decoded pixels and a mask); later blits draw from it
// while the stream is unchanged, which each blit checks: every control byte
// for the spans of a plain stream, whose pixels are read from the stream
// itself, else the whole stream. Images over 2^20 pixels are not prepared.
// The loops are built for the target's baseline and, on x86 Linux, for AVX2
// too, used where the processor has it (PALLAS_SPRITES_GENERIC=1 in the
// environment keeps the baseline). Like every image, a sprite is used by one
// thread at a time: Blit may update its prepared form.
#pragma once

#include <cstdint>
#include <memory>

#include "image/PLImage.h"
#include "sprites/PLSpritesExport.h"

// Results of PLSpriteImage::DecodeRunLength.
enum {
    PL_SPRITE_DECODED = 0,         // every row decoded
    PL_SPRITE_NOT_RUN_LENGTH = -1, // not a 15- or 16-bit run-length image with a stream
    PL_SPRITE_DAMAGED = -2         // the stream is damaged; the pixels before the damage are decoded
};

struct PLSpritePrepared;

class PALLAS_SPRITES_API PLSpriteImage : public PLImage {
    PL_DECLARE_DYNCREATE(PLSpriteImage)

public:
    void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
              CRect& clip, int originX, int originY, int, int) override;
    int BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight, int srcX,
                   int srcY, unsigned long dstWidth, unsigned long dstHeight) override;

    // Expands the run-length stream of `source` (any PLImage) into width x
    // height 16-bit pixel values, row after row without padding; the pixels
    // of skip packets keep what `pixels` held. When `opaque` is not null
    // (width x height bytes) it gets 1 at every literal pixel. The same
    // decoder draws the run-length forms in Blit.
    static int DecodeRunLength(const PLImage& source, uint16_t* pixels, unsigned char* opaque);

private:
    // A run-length image's prepared form, made by Blit and used while the
    // stream stays the same; copies of the image share it.
    std::shared_ptr<const PLSpritePrepared> prepared;
};
