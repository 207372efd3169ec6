// Colour modulation of the sprite blits (PL_BLIT_COLOUR): the entry that
// PLSpriteImage::Blit hands a modulated blit to once the area is clipped.
// The scalar rule that multiplies a pixel's colour by a colour (Modulate)
// is in PLSpriteBlend.h, with the other arithmetic of the loops.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"

class PLImage;

namespace PLSprites {

// The part of a modulated blit (every kept pixel's colour multiplied by
// `colour` before it is combined as `combine` says) that the row loops do
// not draw, for the area of `source` onto `destination` (both already
// checked to hold rows or a stream, the area cut to both); `alpha` says the
// source's fourth byte weighs each pixel. Returns true when the blit is
// done: a combination that makes no sense (see PLSpriteImage.h) draws
// nothing, a run-length source is drawn here. Returns false, having drawn
// nothing, when the row loops are to draw it with the colour in their job
// (RowJob::colour), or, for white, as the plain blit: modulation by white
// changes nothing.
bool BlitColoured(const PLImage& source, PLImage& destination, const Area& area, const Combine& combine,
                  bool alpha, uint32_t colour);

}  // namespace PLSprites
