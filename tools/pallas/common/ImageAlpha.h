// Alpha and colour keys of the tool's images.
//
// An image carries alpha when it is a 32-bit image of rows whose fourth
// bytes are not all 0: the fourth byte is then the pixel's alpha (0
// transparent, 255 opaque), its colours not premultiplied, the form the
// sprite module blends. A 32-bit image whose fourth bytes are all 0 is
// opaque: that is what images made before alpha hold (Create leaves the byte
// to the caller, SetColor and FillRect write 0), and what other programs'
// 32-bit BMPs without an alpha mask usually hold.
//
// An image is keyed, its colour key transparent, when it is in one of the
// run-length forms, which are made for keyed sprites; in every other image
// the key colour is a colour like any other unless the user says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Pixels.h"

class PLImage;

namespace pallas {

// Alpha below this becomes the colour key when alpha is turned into a key.
const int kDefaultAlphaThreshold = 128;

// Whether a picture has a pixel that is not wholly opaque.
bool HasTransparency(const Rgba& picture);
bool CarriesAlpha(const PLImage& image);
bool IsKeyedSprite(const PLImage& image);

// A new uncompressed image of a picture: 32 bits with its alpha when it has
// transparency, else 24 bits. A picture without one visible pixel cannot be
// told from an opaque one once it is an image: that is said on standard
// error.
void PictureToImage(const Rgba& picture, PLImage& image);

// What turning alpha into the colour key did.
struct Keying {
    size_t transparent = 0;  // pixels that became the key
    size_t keyColoured = 0;  // opaque pixels that already had the key's colour
};
// Replaces a 32-bit image by a 24-bit one: pixels with alpha below
// `threshold` take the colour key, the others their colour; an image
// without alpha just loses its fourth byte. The trim offsets stay.
Keying AlphaToKey(PLImage& image, int threshold);

// Trims an image that carries alpha to its pixels of alpha above 0,
// recording the offsets and the size before trimming as Shrink does.
void TrimToAlpha(PLImage& image);

// A 32-bit BMP with the version 5 header and an alpha mask, which other
// programs read with its alpha. Rows bottom-up.
std::vector<unsigned char> EncodeAlphaBmp(const PLImage& image);

// The PNG of an image: its alpha when it carries alpha, and its colour key
// transparent when `keyed` (which run-length images always are). Opaque
// images give an RGB PNG.
std::vector<unsigned char> EncodeImagePng(const PLImage& image, bool keyed);

}  // namespace pallas
