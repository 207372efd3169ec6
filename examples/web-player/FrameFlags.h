// The players' frame-flag convention, as the web player uses it.
//
// An animation frame's signed 32-bit `flags` belong to the player. Every
// player of this project reads them the same way:
//   bits 0..7   the sprite module's blit flags, passed to Blit as its first
//               trailing integer (mirror left-right 0x01, top-bottom 0x02,
//               blend by the source's fourth byte 0x04, additive 0x08,
//               opacity 0x10);
//   bits 8..15  the opacity (0..255), passed as the second trailing integer
//               when the opacity flag is set;
//   other bits  reserved, 0.
// A frame whose flags are 0 draws as a plain keyed blit.
//
// This is the one place the page takes the convention from: once the sprite
// module's header offers its PL_BLIT_* constants and its helper that splits
// a frame's flags, FrameBlitArgs becomes a call of that helper.
#pragma once

#include <cstdint>

namespace WebPlayer {

enum {
    kBlitFlipX = 0x01,
    kBlitFlipY = 0x02,
    kBlitAlpha = 0x04,
    kBlitAdd = 0x08,
    kBlitOpacity = 0x10
};

struct BlitArgs {
    int flags;    // Blit's first trailing integer
    int opacity;  // its second: the opacity when kBlitOpacity is set, else 0
};

inline BlitArgs FrameBlitArgs(int32_t frameFlags)
{
    const int flags = frameFlags & 0xFF;
    return BlitArgs{flags, (flags & kBlitOpacity) != 0 ? (frameFlags >> 8) & 0xFF : 0};
}

}  // namespace WebPlayer
