// A sprite sheet with the JSON data that Aseprite's export writes beside it
// (and other packers in the same form), read as a one-layer Aseprite file, so
// that the Aseprite import makes the animation, images and tag animations.
//
// The data's "frames" are an array (each with a "filename") or an object
// whose members are the frames (the "hash" form), in playing order. Each
// frame's "frame" rectangle is cut from the sheet and placed on a canvas of
// "sourceSize" at "spriteSourceSize"'s x and y; "duration" is its length in
// milliseconds (100 when missing). "meta.frameTags" become tags: "from", "to",
// "direction" (forward, reverse, pingpong, pingpong_reverse) and "repeat"
// (a number, or a number in a string). Rotated frames are refused. An export
// with layers split lists every layer's frames as frames of their own; it is
// read as such.
//
// Every rectangle is checked against the sheet and the canvas, the canvas is
// at most 2^25 pixels and the frame count at most 65535: a data file that
// says otherwise is refused with the frame it names.
#pragma once

#include <string>

#include "import/AsepriteFile.h"
#include "import/Json.h"
#include "common/Pixels.h"

namespace pallas {

// Throws AsepriteError (or JsonError) naming what is wrong.
AsepriteFile ReadSpriteSheet(const Json& data, const Rgba& sheet);

// The sheet's file named by "meta.image", or "" when there is none.
std::string SheetImageName(const Json& data);

}  // namespace pallas
