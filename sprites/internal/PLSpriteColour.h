// Colour modulation of the sprite blits (PL_BLIT_COLOUR): the scalar rule
// that multiplies a pixel's colour by a colour, and the entry that
// PLSpriteImage::Blit hands a modulated blit to once the area is clipped.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"

class PLImage;

namespace PLSprites {

// The colour that changes nothing; the largest colour value a blit takes.
constexpr uint32_t kWhite = 0xFFFFFF;

// The pixel of format F with each channel c multiplied by the colour's
// channel m (colour value bits 8k..8k+7, as the library lays out colours):
// round(c x m / 255), at the channel's own precision. Bits outside the
// channels (the fourth byte of a 32-bit pixel, bit 15 of a 15-bit one) stay
// as they are. White gives the pixel back, black clears its channels.
template <class F>
inline uint32_t Modulate(uint32_t pixel, uint32_t colour)
{
    uint32_t r = pixel;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = pixel >> F::kShift[k] & F::kMax[k];
        r &= ~(F::kMax[k] << F::kShift[k]);
        r |= Div255(c * (colour >> (8 * k) & 0xFF)) << F::kShift[k];
    }
    return r;
}

// Draws the area of `source` onto `destination` (both already checked to
// hold rows or a stream, the area cut to both) with every kept pixel's
// colour multiplied by `colour` before it is combined as `combine` says;
// `alpha` says the source's fourth byte weighs each pixel. A combination
// that makes no sense (see PLSpriteImage.h) draws nothing. Returns false,
// having drawn nothing, only for white in a combination that makes sense:
// the plain blit then draws exactly what modulation by white would.
bool BlitColoured(const PLImage& source, PLImage& destination, const Area& area, const Combine& combine,
                  bool alpha, uint32_t colour);

}  // namespace PLSprites
