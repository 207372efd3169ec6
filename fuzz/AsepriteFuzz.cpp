// Fuzz target: hands arbitrary bytes to the tool's Aseprite reader, and
// whatever it reads to the import that makes animations and images of it.
#include <cstddef>
#include <cstdint>

#include "AsepriteFile.h"
#include "AsepriteImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    try {
        const pallas::AsepriteFile file = pallas::AsepriteFile::Read(data, size);
        // Composed groups draw on whole canvases: keep those small enough to fuzz quickly.
        if (static_cast<uint64_t>(file.width) * file.height > (1u << 16))
            return 0;
        pallas::ImportedAseprite imported = pallas::ImportAseprite(file, "fuzz");
        for (const pallas::ImportedImage& image : imported.images)
            if (image.picture.rgba.size() !=
                static_cast<size_t>(image.picture.width) * image.picture.height * 4)
                __builtin_trap();
    } catch (const pallas::AsepriteError&) {
    }
    return 0;
}
