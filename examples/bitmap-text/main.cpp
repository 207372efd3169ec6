// bitmap-text: draws text with a bitmap font. A font is an animation whose
// frame N shows character N; PLBitmapFont asks the host manager for it by
// name, so the game's host manager says where fonts come from (here the
// library's PLAssetManager over a data drive). Measures the text, then draws
// it on two lines.
//
//   bitmap-text [DRIVE [OUTPUT.png]]     (default: out/demo/demo.drv)
#include <cstdio>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

int main(int argc, char** argv)
{
    // A font asks without an image manager: its animation keeps its glyphs.
    PLAssetManager manager(argc > 1 ? argv[1] : "out/demo/demo.drv");  // outlives the font
    const char* output = argc > 2 ? argv[2] : "bitmap-text.png";
    PLBitmapFont font;
    if (!font.Load("font")) {
        std::fprintf(stderr, "cannot load the font: %s\n", manager.GetLastError());
        return 1;
    }
    const char* lines[] = {"HELLO, PALLAS!", "1234567890"};
    CSize cell;
    font.GetSize(cell);
    const int width = font.GetStringWidth(lines[0]) + 8, height = 2 * cell.cy + 8;
    PLImage page;
    page.Create(PL_IMAGE_UNCOMPRESSED, width, height, 16, -1, nullptr);
    CRect all(0, 0, width, height);
    page.SetColor(0x00FF00);  // the colour key: transparent in the PNG
    page.FillRect(all, all);
    for (int i = 0; i < 2; ++i)  // centred, one cell height apart
        font.DisplayString(&page, lines[i],
                           (width - font.GetStringWidth(lines[i])) / 2, 4 + i * cell.cy, all, 0, 0, 0);
    if (!WriteExamplePng(page, output))
        return 1;
    std::printf("%s: %d x %d pixels, font cell %ld x %ld\n", output, width, height,
                static_cast<long>(cell.cx), static_cast<long>(cell.cy));
    return 0;
}
