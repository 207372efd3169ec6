// Images and animations saved into memory for the pallas tool.
#include "SavedBytes.h"

#include "PallasCore.h"
#include "Tool.h"

namespace pallas {

std::vector<unsigned char> SavedImage(PLImage& image)
{
    return SavedBytes([&](CMemFile& memory) {
        if (image.Save(&memory) != 1)
            throw ToolError("the image cannot be written as an image file");
    });
}

std::vector<unsigned char> SavedAnimation(PLAnimation& animation)
{
    return SavedBytes([&](CMemFile& memory) { animation.Save(&memory); });
}

}  // namespace pallas
