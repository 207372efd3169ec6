// A frame of an animation drawn from all its layers the way a player draws
// it, into an RGBA picture of the animation's frame size: the one place
// where `anim render` and `anim preview` compose frames.
//
// Layer 0 is drawn first, each layer where the library's placement rule
// (PLPlaceLayer, anim/PLDrawFrame.h) puts it: at the record's x and y plus
// the image's trim offsets, or, mirrored, turned round inside the cell. The record's flags follow the
// players' convention: bits 0..7 the blit flags, bits 8..15 the opacity.
//  - 32-bit images with PL_BLIT_ALPHA (4) blend by their fourth byte with
//    Aseprite's normal blend (AlphaBlend.h), scaled by the opacity when
//    PL_BLIT_OPACITY (16) is set;
//  - other images (and 32-bit images without PL_BLIT_ALPHA) draw every pixel
//    opaque but those of their colour key, as the sprite module draws them;
//    PL_BLIT_OPACITY scales them too;
//  - PL_BLIT_FLIP_X (1) and PL_BLIT_FLIP_Y (2), of the record or of the
//    whole frame (`flags`), turn the layer round inside the cell.
// PL_BLIT_ADD (8) is drawn as a normal blend: the preview does not add.
// The picture starts transparent and keeps its alpha.
//
// Durations: the Aseprite import keeps each frame's milliseconds in bytes
// 10..11 of its records (AsepriteImport.h); where they are 0, or the records
// are shorter, a frame lasts 1000 / fps ms (100 ms at fps 0), as the
// library's PLAnimationPlayer times it.
#pragma once

#include "common/Pixels.h"

class PLAnimation;

namespace pallas {

// Throws ToolError when the animation has no frame size or the frame does not exist.
// `flags`: PL_BLIT_FLIP_X / PL_BLIT_FLIP_Y turn the whole frame round.
Rgba ComposeFrame(PLAnimation& animation, int frame, int flags = 0);
int FrameDuration(PLAnimation& animation, int frame);

}  // namespace pallas
