// A game that links the sprite module and draws an animation frame in one call.
#include <cstdio>

#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

int main()
{
    PLImageManager images;
    PLAnimation animation(&images);
    animation.SetSize(4, 1);
    animation.SetNumberOfFrames(1);
    animation.LayerAdd(0, -1);
    animation.ImageNameAdd("dot", -1);
    PLSpriteImage* dot = new PLSpriteImage;
    dot->Create(PL_IMAGE_UNCOMPRESSED, 1, 1, 16, -1, nullptr);
    *reinterpret_cast<uint16_t*>(dot->GetPixelAddress(0, 0)) = 0x1234;
    images.lock(images.add("dot", dot, -1));
    animation.ImageNameGet_s(0)->image = dot;
    animation.FrameGet(0, 0)->image = 0;

    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, 4, 1, 16, -1, nullptr);
    PLDrawFrame(animation, 0, &screen, 0, 0, CRect(0, 0, 4, 1), PL_BLIT_FLIP_X);
    // Turned round, the dot at the cell's left edge lands at its right edge.
    if (*reinterpret_cast<uint16_t*>(screen.GetPixelAddress(3, 0)) != 0x1234)
        return 1;
    std::printf("linked ok\n");
    return 0;
}
