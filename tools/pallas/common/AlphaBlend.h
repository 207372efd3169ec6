// One RGBA pixel drawn over another, exactly as Aseprite's normal blend mode
// computes it with 8-bit integers, so that frames the tool composes equal the
// editor's own exports pixel for pixel. Shared by the Aseprite import (groups
// composed on their own) and by frame composition (anim render, preview).
//
// Pixels are red, green, blue, alpha bytes, not premultiplied. The rule:
//  - a source pixel whose four bytes are 0 leaves the backdrop as it is;
//  - over a backdrop of alpha 0 the source's colour is taken with its alpha
//    scaled by the opacity;
//  - otherwise Sa = alpha x opacity, Ra = Sa + Ba - Ba x Sa, and each colour
//    channel is B + (S - B) x Sa / Ra, divided as integers (toward zero);
// where x / 255 products round as (t + (t >> 8)) >> 8 with t = a * b + 128.
#pragma once

#include <cstdint>

namespace pallas {

inline int MulUnit8(int a, int b)
{
    const int t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

inline void BlendNormal(uint8_t* backdrop, const uint8_t* source, int opacity)
{
    if ((source[0] | source[1] | source[2] | source[3]) == 0)
        return;
    if (backdrop[3] == 0) {
        backdrop[0] = source[0];
        backdrop[1] = source[1];
        backdrop[2] = source[2];
        backdrop[3] = static_cast<uint8_t>(MulUnit8(source[3], opacity));
        return;
    }
    if (source[3] == 0)
        return;
    const int sa = MulUnit8(source[3], opacity);
    const int ba = backdrop[3];
    const int ra = sa + ba - MulUnit8(ba, sa);
    for (int c = 0; c < 3; ++c)
        backdrop[c] = static_cast<uint8_t>(backdrop[c] + (source[c] - backdrop[c]) * sa / ra);
    backdrop[3] = static_cast<uint8_t>(ra);
}

}  // namespace pallas
