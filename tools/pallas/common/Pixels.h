// PNG files and the RGBA pictures the tool converts through.
//
// Pixel layouts of the library's images, as the tool reads them:
//  - 24 bits: bytes blue, green, red (as in BMP files);
//  - 32 bits: blue, green, red, alpha (see ImageAlpha.h: an image whose
//    fourth bytes are all 0 is opaque);
//  - 16 bits: red 5 bits at the top, green 6, blue 5 (bit-field BMP 5-6-5);
//  - 15 bits: red 5 bits in bits 10-14, green 5, blue 5;
//  - 8 bits and fewer (1, 4): grey levels, index 0 black and the largest
//    index white (the library keeps no colour table, so there is no other
//    colour to show; BMPs the tool writes carry that grey table).
// Pixels of the colour key are transparent in RGBA (alpha 0) when asked for;
// RGBA pixels with alpha below 128 become the colour key when an image
// without alpha is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PLImage;

namespace pallas {

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes a pixel, rows from the top

    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const
    {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// The most pixels a picture the tool reads may have (about 5800 x 5800):
// every decoder refuses larger headers before it allocates anything.
const uint64_t kMostPicturePixels = uint64_t(1) << 25;

// Decodes PNG bytes; `name` is used in error messages. 16-bit channels are
// rounded to 8 bits.
Rgba DecodePng(const std::vector<unsigned char>& bytes, const std::string& name);
// What the bytes are by their signature: a PNG, a BMP ("BM"), the
// library's image file ("PLIM").
bool IsPng(const std::vector<unsigned char>& bytes);
bool IsBmp(const std::vector<unsigned char>& bytes);
bool IsImageFile(const std::vector<unsigned char>& bytes);
// The PNG file of a picture; `alpha` keeps the alpha channel.
std::vector<unsigned char> EncodePng(const Rgba& picture, bool alpha);
// Writes EncodePng's bytes to an output (a file, drive>entry or "-").
void WritePng(const std::string& path, const Rgba& picture, bool alpha);

// Refuses, naming the reason, a picture whose header claims no pixels, a
// side of more than 65535 pixels (the most a library image has), more than
// `mostPixels` pixels, or more pixels than `bytes` bytes of its format can
// hold at `pixelsPerByte`: checked before anything is allocated for it.
// Throws ToolError.
void CheckPictureSize(const std::string& name, uint64_t width, uint64_t height, uint64_t bytes,
                      uint64_t pixelsPerByte, uint64_t mostPixels);

// The name of the bundled decoder's format the bytes are in, by content:
// "BMP", "GIF", "JPEG", "PNM" or "TGA".
const char* OtherImageFormat(const std::vector<unsigned char>& bytes);
// Decodes the formats read through the bundled decoder (BMP of every kind,
// TGA, GIF's first frame, JPEG, binary PNM) into RGBA: palette images by colour.
// Throws ToolError with the decoder's reason.
Rgba DecodeOtherImage(const std::vector<unsigned char>& bytes, const std::string& name);

// The image's pixels, decoding the run-length forms, with the alpha of a
// 32-bit image that carries alpha. Key-coloured pixels get alpha 0 when
// `keyIsTransparent`.
Rgba ImageToRgba(const PLImage& image, bool keyIsTransparent);
// A new uncompressed image of the given depth (15, 16, 24 or 32) holding the
// picture: at 32 bits with its alpha in the fourth byte; at the others
// pixels with alpha below 128 take the colour key.
void RgbaToImage(const Rgba& picture, int depth, PLImage& image);

}  // namespace pallas
