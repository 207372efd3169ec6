// Fuzz target: hands arbitrary bytes to the image-file and BMP loaders
// through a memory stream, then exercises what loaded (drawing, trimming,
// conversion, saving) to show that a loaded image is consistent.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CMemFile.h"
#include "image/PLImage.h"

namespace {

void Exercise(PLImage& image)
{
    CMemFile out;
    image.Save(&out);
    image.SaveBMP(&out);
    // A run-length image may declare any size; converting it into rows
    // allocates what it declares, which is fine but slow for the fuzzer.
    if (static_cast<uint64_t>(image.GetWidth()) * image.GetHeight() <= (1u << 20)) {
        std::unique_ptr<PLImage> converted(image.Convert(image.GetFlags(), 15, 0));
        std::unique_ptr<PLImage> encoded(image.Convert(PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16, 0));
    }
    image.Convert(image.GetFlags(), 15, 1);
    if (image.GetWidth() > 0 && image.GetHeight() > 0) {
        image.SetColor(0x123456);
        image.PutPixel(image.GetWidth() - 1, image.GetHeight() - 1);
        image.GetPixel(0, 0);
        const CRect all(0, 0, image.GetWidth(), image.GetHeight());
        image.FillRect(all, all);
    }
    image.Shrink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    {
        CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
        PLImage image;
        if (image.Load(&file, 0) == 0)
            Exercise(image);
    }
    {
        CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
        PLImage image;
        if (image.LoadBMP(&file) == 0)
            Exercise(image);
    }
    return 0;
}
