/// \file
/// Drawing one frame of a layered animation in one call, and the placement
/// rule it follows.
///
/// A frame is drawn layer after layer, layer 0 first, each layer's image
/// through its own (virtual) Blit with the frame record's flags and opacity
/// split by the players' convention (PLFrameBlitArgs). The position given is
/// where the animation's cell (GetWidth x GetHeight) has its top-left
/// corner; a frame record's x and y place its image inside the cell, and the
/// image's trim offsets place its stored pixels inside the image.
///
/// Mirroring turns the whole frame round inside its cell, as an artist turns
/// a character round: each layer's placement is mirrored (x' = cell width -
/// x - the image's untrimmed width, likewise in y), and the image within it
/// is mirrored by its blit, trim offsets included, as the sprite module does.
/// So a trimmed, layered character drawn mirrored equals its unmirrored
/// picture flipped, pixel for pixel. The mirror flags of a frame record mean
/// the same for that layer; a record's flag and the call's cancel out.
///
/// The library's own PLImage::Blit ignores the blit flags: such images are
/// placed mirrored but drawn unmirrored and opaque. Images of the sprite
/// module (PLSpriteImage) draw every flag.
///
/// docs/behaviour.md says what the library chose where callers could expect
/// more than one behaviour.
#pragma once

#include "core/CRect.h"
#include "core/PLExport.h"
#include "image/PLBlitFlags.h"

class PLAnimation;
class PLImage;
struct PLAnimationFrame;

/// Where and how one layer's image of a frame is drawn (PLPlaceLayer).
struct PLLayerPlacement {
    int x;        ///< Blit's x: the image's left edge before its trim offset, in the caller's space
    int y;        ///< Blit's y, as x
    int left;     ///< where the image's stored pixels begin, trim offset (mirrored or not) added
    int top;      ///< as left, in y
    int flags;    ///< Blit's first trailing integer: PL_BLIT_ flags
    int opacity;  ///< Blit's second trailing integer: 0..255, PL_BLIT_OPACITY set in flags when below 255
};

/// Computes where one layer's image of a frame lands and with which flags.
/// The call's PL_BLIT_FLIP_X and PL_BLIT_FLIP_Y mirror the layer inside the
/// cell together with the record's own (the two cancel out); PL_BLIT_ADD of
/// the call is added to the record's flags; `opacity` multiplies the
/// record's opacity (rounded), PL_BLIT_OPACITY being set only while the
/// result is below 255. Other flags of the call are ignored.
/// \param frame the frame record (its x, y and flags are read)
/// \param image the layer's image (its header's size and trim are read)
/// \param cellWidth the animation's frame width
/// \param cellHeight the animation's frame height
/// \param x where the cell's left edge lies
/// \param y where the cell's top edge lies
/// \param flags the call's flags (see above)
/// \param opacity the call's opacity, 0..255 (outside, the nearest end)
/// \return the placement; with an opacity of 0 the layer draws nothing
PALLAS_API PLLayerPlacement PLPlaceLayer(const PLAnimationFrame& frame, const PLImage& image, int cellWidth,
                                         int cellHeight, int x, int y, int flags, int opacity);

/// Draws frame `frame` of every layer of `animation`, layer 0 first, with
/// the cell's top-left corner at (x, y) of the destination, clipped to
/// `clip` (in the destination's coordinates) and to the destination. Layers
/// whose record names no image, an image record outside the animation or an
/// unbound record draw nothing.
/// \param animation the animation (not changed)
/// \param frame the frame; outside 0..frames - 1 nothing is drawn
/// \param destination the image drawn on, not owned; null draws nothing
/// \param x where the cell's left edge lies
/// \param y where the cell's top edge lies
/// \param clip where drawing may go, right and bottom exclusive
/// \param flags for the whole animation: PL_BLIT_FLIP_X, PL_BLIT_FLIP_Y,
///        PL_BLIT_ADD; others are ignored
/// \param opacity 0..255, multiplies every layer's opacity (255: as the
///        records say; 0 draws nothing)
/// \return the number of layer images drawn (passed to Blit)
PALLAS_API int PLDrawFrame(PLAnimation& animation, int frame, PLImage* destination, int x, int y,
                           const CRect& clip, int flags = 0, int opacity = 255);
