// Fuzz target: hands arbitrary bytes to the tool's Aseprite reader, and
// whatever it reads to the import that makes animations and images of it.
// Inputs that begin with '{' are sprite-sheet data instead, read against a
// 16 x 16 sheet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/AsepriteFile.h"
#include "import/AsepriteImport.h"
#include "import/Json.h"
#include "import/SpriteSheetData.h"

namespace {

pallas::AsepriteFile ReadInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == '{') {
        pallas::Rgba sheet;
        sheet.width = sheet.height = 16;
        sheet.pixels.assign(16 * 16 * 4, 0x80);
        const pallas::Json json = pallas::ParseJson(std::string(reinterpret_cast<const char*>(data), size));
        return pallas::ReadSpriteSheet(json, sheet);
    }
    return pallas::AsepriteFile::Read(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    try {
        const pallas::AsepriteFile file = ReadInput(data, size);
        // Composed groups draw on whole canvases: keep those small enough to fuzz quickly.
        if (static_cast<uint64_t>(file.width) * file.height > (1u << 16))
            return 0;
        pallas::ImportedAseprite imported = pallas::ImportAseprite(file, "fuzz");
        for (const pallas::ImportedImage& image : imported.images)
            if (image.picture.rgba.size() !=
                static_cast<size_t>(image.picture.width) * image.picture.height * 4)
                __builtin_trap();
    } catch (const pallas::AsepriteError&) {
    } catch (const pallas::JsonError&) {
    }
    return 0;
}
