/// \file
/// Sprites with transparency: the image class of the PallasSprites module.
///
/// PLSpriteImage is a PLImage whose blits leave out transparent pixels, so
/// that sprites draw over a background. The module is a blitter plug-in (it
/// exports GetImageRuntimeClass, see image/PLBlitterPlugin.h) and an
/// ordinary shared library: a game may load it with PLImage::LoadBlitterDLL
/// or link it and make its images with `new PLSpriteImage`. Images made from
/// it keep its class through Convert, Load and Shrink; everything but Blit
/// and BlitScaled is the library's.
///
/// Blit draws:
///  - uncompressed images of 8, 15, 16, 24 and 32 bits, leaving out every
///    source pixel equal to the image's colour key, compared as Shrink
///    compares: at 15 and 16 bits the 2-byte pixel with the header's
///    colorKey packed as SetTransparentColor packs it; at 24 and 32 bits the
///    three colour bytes with colorKey as a colour value (a key above
///    0xFFFFFF matches nothing); at 8 bits the byte with colorKey as a number
///    (a key above 255, such as the default 0x00FF00, matches nothing);
///  - both run-length forms that Convert makes (plain and colour-table, 15 and
///    16 bits): skip packets are left out, literal pixels are drawn (through
///    the colour table in that form). With the default key 0x00FF00, the one
///    Convert encodes with, this draws exactly the pixels that a keyed blit of
///    the uncompressed image draws, however the sprite is clipped.
///  Clipping is the library's (Clip, trim offsets included), and then to the
///  destination image and to the source image as well: whatever rectangle
///  and origin the caller passes, nothing is read or written outside either
///  image.
///
/// Raster operations (the source's rasterOp): 0 copies the kept pixels; 1, 2
/// and 3 combine each kept pixel with the destination pixel by AND, OR and
/// XOR. Transparent pixels leave the destination pixel as it is under every
/// operation, so a sprite XORed twice restores the background. Any other
/// value draws nothing, as in the library.
///
/// BlitScaled draws uncompressed 15-, 16- and 24-bit images with the
/// library's nearest-neighbour sampling (16.16 steps, numerator 65535) and
/// leaves out key-coloured source pixels as Blit does; the destination
/// rectangle is cut to the destination image and the samples to the source
/// image. rasterOp plays no part. Other depths and run-length images draw
/// nothing; the result is 1 as in the library.
///
/// Both draw nothing when the destination lacks uncompressed rows or its
/// pixel size differs from the source's (2 bytes for the run-length forms).
///
/// Damaged run-length streams: a stream comes from a file, so every packet is
/// checked against the stream's `size` bytes before it is used. A row that
/// does not end before the stream does, a packet that runs past the row's
/// width, or (colour-table form) a literal packet with an index past the
/// table ends the drawing: that packet and everything after it draw nothing.
/// The colour table is found by walking `height` rows; it holds
/// (size - rows' length) / 2 colours, at most 255.
///
/// Speed: a run-length image that a blit has walked cleanly keeps a prepared
/// form (the spans of opaque pixels of each row, or for speckled
/// transparency the decoded pixels and a mask); later blits draw from it
/// while the stream is unchanged, which each blit checks: every control byte
/// for the spans of a plain stream, whose pixels are read from the stream
/// itself, else the whole stream. Images over 2^20 pixels are not prepared.
/// The loops are built for the target's baseline and, on x86 Linux, for AVX2
/// too, used where the processor has it (PALLAS_SPRITES_GENERIC=1 in the
/// environment keeps the baseline; PLSprites::UseAvx2 is the one place that
/// decides). The blends, mirrored runs and alpha rows (coloured or not) are
/// explicit vector code (16-byte vectors where the target has them, 32-byte
/// ones in the AVX2 build), and the module's files
/// are built at -O3 in every build type but Debug, so a RelWithDebInfo or
/// packaged build draws as fast as Release. Like every image, a sprite is
/// used by one thread at a time: Blit may update its prepared form.
#pragma once

#include <cstdint>
#include <memory>

#include "image/PLBlitFlags.h"
#include "image/PLImage.h"
#include "sprites/PLSpritesExport.h"

// Blit's two trailing integers (the plug-in path; the library's own Blit
// ignores them): the first is a flags word of the PL_BLIT_ values below, the
// second an opacity 0..255 that counts only with PL_BLIT_OPACITY (values
// outside are taken as the nearest end), or with PL_BLIT_COLOUR a colour.
// Flags 0 draw as described above.
// A caller that can pass only the first integer (a font's DisplayString
// passes its pass-through value and 0) puts the opacity in bits 8..15 of the
// flags word: with PL_BLIT_OPACITY and a second integer of 0, those bits
// are the opacity. So an animation frame's flags, laid out by the players'
// convention (PLFrameBlitArgs), may also be passed whole.
//
//  - PL_BLIT_FLIP_X, PL_BLIT_FLIP_Y mirror the picture, for every form
//    Blit draws. The drawn rectangle (the source rectangle, width x height)
//    is mirrored in place, and a trimmed image's offsets are mirrored inside
//    its untrimmed frame: the stored pixels land at xOffset' = origWidth -
//    xOffset - width (likewise in y), so a whole trimmed sprite draws
//    exactly as its untrimmed image mirrored, and a character turning round
//    stays where it stood. Clipping applies to the mirrored picture, as to
//    any other: the pixels drawn are those of the mirrored picture that lie
//    inside the clip rectangle, the destination and the source image.
//  - PL_BLIT_ALPHA: a 32-bit uncompressed source whose fourth byte is alpha
//    (0 transparent, 255 opaque) is blended onto a destination of 15, 16, 24
//    or 32 bits; the colour key plays no part. The source colour is first
//    packed as the library packs a colour value into the destination's
//    pixel form (channel 2 at the top of a 15- or 16-bit pixel, low bits
//    dropped).
//  - PL_BLIT_OPACITY scales every pixel's weight by opacity / 255: keyed
//    rows of 15, 16, 24 and 32 bits, both run-length forms, alpha sprites
//    (multiplied with the pixel's alpha).
//  - PL_BLIT_ADD adds the source colour times its weight to the destination,
//    saturating, onto 15-, 16-, 24- and 32-bit destinations (with ALPHA the
//    weight is the pixel's alpha; a keyed or run-length source's kept pixels
//    have weight 255, or the opacity).
//  - PL_BLIT_COLOUR multiplies each kept source pixel's colour by a colour
//    before it is drawn, so that one white (or grey) sprite or glyph draws in
//    any colour. The second integer is then that colour, 0xRRGGBB as the
//    library lays out colour values (a value above 0xFFFFFF draws nothing),
//    and the opacity, with PL_BLIT_OPACITY, is bits 8..15 of the flags word.
//    Per channel, at the source's precision (8 bits for an alpha sprite, 5
//    or 6 for a 15- or 16-bit pixel), c' = round(c x m / 255) with m the
//    colour's 8-bit channel, rounded half up; an alpha sprite's colour is
//    then packed into the destination's form. So white 0xFFFFFF draws
//    exactly as without the flag, and black 0x000000 draws every kept pixel
//    black (blended as any other colour). The key is compared with the
//    unmodulated pixel, and a copy keeps the source's spare bits (the
//    fourth byte of a 32-bit pixel, bit 15 of a 15-bit one). It combines
//    with mirroring, ALPHA, ADD and OPACITY, for keyed rows of 15, 16, 24
//    and 32 bits, both run-length forms and alpha sprites; as a blend, it
//    needs raster operation 0 and a destination of the source's depth (an
//    alpha sprite: any of 15, 16, 24 and 32 bits). Alpha sprites in a colour
//    draw from explicit vector code, as the plain ones do; the keyed and
//    run-length forms in a colour draw from plain loops (the run-length
//    forms from the stream, without the prepared form).
//
// Blend arithmetic, per channel at the destination's precision (5, 6 or 8
// bits; s is the source channel at that precision, d the destination's, w
// the weight 0..255: alpha, opacity, or round(alpha x opacity / 255)):
//     blend:    d' = round((s x w + d x (255 - w)) / 255)
//     additive: d' = min(max, d + round(s x w / 255))
// so every pixel lies within one step of d + (s - d) x a / 255 (additive:
// min(max, d + s x a / 255)), and weight 0 leaves the destination pixel as it
// is, weight 255 writes the source colour exactly. A blended pixel keeps the
// destination's spare bits (bit 15 of a 15-bit pixel, the fourth byte of a
// 32-bit one). Opacity 255 without ALPHA or ADD draws as no opacity at all.
//
// Combinations that make no sense draw nothing: flag bits other than the
// six and the opacity field (bits 6..7 and 16..31); ALPHA, ADD, OPACITY or
// COLOUR with a raster operation other than 0 (the raster operations and
// the key keep their meaning, with or without mirroring); ALPHA from
// anything but 32-bit rows; ALPHA, ADD, OPACITY or COLOUR at 8 bits, or
// between a 15- and a 16-bit image (their channels differ); opacity 0; a
// colour above 0xFFFFFF. Every drawing stays inside both images, as without
// flags.

/// Results of PLSpriteImage::DecodeRunLength.
enum {
    PL_SPRITE_DECODED = 0,          ///< every row decoded
    PL_SPRITE_NOT_RUN_LENGTH = -1,  ///< not a 15- or 16-bit run-length image with a stream
    PL_SPRITE_DAMAGED = -2          ///< the stream is damaged; the pixels before the damage are decoded
};

/// The prepared form of a run-length image, private to the module.
struct PLSpritePrepared;

/// An image whose blits leave out transparent pixels and take the PL_BLIT_
/// flags: the class of the PallasSprites module (see the top of this file).
/// It is used by one thread at a time, like every image.
class PALLAS_SPRITES_API PLSpriteImage : public PLImage {
    PL_DECLARE_DYNCREATE(PLSpriteImage)

public:
    /// What Draw does besides a keyed copy; the typed form of Blit's two
    /// trailing integers.
    struct DrawOptions {
        bool flipX = false;     ///< PL_BLIT_FLIP_X
        bool flipY = false;     ///< PL_BLIT_FLIP_Y
        bool alpha = false;     ///< PL_BLIT_ALPHA: blend a 32-bit image by its fourth byte
        bool additive = false;  ///< PL_BLIT_ADD
        int opacity = 255;      ///< below 255, PL_BLIT_OPACITY with this opacity
        /// other than white 0xFFFFFF, PL_BLIT_COLOUR with this colour (the
        /// opacity then goes in the flags word's bits 8..15)
        uint32_t colour = 0xFFFFFF;
    };

    /// Draws the source rectangle (srcX, srcY, width x height; -1 for the
    /// whole width or height) at (x, y) in the clip rectangle's space,
    /// clipped to `clip`, whose top-left corner lies at (originX, originY)
    /// of the destination, and to both images. Nothing is reported: a
    /// combination that makes no sense, or an image the module cannot draw,
    /// draws nothing.
    /// \param destination the image drawn on (not owned; null draws nothing)
    /// \param x left edge in the clip rectangle's coordinates, before the
    ///        trim offset is added (with PL_BLIT_FLIP_X, the offset mirrored
    ///        inside the untrimmed width)
    /// \param y top edge, as x (mirrored with PL_BLIT_FLIP_Y)
    /// \param width source columns, -1 for the whole width
    /// \param height source rows, -1 for the whole height
    /// \param srcX first source column; mirrored, the rectangle's columns
    ///        are drawn right to left
    /// \param srcY first source row; mirrored, its rows bottom to top
    /// \param clip where drawing may go, right and bottom exclusive, in its
    ///        own coordinates; only read
    /// \param originX where the clip rectangle's left edge lies in the
    ///        destination
    /// \param originY where the clip rectangle's top edge lies in the
    ///        destination
    /// \param flags PL_BLIT_ flags, with the opacity in bits 8..15 for
    ///        callers that pass one integer; 0 draws a keyed copy
    /// \param opacity 0..255, used with PL_BLIT_OPACITY; with PL_BLIT_COLOUR,
    ///        the colour 0xRRGGBB instead (the opacity is then in `flags`)
    void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY, CRect& clip,
              int originX, int originY, int flags, int opacity) override;

    /// Draws the whole image with its top-left corner (trim offsets added)
    /// at (x, y) of the destination, clipped to the destination; the same
    /// as Blit with the options' flags and opacity.
    /// \param destination the image drawn on (not owned; null draws nothing)
    /// \param x left edge in the destination, before the trim offset is added
    /// \param y top edge in the destination, as x
    /// \param options mirroring, alpha, additive drawing, opacity and colour
    void Draw(PLImage* destination, int x, int y, const DrawOptions& options);

    /// Nearest-neighbour scaled drawing of uncompressed 15-, 16- and 24-bit
    /// images, leaving out the key (see the top of this file). Unlike the
    /// library's BlitScaled, the rectangle may reach outside the destination:
    /// it is cut to the destination image, and the samples to the source
    /// image. Nothing is drawn for other depths, run-length images, images
    /// of different pixel sizes, or an empty rectangle.
    /// \param destination the image drawn on (not owned; null draws nothing)
    /// \param x destination left edge (no trim offset is added)
    /// \param y destination top edge
    /// \param srcWidth source columns sampled, -1 for the whole width
    /// \param srcHeight source rows sampled, -1 for the whole height
    /// \param srcX first source column sampled
    /// \param srcY first source row sampled
    /// \param dstWidth destination columns; 0 draws nothing
    /// \param dstHeight destination rows; 0 draws nothing
    /// \return 1, as the library's BlitScaled, whatever was drawn
    int BlitScaled(PLImage* destination, int x, int y, int srcWidth, int srcHeight, int srcX,
                   int srcY, unsigned long dstWidth, unsigned long dstHeight) override;

    /// Expands the run-length stream of `source` (any PLImage) into width x
    /// height 16-bit pixel values, row after row without padding; the pixels
    /// of skip packets keep what `pixels` held. The same walk draws the
    /// run-length forms in Blit.
    /// \param source the run-length image (not changed)
    /// \param pixels the caller's width x height values, written
    /// \param opaque null, or the caller's width x height bytes: 1 at every
    ///        literal pixel, others unchanged
    /// \return PL_SPRITE_DECODED; PL_SPRITE_NOT_RUN_LENGTH (nothing written)
    ///         when `source` holds no 15- or 16-bit stream or `pixels` is null;
    ///         PL_SPRITE_DAMAGED when the stream is damaged (the pixels
    ///         before the damage are written)
    static int DecodeRunLength(const PLImage& source, uint16_t* pixels, unsigned char* opaque);

private:
    // A run-length image's prepared form, made by Blit and used while the
    // stream stays the same; copies of the image share it.
    std::shared_ptr<const PLSpritePrepared> prepared_;
};
