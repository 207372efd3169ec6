// Images and animations saved into memory for the pallas tool.
#include "output/SavedBytes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PallasCore.h"
#include "common/Tool.h"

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

std::vector<unsigned char> ExportedAnimation(PLAnimation& animation)
{
    // Export writes to a C stream; open_memstream gives one on memory.
    char* text = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&text, &length);
    if (memory == nullptr)
        throw ToolError("out of memory");
    animation.Export(memory);
    std::fclose(memory);
    std::unique_ptr<char, void (*)(void*)> owned(text, std::free);
    return std::vector<unsigned char>(text, text + length);
}

}  // namespace pallas
