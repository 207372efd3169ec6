// A small blitter plug-in for the tests: an image class whose Blit leaves
// out the source pixels of its transparent colour, the way a game's sprite
// blitter would. It handles 2-byte pixels; other depths, and everything but
// Blit, are the library's.
#include <cstring>
#include <new>

#include "image/PLImage.h"

class KeyedBlitterImage : public PLImage {
    PL_DECLARE_DYNCREATE(KeyedBlitterImage)

public:
    void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY, CRect& clip,
              int originX, int originY, int first, int second) override
    {
        if (bytesPerPixel != 2 || destination->GetBytesPerPixel() != 2) {
            PLImage::Blit(destination, x, y, width, height, srcX, srcY, clip, originX, originY, first, second);
            return;
        }
        int clipped = 0;
        if (Clip(clipped, x, y, width, height, srcX, srcY, clip, originX, originY) != 0)
            return;
        const uint16_t key = static_cast<uint16_t>(transparentColor);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                uint16_t pixel;
                std::memcpy(&pixel, GetPixelAddress(srcX + column, srcY + row), 2);
                if (pixel != key)
                    std::memcpy(destination->GetPixelAddress(x + column, y + row), &pixel, 2);
            }
        }
    }
};

PL_IMPLEMENT_DYNCREATE(KeyedBlitterImage, PLImage, 1)

extern "C" __attribute__((visibility("default"))) CRuntimeClass* GetImageRuntimeClass()
{
    return PL_RUNTIME_CLASS(KeyedBlitterImage);
}
