// PNG reading and writing through libpng, and the image <-> RGBA mapping.
#include "common/Pixels.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "output/Outputs.h"
#include "common/ImageAlpha.h"
#include "common/Tool.h"
#include "image/PLImage.h"
#include "image/PLPixelColor.h"
#include "sprites/PLSpriteImage.h"

namespace pallas {

namespace {

// A 15- or 16-bit pixel as opaque RGBA, its fields widened as the library's
// PLPixel16ToRgb widens them.
void Put16(uint8_t* out, uint32_t v, int depth)
{
    PLPixel16ToRgb(v, depth, out);
    out[3] = 255;
}

// The colour key in the image's own 15- or 16-bit form (red at the top).
uint32_t Key16(uint32_t key, int depth)
{
    const uint32_t r = (key >> 16) & 0xFF, g = (key >> 8) & 0xFF, b = key & 0xFF;
    // Each field keeps its top bits: the key 0xFF00FF becomes 0x7C1F at 15 bits and 0xF81F
    // otherwise. ImageToRgba calls this for every uncompressed depth but uses the result only at
    // 15 and 16.
    if (depth == 15)
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// Decodes one of the run-length streams with the sprite module's decoder:
// skip packets become transparent.
void DecodeRunLength(const PLImage& image, Rgba& out)
{
    const size_t count = static_cast<size_t>(out.width) * out.height;
    std::vector<uint16_t> pixels(count, 0);
    std::vector<unsigned char> opaque(count, 0);
    if (PLSpriteImage::DecodeRunLength(image, pixels.data(), opaque.data()) != PL_SPRITE_DECODED)
        throw ToolError("run-length stream is damaged");
    const int depth = image.GetHeader()->depth == 15 ? 15 : 16;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const size_t at = static_cast<size_t>(y) * out.width + x;
            // Skipped pixels are left untouched, so `out` must arrive sized and filled with zeros,
            // as ImageToRgba prepares it; those zeros are what makes them transparent.
            if (opaque[at] != 0)
                Put16(out.At(x, y), pixels[at], depth);
        }
}

}  // namespace

void CheckPictureSize(const std::string& name, uint64_t width, uint64_t height, uint64_t bytes,
                      uint64_t pixelsPerByte, uint64_t mostPixels)
{
    // Throws, so each test below can rely on the ones before it having passed.
    const auto refuse = [&](const std::string& why) {
        throw ToolError(Format("%s: an image of %llu x %llu pixels %s", name.c_str(),
                               static_cast<unsigned long long>(width),
                               static_cast<unsigned long long>(height), why.c_str()));
    };
    if (width == 0 || height == 0)
        refuse("has no pixels");
    if (width > 65535 || height > 65535)
        refuse("is larger than an image can be (65535 pixels a side)");
    // With both sides at most 65535 the 64-bit product cannot wrap, which is why the side test
    // comes first.
    if (width * height > mostPixels)
        refuse(Format("is larger than the tool reads (at most %llu pixels)",
                      static_cast<unsigned long long>(mostPixels)));
    // With 1032 pixels a byte, for example, a file of 100 bytes may claim at most 103200 pixels.
    if (width * height > bytes * pixelsPerByte)
        refuse(Format("cannot be in %llu bytes: the file is cut short or its header is damaged",
                      static_cast<unsigned long long>(bytes)));
}

bool IsPng(const std::vector<unsigned char>& bytes)
{
    // The size test guards the 8 bytes that png_sig_cmp reads; it returns 0 on a match.
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool IsBmp(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool IsImageFile(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "PLIM", 4) == 0;
}

namespace {

// A read cursor over bytes it does not own. `position` never passes the size, so the subtraction
// in ReadFromMemory cannot wrap.
struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    size_t position;
};

// libpng calls this whenever it wants input, and expects exactly `count` bytes or an error.
// png_error does not return: it jumps back to the setjmp in DecodePng.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->bytes->size() - reader->position)
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes->data() + reader->position, count);
    reader->position += count;
}

}  // namespace

Rgba DecodePng(const std::vector<unsigned char>& bytes, const std::string& name)
{
    if (!IsPng(bytes))
        throw ToolError(name + " is not a PNG file");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // `info` is null when either creation failed, so one test covers both; the destroy call
    // accepts a null `png`.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw ToolError("out of memory");
    }
    // These are built before setjmp because a jump out of libpng runs no destructors; the throw
    // after the jump then releases them normally.
    Rgba picture;
    std::vector<png_bytep> rows;
    MemoryReader reader{&bytes, 0};
    // An error in any libpng call below returns here with a nonzero value, so this branch frees
    // libpng's structures before it throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw ToolError(name + " is not a readable PNG file");
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_set_user_limits(png, 65535, 65535);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // An exception would pass over the libpng structures, which have no destructor, so they are
    // freed here before it goes on.
    try {
        // A PNG cannot inflate beyond about 1032 pixels a byte: larger claims
        // are false; and no PNG past the tool's pixel limit is decoded.
        CheckPictureSize(name, width, height, bytes.size(), 1032, kMostPicturePixels);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    // Whatever the PNG holds, read 8-bit RGBA; 16-bit channels are rounded
    // to the nearest 8-bit value, (v * 255 + 32767) / 65535, not cut to
    // their high byte.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte only where the image has no alpha of its own. Together with the
    // expansion to RGB this makes every row width * 4 bytes, the layout that Rgba::At assumes.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the conversions requested above, so they must all be set before this call.
    png_read_update_info(png, info);
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    rows.resize(height);
    // The row pointers lead straight into picture.pixels, where libpng writes the result; the
    // vector must not be resized before the image is read.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = picture.At(0, static_cast<int>(y));
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut short after its pixel data is refused as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

namespace {

// The output counterpart of ReadFromMemory: the I/O pointer is the `bytes` vector of EncodePng,
// which grows with each piece libpng hands over.
void AppendToVector(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Needed although there is nothing to flush: given a null flush function, libpng would use its
// own, which takes the I/O pointer for a FILE*.
void FlushNothing(png_structp) {}

}  // namespace

std::vector<unsigned char> EncodePng(const Rgba& picture, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw ToolError("out of memory");
    }
    std::vector<unsigned char> bytes;
    // Sized for four bytes a pixel, which is enough for both layouts. Like `bytes`, it is built
    // before setjmp so that an error jump does not skip its destructor.
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("cannot encode the PNG");
    }
    png_set_write_fn(png, &bytes, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.At(0, y);
        uint8_t* dst = row.data();
        for (int x = 0; x < picture.width; ++x, src += 4) {
            *dst++ = src[0];
            *dst++ = src[1];
            *dst++ = src[2];
            // Without alpha the pixels are packed at three bytes: a row of 10 pixels fills 30 of
            // the 40 bytes, and a transparent pixel is written with whatever colour it holds.
            if (alpha)
                *dst++ = src[3];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void WritePng(const std::string& path, const Rgba& picture, bool alpha)
{
    // The whole PNG is encoded first, so an encoding error is thrown before the output is touched.
    WriteOutput(path, EncodePng(picture, alpha));
}

Rgba ImageToRgba(const PLImage& image, bool keyIsTransparent)
{
    const PLImageHeader& h = *image.GetHeader();
    Rgba out;
    out.width = h.width;
    out.height = h.height;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    if (image.GetPixelBuffer() == nullptr)
        throw ToolError("the image has no pixels");
    if ((h.flags & PL_IMAGE_UNCOMPRESSED) == 0) {
        // Run-length streams are decoded only at 15 and 16 bits. `keyIsTransparent` plays no part
        // in this branch: skipped pixels come out transparent either way.
        if ((h.flags & PL_IMAGE_RLE) == 0 || (h.depth != 15 && h.depth != 16))
            throw ToolError("unsupported pixel layout");
        DecodeRunLength(image, out);
        return out;
    }
    const uint32_t key = h.colorKey & 0xFFFFFF;
    const uint32_t key16 = Key16(key, h.depth);
    // Asked once, before the loop, because the answer belongs to the image as a whole and not to a
    // single pixel.
    const bool alpha = CarriesAlpha(image);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* p = image.GetPixelAddress(0, y);
        for (int x = 0; x < out.width; ++x) {
            uint8_t* o = out.At(x, y);
            uint32_t value;
            bool transparent = false;
            switch (h.depth) {
            case 1:
            case 4:
            case 8: {
                // Index i of n bits is the grey level i * 255 / (2^n - 1).
                const int bits = h.depth;
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 1 gives
                // shift 0, the low half of byte 0; an index of 5 there becomes grey 5 * 255 / 15 =
                // 85.
                const int shift = 8 - bits - (x * bits) % 8;
                const int index = (p[x * bits / 8] >> shift) & ((1 << bits) - 1);
                o[0] = o[1] = o[2] = static_cast<uint8_t>(index * 255 / ((1 << bits) - 1));
                o[3] = 255;
                // Goes on to the next pixel, past the colour key test below, so grey pixels are
                // always opaque.
                continue;
            }
            case 15:
            case 16:
                value = p[2 * x] | (p[2 * x + 1] << 8);
                Put16(o, value, h.depth);
                // Compared in packed form, before widening, so the key matches by its reduced
                // fields and not by its full 8-bit channels.
                transparent = value == key16;
                break;
            case 24:
            case 32: {
                const uint8_t* px = p + x * (h.depth / 8);
                o[0] = px[2];
                o[1] = px[1];
                o[2] = px[0];
                o[3] = alpha ? px[3] : 255;
                // Puts the bytes in the key's order: 0x10, 0x20, 0x30 in memory give 0x302010. The
                // fourth byte of a 32-bit pixel is left out of the comparison.
                value = px[0] | (px[1] << 8) | (px[2] << 16);
                transparent = value == key;
                break;
            }
            default:
                throw ToolError(Format("images of depth %d cannot be shown", h.depth));
            }
            // Runs last, so a key match overrides the alpha a 32-bit pixel carries.
            if (keyIsTransparent && transparent)
                o[3] = 0;
        }
    }
    return out;
}

void RgbaToImage(const Rgba& picture, int depth, PLImage& image)
{
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        throw ToolError(Format("cannot make an image of depth %d", depth));
    if (!image.Create(PL_IMAGE_UNCOMPRESSED, picture.width, picture.height, depth, -1, nullptr) ||
        image.GetPixelBuffer() == nullptr)
        throw ToolError("out of memory");
    // Row padding and the spare bytes are written to files: keep them 0.
    std::memset(image.GetPixelBuffer(), 0, image.GetHeader()->size);
    // Read after Create, since the key comes from the new image's own header.
    const uint32_t key = image.GetHeader()->colorKey;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = image.GetPixelAddress(0, y);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* in = picture.At(x, y);
            uint32_t r = in[0], g = in[1], b = in[2];
            // Alpha 127 takes the key and 128 keeps its colour. At 32 bits the colour is kept at
            // any alpha, because the alpha itself is stored.
            if (depth != 32 && in[3] < 128) {
                r = (key >> 16) & 0xFF;
                g = (key >> 8) & 0xFF;
                b = key & 0xFF;
            }
            if (depth >= 24) {
                uint8_t* px = row + x * (depth / 8);
                px[0] = static_cast<uint8_t>(b);
                px[1] = static_cast<uint8_t>(g);
                px[2] = static_cast<uint8_t>(r);
                if (depth == 32)
                    px[3] = in[3];
            } else {
                // Must pack as Key16 does, or key pixels would not be recognised when ImageToRgba
                // reads them back. Red 255, green 128, blue 0 gives 0x7E00 at 15 bits and 0xFC00
                // at 16.
                const uint32_t v = depth == 15 ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                                               : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
                // Low byte first, the order in which ImageToRgba reads it: 0xFC00 is stored as 00
                // FC.
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
}

}  // namespace pallas
