// sprites: draws a ball sprite, with the sprite module, over a striped
// background, clipped at the edges, and writes the picture as sprites.bmp.
// The ball is drawn from its rows and from its run-length form alike; the
// key-coloured pixels around it are left out.
//
//   sprites [OUTDIR]
#include <cstdio>
#include <memory>
#include <string>

#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

int main(int argc, char** argv)
{
    const std::string out = std::string(argc > 1 ? argv[1] : ".") + "/sprites.bmp";

    // The background: 16-bit stripes.
    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, 320, 200, 16, -1, nullptr);
    const CRect all(0, 0, 320, 200);
    for (int band = 0; band < 10; ++band) {
        screen.SetColor(band % 2 != 0 ? 0x603020 : 0x402818);
        screen.FillRect(CRect(0, band * 20, 320, band * 20 + 20), all);
    }

    // A 32 x 32 ball on the key colour (0x00FF00), with a highlight.
    PLSpriteImage ball;
    ball.Create(PL_IMAGE_UNCOMPRESSED, 32, 32, 16, -1, nullptr);
    ball.SetTransparentColor(0x00FF00);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16, hx = x - 11, hy = y - 10;
            ball.SetColor(dx * dx + dy * dy >= 15 * 15 ? 0x00FF00
                          : hx * hx + hy * hy < 16    ? 0xFFFFFF
                                                      : 0x2040E0);
            ball.PutPixel(x, y);
        }
    // The run-length form, as a game would store it; Convert keeps the class.
    std::unique_ptr<PLImage> packed(ball.Convert(PL_IMAGE_RLE, 16, 0));

    // A row of balls from each form; the last ones hang over the edges.
    CRect clip = all;
    for (int i = 0; i < 8; ++i) {
        ball.Blit(&screen, i * 44 - 8, 30, -1, -1, 0, 0, clip, 0, 0, 0, 0);
        packed->Blit(&screen, i * 44 - 8, 120 + (i % 2) * 60, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    }
    // And one twice the size, through the keyed scaled blit.
    ball.BlitScaled(&screen, 140, 64, -1, -1, 0, 0, 64, 64);

    if (screen.SaveBMP(out.c_str()) != 0) {
        std::fprintf(stderr, "sprites: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
