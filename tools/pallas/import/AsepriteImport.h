// An Aseprite file made into the library's animation model: one animation of
// every frame, one animation per tag, and their 32-bit images.
//
// Layers. Each visible image or tilemap layer becomes a layer of the animation (its id
// is the editor's layer index), in the editor's drawing order; hidden layers
// and layers inside hidden groups are left out, and so are reference layers.
// Groups only hide and show, as the editor draws them; when the file says
// groups are composed on their own (header flag 2), each visible group is
// composed from its layers exactly as the editor does and becomes one layer
// of the animation, drawn with the group's opacity. Layers and groups whose
// blend mode is not Normal are refused by name: their result depends on what
// lies below them, which one layer's images cannot hold. Cels with a z-index
// are refused too (the animation's layers keep one order in every frame).
//
// Images. A cel's image is cut to the canvas and trimmed to its pixels of
// alpha above 0, stored as a 32-bit image (bytes blue, green, red, alpha; 0
// transparent, 255 opaque, not premultiplied) named NAME_NNN.pli beside the
// animation, and placed by the frame record's x and y. Linked cels share one
// image. An empty cel, or one with no visible pixel, is a frame without image.
//
// Frame records (23 bytes, the model's default size):
//   0..9    image, x, y, flags: the base record
//   10..11  the frame's duration in milliseconds (unsigned, little-endian)
//   12..13  the editor's frame number the record shows (unsigned, little-endian)
//   14..22  zero
// flags follow the players' convention: PL_BLIT_ALPHA (4) always, and
// PL_BLIT_OPACITY (16) with the opacity in bits 8..15 when cel x layer
// opacity (x group opacity for composed groups) is below 255, multiplied
// as the editor multiplies them.
// fps is frames x 1000 / total duration, rounded, between 1 and 255, so that
// a player that ignores the durations plays for the right overall time.
//
// Tags. Each tag becomes an animation of its own, NAME_TAG.anm (characters
// other than letters, digits, '-' and '_' in the tag's name become '_'),
// over the same images, whose frames are one cycle in playing order: forward
// from..to, reverse to..from, ping-pong from..to..from+1, ping-pong reverse
// to..from..to-1. Its loopFlags hold the tag's repeat count (at most 255):
// 0 for a tag that says none (the editor loops it), n to play the cycle n
// times. For ping-pong tags the editor counts each direction as one repeat
// and ends where the last one ends, which no count of whole cycles can say:
// a ping-pong tag with a count of n (over two frames or more) holds all n
// passes, each after the first turning without showing its end frame again
// (0 1 2 1 0 1 2 for 0..2 three times), and its loopFlags are 1.
// Its records' bytes 12..13 name the editor's frame each shows.
// Slices (named rectangles, with nine-slice centres and pivots) go into
// NAME_slices.json beside the animation, written only when the file has
// slices:
//   {"name": NAME, "width": W, "height": H, "slices": [
//     {"name": "hand", "keys": [{"frame": 0, "x": 1, "y": 2, "w": 8, "h": 8,
//       "center": {"x": 2, "y": 2, "w": 4, "h": 4}, "pivot": {"x": 4, "y": 7}}]}]}
// A key holds from its editor frame number ("frame", as in the records'
// bytes 12..13) until the slice's next key; "center" (relative to the
// rectangle) only for nine-slice slices, "pivot" (relative to the
// rectangle's origin) only for slices with a pivot; a key of w and h 0 hides
// the slice from its frame on. Slices lie in the canvas's coordinates, as
// the animation's frames do.
//
// Refused: a file with no visible layer, or whose visible layers hold no
// pixel on the canvas: there is nothing to import.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/AsepriteFile.h"
#include "PallasCore.h"

namespace pallas {

struct ImportedImage {
    std::string name;  // "NAME_NNN.pli"
    AseImage picture;  // trimmed RGBA
};

struct ImportedAseprite {
    std::unique_ptr<PLAnimation> animation;
    std::vector<std::unique_ptr<PLAnimation>> tags;  // in the file's tag order
    std::vector<std::string> tagFiles;               // "NAME_TAG.anm", one per tag
    std::vector<ImportedImage> images;
    std::string slicesFile;  // "NAME_slices.json", or empty when the file has no slices
    std::string slices;      // its text
};

// Offsets of the caller's bytes in the frame records the import writes.
enum : int { kFrameDurationOffset = 10, kFrameSourceOffset = 12 };

// Throws AsepriteError when the file holds something the model cannot show
// as the editor does.
ImportedAseprite ImportAseprite(const AsepriteFile& file, const std::string& name);

// A 32-bit image of a picture: bytes blue, green, red, alpha.
void PictureToImage(const AseImage& picture, PLImage& image);

}  // namespace pallas
