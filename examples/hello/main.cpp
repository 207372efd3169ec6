// hello: makes an image in every depth the library draws, paints it with the
// library's own drawing operations (SetColor, FillRect, PutPixel, Blit), and
// writes each one as a library image file (".pli") and as a BMP. The 16-bit
// image is also converted to 15 bits and to the run-length form.
//
//   hello [OUTDIR]
#include <cstdio>
#include <memory>
#include <string>

#include "PallasCore.h"

namespace {

// A border, a band of colour blocks and a diagonal of single pixels.
void Paint(PLImage& image)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const CRect all(0, 0, w, h);
    const bool indexed = image.GetHeader()->depth == 8;

    image.SetColor(indexed ? 0xFF : 0xFFFFFF);
    image.FillRect(all, all);
    image.SetColor(indexed ? 0x20 : 0x402010);
    image.FillRect(CRect(2, 2, w - 2, h - 2), all);

    const unsigned long colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int i = 0; i < 4; ++i) {
        image.SetColor(indexed ? static_cast<unsigned long>(64 + 40 * i) : colors[i]);
        image.FillRect(CRect(4 + i * 14, 6, 16 + i * 14, 18), all);
    }
    image.SetColor(indexed ? 0xC0 : 0xFFFF00);
    for (int i = 0; i < 20; ++i)
        image.PutPixel(6 + i * 2, 22 + i);

    // A copy of the top-left corner, blitted into the bottom right.
    PLImage corner;
    corner.Create(PL_IMAGE_UNCOMPRESSED, 16, 12, image.GetHeader()->depth, -1, nullptr);
    CRect cornerClip(0, 0, 16, 12);
    image.Blit(&corner, 0, 0, 16, 12, 0, 0, cornerClip, 0, 0, 0, 0);
    CRect clip = all;
    corner.Blit(&image, w - 20, h - 16, -1, -1, 0, 0, clip, 0, 0, 0, 0);
}

bool Write(PLImage& image, const std::string& stem)
{
    const std::string pli = stem + ".pli";
    if (image.Save(pli.c_str()) != PL_SAVE_OK) {
        std::fprintf(stderr, "hello: cannot write %s\n", pli.c_str());
        return false;
    }
    std::printf("wrote %s: %dx%d, depth %d, flags %d, %u bytes of pixels\n", pli.c_str(),
                image.GetWidth(), image.GetHeight(), image.GetHeader()->depth, image.GetFlags(),
                image.GetHeader()->size);
    if ((image.GetFlags() & PL_IMAGE_RLE) != 0)
        return true;  // BMP files hold rows only
    const std::string bmp = stem + ".bmp";
    if (image.SaveBMP(bmp.c_str()) != PL_BMP_OK) {
        std::fprintf(stderr, "hello: cannot write %s\n", bmp.c_str());
        return false;
    }
    std::printf("wrote %s\n", bmp.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string outDir = argc > 1 ? argv[1] : ".";
    const int depths[] = {8, 15, 16, 24, 32};
    for (int depth : depths) {
        PLImage image;
        image.Create(PL_IMAGE_UNCOMPRESSED, 64, 48, depth, -1, nullptr);
        Paint(image);
        if (depth == 16) {
            // The library never sets the BMP channel masks; channel 0 is on top.
            image.GetHeader()->redMask = 0xF800;
            image.GetHeader()->greenMask = 0x07E0;
            image.GetHeader()->blueMask = 0x001F;
        }
        if (!Write(image, outDir + "/hello-" + std::to_string(depth)))
            return 1;
    }

    PLImage deep;
    deep.Create(PL_IMAGE_UNCOMPRESSED, 64, 48, 24, -1, nullptr);
    Paint(deep);
    std::unique_ptr<PLImage> sixteen(deep.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    std::unique_ptr<PLImage> stream(sixteen->Convert(PL_IMAGE_RLE, 16, 0));
    sixteen->Convert(PL_IMAGE_UNCOMPRESSED, 15, 1);
    if (!Write(*sixteen, outDir + "/hello-24to15") || !Write(*stream, outDir + "/hello-24to16-rle"))
        return 1;
    return 0;
}
