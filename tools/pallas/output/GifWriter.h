// Animated GIF files of opaque RGB frames, through giflib (Debian's
// libgif-dev), for previews of animations.
//
// Each frame carries a colour table of its own: a frame of at most 256
// colours is stored exactly; a frame with more is mapped to the nearest of
// 252 evenly spaced colours (6 levels of red, 7 of green, 6 of blue), which
// pixel art over a checkerboard rarely needs. Delays are in hundredths of a
// second: frame i lasts round(end_i / 10) - round(start_i / 10), so the
// rounding never drifts from the animation's total time; a delay below 2
// becomes 2, the shortest that viewers honour. The file loops for ever.
#pragma once

#include <vector>

#include "common/Pixels.h"

namespace pallas {

// `frames` are all of one size, their alpha ignored; `durations` in milliseconds.
std::vector<unsigned char> EncodeAnimatedGif(const std::vector<Rgba>& frames,
                                             const std::vector<int>& durations);

}  // namespace pallas
