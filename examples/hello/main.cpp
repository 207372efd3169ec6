// hello: makes an image in every depth the library draws, paints a gradient
// with a border into each, and writes each one out.
//
//   hello [OUTDIR]
#include <cstdio>
#include <cstring>
#include <string>

#include "PallasCore.h"

namespace {

// Packs an 8-bit channel triple into a pixel of the image's depth.
uint32_t Pack(const PLImage& image, uint32_t c0, uint32_t c1, uint32_t c2)
{
    const int index = PLFormatIndexForDepth(image.GetHeader()->depth);
    if (index < 0)
        return (c0 + c1 + c2) / 3;  // depth 8: a grey level
    const PLPixelFormat& f = pixelFormats[index];
    return ((c0 >> f.loss0) << f.shift0) | ((c1 >> f.loss1) << f.shift1) |
           ((c2 >> f.loss2) << f.shift2);
}

void Paint(PLImage& image)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const int bpp = image.GetBytesPerPixel();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const uint32_t value = border ? Pack(image, 255, 255, 255)
                                          : Pack(image, static_cast<uint32_t>(x * 255 / w),
                                                 static_cast<uint32_t>(y * 255 / h), 128);
            unsigned char* p = image.GetPixelAddress(x, y);
            for (int b = 0; b < bpp; ++b)
                p[b] = static_cast<unsigned char>(value >> (8 * b));
        }
    }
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
        const std::string name = outDir + "/hello-" + std::to_string(depth) + ".raw";
        CFile file;
        if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeReadWrite)) {
            std::fprintf(stderr, "hello: cannot write %s\n", name.c_str());
            return 1;
        }
        file.Write(image.GetHeader(), sizeof(PLImageHeader));
        file.Write(image.GetPixelBuffer(), image.GetHeader()->size);
        std::printf("wrote %s: %dx%d, depth %d, pitch %lu, %u bytes of pixels\n", name.c_str(),
                    image.GetWidth(), image.GetHeight(), image.GetHeader()->depth,
                    image.GetPitch(), image.GetHeader()->size);
    }
    return 0;
}
