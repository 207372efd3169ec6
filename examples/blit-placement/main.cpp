// blit-placement: where Blit puts a sprite. x and y are in the clip
// rectangle's own coordinates; the origin is where that rectangle's
// top-left corner lies on the destination; the sprite is cut at the
// rectangle's edges. Draws one sprite inside the clip rectangle and one
// across its bottom-right corner, marks the origin, and writes the picture.
//
//   blit-placement [OUTPUT.png]     (default: blit-placement.png)
#include <cstdint>
#include <cstdio>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

namespace {

// SetColor on a 15- or 16-bit image puts the value's low byte into the
// pixel's top (red) field, so a colour meant as 0xRRGGBB is handed over
// with its bytes turned round.
void SetColour16(PLImage& image, uint32_t rgb)
{
    image.SetColor((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}

void Fill(PLImage& image, const CRect& rect, uint32_t rgb)
{
    SetColour16(image, rgb);
    image.FillRect(rect, CRect(0, 0, image.GetWidth(), image.GetHeight()));
}

// A 48 x 32 sprite: a framed box with a dark square in its top-left corner,
// the corner that x and y place.
void MakeSprite(PLImage& sprite)
{
    sprite.Create(PL_IMAGE_UNCOMPRESSED, 48, 32, 16, -1, nullptr);
    Fill(sprite, CRect(0, 0, 48, 32), 0x7A4A10);
    Fill(sprite, CRect(3, 3, 45, 29), 0xF0C040);
    Fill(sprite, CRect(0, 0, 8, 8), 0x301808);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "blit-placement.png";

    PLImage screen;
    if (!screen.Create(PL_IMAGE_UNCOMPRESSED, 320, 200, 16, -1, nullptr))
        return 1;
    Fill(screen, CRect(0, 0, 320, 200), 0x282C34);

    // The clip rectangle in its own coordinates (say, the part of a level
    // that the view shows), and where its top-left corner goes on screen.
    CRect clip(20, 10, 220, 130);
    const int originX = 80, originY = 40;
    Fill(screen, CRect(originX, originY, originX + clip.Width(), originY + clip.Height()), 0x506078);
    Fill(screen, CRect(originX - 6, originY, originX + 7, originY + 1), 0xE04040);  // the origin
    Fill(screen, CRect(originX, originY - 6, originX + 1, originY + 7), 0xE04040);

    PLImage sprite;
    MakeSprite(sprite);
    // (60, 40) in the clip rectangle's coordinates: (60 - 20 + 80, 40 - 10 + 40)
    // = (120, 70) on screen.
    sprite.Blit(&screen, 60, 40, -1, -1, 0, 0, clip, originX, originY, 0, 0);
    // (190, 110): (250, 140) on screen, cut where the clip rectangle ends
    // (right 220, bottom 130), so 30 x 20 of its pixels are drawn.
    sprite.Blit(&screen, 190, 110, -1, -1, 0, 0, clip, originX, originY, 0, 0);

    if (!WriteExamplePng(screen, output)) {
        std::fprintf(stderr, "blit-placement: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
