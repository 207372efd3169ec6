// What the image fuzz targets do with an image that loaded: draw, trim,
// convert and save it, so that a loaded image is shown to be consistent
// with every operation that trusts its header.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CMemFile.h"
#include "image/PLImage.h"

inline void ExerciseImage(PLImage& image)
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
        // A clip rectangle larger than the image: the blit stays inside it.
        CRect wide(-8, -8, image.GetWidth() + 8, image.GetHeight() + 8);
        image.Blit(&image, -3, -3, -1, -1, 0, 0, wide, 0, 0, 0, 0);
    }
    image.Shrink();
}
