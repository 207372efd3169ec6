// Fuzz target: hands arbitrary bytes to the image-file loader through a
// memory stream, header only and whole, then exercises what loaded.
#include <cstddef>
#include <cstdint>

#include "ImageExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    {
        CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
        PLImage image;
        image.Load(&file, 1);
    }
    CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
    PLImage image;
    if (image.Load(&file, 0) == 0)
        ExerciseImage(image);
    return 0;
}
