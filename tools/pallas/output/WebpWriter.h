// Animated WebP files of RGBA frames, through libwebp (Debian's
// libwebp-dev: its animation encoder, libwebpmux), for previews that keep
// every colour and the alpha: each frame is stored lossless and exact
// (colours under alpha 0 kept too), so a reader gets back the frames'
// bytes. Timestamps are the running total of the durations in milliseconds,
// so no rounding drifts. The file plays `plays` times (0: for ever).
#pragma once

#include <vector>

#include "common/Pixels.h"

namespace pallas {

// `frames` are all of one size (at most 16383 pixels a side, WebP's
// limit); `durations` in milliseconds. Throws ToolError.
std::vector<unsigned char> EncodeAnimatedWebp(const std::vector<Rgba>& frames, const std::vector<int>& durations,
                                              int plays);

}  // namespace pallas
