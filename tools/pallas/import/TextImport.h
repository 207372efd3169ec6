// The animation text read for `pallas anim import`: what the library's
// import skips is said, word by word with its line, and may be refused.
#pragma once

#include <string>

class PLAnimation;

namespace pallas {

// Imports the text form at `input` (a file, drive>file or - for standard
// input) into `animation` as PLAnimation::Import does. Every word the import
// passes over is named on standard error with its line; with `strict` any
// such word is an error. Throws ToolError for a malformed number, a text
// that does not begin with ANIMATION and, with `strict`, skipped words.
void ImportAnimationText(const std::string& input, PLAnimation& animation, bool strict);

}  // namespace pallas
