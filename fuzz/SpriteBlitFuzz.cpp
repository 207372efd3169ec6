// Fuzz target: loads arbitrary bytes as an image (image file, else BMP) of
// the sprite module's class and draws it onto a destination with a clip
// rectangle, origin, position, source rectangle and raster operation taken
// from the input's last bytes, with flags 0, with random blit flags and
// opacity, and in a random colour; also draws it scaled and decodes it, draws
// it again, and again after rewriting one of its bytes. Damaged
// run-length streams and any rectangle must stay inside both buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/CMemFile.h"
#include "sprites/PLSpriteImage.h"

namespace {

// Reads the parameters from the end of the input, as signed 16-bit values.
class Parameters {
public:
    Parameters(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Next()
    {
        if (size_ < 2)
            return 0;
        size_ -= 2;
        int16_t v;
        std::memcpy(&v, data_ + size_, 2);
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class FuzzSprite : public PLSpriteImage {
public:
    void SetRasterOp(uint32_t op) { rasterOp = op; }
};

void Draw(FuzzSprite& sprite, Parameters& p)
{
    // A destination of the sprite's pixel size (2 bytes for a stream), up to 80 x 80.
    const int depth = (sprite.GetFlags() & PL_IMAGE_RLE) != 0 ? 16 : sprite.GetHeader()->depth;
    PLImage destination;
    destination.Create(PL_IMAGE_UNCOMPRESSED, p.Next() & 0x3F, (p.Next() & 0x3F) + 16, depth, -1, nullptr);
    if (destination.GetPixelBuffer() == nullptr)
        return;
    std::memset(destination.GetPixelBuffer(), 0x33, destination.GetHeader()->size);
    sprite.SetRasterOp(static_cast<uint32_t>(p.Next() & 7));
    const int x = p.Next(), y = p.Next(), w = p.Next(), h = p.Next(), srcX = p.Next(), srcY = p.Next();
    CRect clip(p.Next(), p.Next(), p.Next(), p.Next());
    const int originX = p.Next(), originY = p.Next();
    sprite.Blit(&destination, x, y, w, h, srcX, srcY, clip, originX, originY, 0, 0);
    const unsigned long dstW = static_cast<unsigned long>(p.Next() & 0xFF);
    const unsigned long dstH = static_cast<unsigned long>(p.Next() & 0xFF);
    sprite.BlitScaled(&destination, x, y, w, h, srcX, srcY, dstW, dstH);
    // Again with random flags (mirrored, alpha, additive, opacity, unknown
    // bits) and opacity, onto the same destination and onto one of another
    // depth, where alpha sprites draw.
    const int flags = p.Next(), opacity = p.Next();
    sprite.Blit(&destination, x, y, w, h, srcX, srcY, clip, originX, originY, flags, opacity);
    static const int kDepths[] = {8, 15, 16, 24, 32};
    PLImage other;
    other.Create(PL_IMAGE_UNCOMPRESSED, destination.GetWidth(), destination.GetHeight(),
                 kDepths[(static_cast<unsigned>(opacity) >> 9) % 5], -1, nullptr);
    if (other.GetPixelBuffer() != nullptr) {
        std::memset(other.GetPixelBuffer(), 0x5A, other.GetHeader()->size);
        sprite.Blit(&other, x, y, w, h, srcX, srcY, clip, originX, originY, flags, opacity);
    }
    // Once more in a colour (up to 0x1FFFFFF, past the largest colour value),
    // onto both destinations.
    const int colour = (p.Next() & 0xFFFF) | (p.Next() & 0x1FF) << 16;
    sprite.Blit(&destination, x, y, w, h, srcX, srcY, clip, originX, originY, flags | PL_BLIT_COLOUR, colour);
    if (other.GetPixelBuffer() != nullptr)
        sprite.Blit(&other, x, y, w, h, srcX, srcY, clip, originX, originY, flags | PL_BLIT_COLOUR, colour);

    const size_t pixels = static_cast<size_t>(sprite.GetWidth()) * sprite.GetHeight();
    if (pixels <= (1u << 20)) {
        std::vector<uint16_t> decoded(pixels > 0 ? pixels : 1);
        std::vector<unsigned char> opaque(pixels > 0 ? pixels : 1);
        PLSpriteImage::DecodeRunLength(sprite, decoded.data(), opaque.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    for (int bmp = 0; bmp < 2; ++bmp) {
        CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
        FuzzSprite sprite;
        const int loaded = bmp != 0 ? sprite.LoadBMP(&file) : sprite.Load(&file, 0);
        if (loaded != 0)
            continue;
        Parameters p(data, size);
        Draw(sprite, p);
        Draw(sprite, p);  // a second blit, which may draw from a prepared form
        // One byte rewritten: the prepared form no longer matches.
        const uint32_t bytes = sprite.GetHeader()->size;
        if (sprite.GetPixelBuffer() != nullptr && bytes > 0) {
            sprite.GetPixelBuffer()[static_cast<uint32_t>(p.Next() & 0xFFFF) % bytes] ^= 0x81;
            Draw(sprite, p);
        }
    }
    return 0;
}
