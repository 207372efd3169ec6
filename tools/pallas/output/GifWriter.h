// Animated GIF files of opaque RGB frames, through giflib (Debian's
// libgif-dev), for previews of animations.
//
// Each frame carries a colour table of its own: a frame of at most 256
// colours is stored exactly; a frame with more gets a table fitted to its
// colours by median cut (the widest box of colours split at its median
// until there are 256, each box giving its centre), every pixel taking its
// nearest colour. The worst error, the largest difference of one channel
// between a pixel and its colour, is given per frame; it is never more than
// kCubeError, the bound of 252 evenly spaced colours (6 x 7 x 6), which the
// frame takes instead in the rare case where they would do better. Delays
// are in hundredths of a second: frame i lasts round(end_i / 10) -
// round(start_i / 10), so the rounding never drifts from the animation's
// total time; a delay below 2 becomes 2, the shortest that viewers honour.
// The file plays `plays` times (0: for ever); a GIF that plays once carries
// no loop extension, as viewers expect.
#pragma once

#include <vector>

#include "common/Pixels.h"

namespace pallas {

// The largest channel error of a fitted table: that of the 6 x 7 x 6 cube,
// whose widest step is 51 (every value lies within 25 of a multiple of 51).
const int kCubeError = 25;

// `frames` are all of one size, their alpha ignored; `durations` in
// milliseconds. `worstErrors`, when given, receives each frame's worst
// channel error (0 for exact frames).
std::vector<unsigned char> EncodeAnimatedGif(const std::vector<Rgba>& frames, const std::vector<int>& durations,
                                             int plays = 0, std::vector<int>* worstErrors = nullptr);

}  // namespace pallas
