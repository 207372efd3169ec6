/// \file
/// The flags a blit takes in its two trailing integers, and how an animation
/// frame's `flags` carry them by the players' convention. The library's own
/// Blit ignores the trailing integers; blitter plug-ins give them meaning
/// (sprites/PLSpriteImage.h says what the sprite module draws for each).
/// They live here, beside the image, so that whatever composes frames (the
/// animation drawing, the tool) names them without depending on a plug-in.
#pragma once

#include <cstdint>

/// Flags of a blit's first trailing integer (PLSpriteImage::Blit draws them).
enum {
    PL_BLIT_FLIP_X = 0x01,          ///< mirror left-right
    PL_BLIT_FLIP_Y = 0x02,          ///< mirror top-bottom
    PL_BLIT_ALPHA = 0x04,           ///< blend by the 32-bit source's fourth byte (0 transparent, 255 opaque)
    PL_BLIT_ADD = 0x08,             ///< additive
    PL_BLIT_OPACITY = 0x10,         ///< the second trailing integer (0..255) scales the pixels' weight
    /// multiply the source's colour by a colour: the second trailing integer
    /// is that colour, 0xRRGGBB (white changes nothing), and the opacity then
    /// comes from bits 8..15 of the first; a plug-in that does not know the
    /// flag draws nothing
    PL_BLIT_COLOUR = 0x20,
    PL_BLIT_ALL_FLAGS = 0x3F,       ///< the six flags together
    PL_BLIT_OPACITY_FIELD = 0xFF00  ///< the opacity, bits 8..15, for callers that pass one integer
};

/// The two trailing integers of Blit for one animation frame.
struct PLBlitArgs {
    int flags;    ///< PL_BLIT_ flags, Blit's first trailing integer
    int opacity;  ///< Blit's second trailing integer (0 when PL_BLIT_OPACITY is not set)
};

/// Splits an animation frame's signed 32-bit `flags` by the players'
/// convention: bits 0..7 are the PL_BLIT_ flags, bits 8..15 the opacity
/// (used when PL_BLIT_OPACITY is set), the other bits are reserved, 0.
/// A frame whose flags are 0 draws as without flags. A frame record has no
/// room for a colour, so PL_BLIT_COLOUR is dropped: Blit would otherwise take
/// the opacity (or 0) for the colour.
/// \param frameFlags the frame record's flags
/// \return the flags and the opacity to pass to Blit
inline PLBlitArgs PLFrameBlitArgs(int32_t frameFlags)
{
    const int flags = frameFlags & 0xFF & ~PL_BLIT_COLOUR;
    return {flags, (flags & PL_BLIT_OPACITY) != 0 ? (frameFlags >> 8) & 0xFF : 0};
}

/// Builds a frame's flags from blit flags and an opacity, the inverse of
/// PLFrameBlitArgs.
/// \param blitFlags PL_BLIT_ flags (bits above 7 are dropped)
/// \param opacity 0..255 (other bits are dropped)
/// \return the value for the frame record's `flags`
inline int32_t PLFrameFlags(int blitFlags, int opacity)
{
    return static_cast<int32_t>((blitFlags & 0xFF) | (opacity & 0xFF) << 8);
}

