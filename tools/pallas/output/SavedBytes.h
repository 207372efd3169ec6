// The bytes a library object's Save (or Export) writes, taken through a
// memory stream: how the tool turns an image or an animation into a file's
// content (to be written with WriteOutput or stored in a drive).
#pragma once

#include <vector>

#include "core/CMemFile.h"

class PLAnimation;
class PLImage;

namespace pallas {

// The bytes `save(CMemFile&)` writes; `save` reports its own failures.
template <typename Save>
std::vector<unsigned char> SavedBytes(Save save)
{
    CMemFile memory;
    save(memory);
    return std::vector<unsigned char>(memory.GetData(), memory.GetData() + memory.GetLength());
}

// The image as the library's image file. Throws ToolError when the image
// cannot be saved (it has no pixels).
std::vector<unsigned char> SavedImage(PLImage& image);
// The animation as its file.
std::vector<unsigned char> SavedAnimation(PLAnimation& animation);
// The animation in its text form (PLAnimation::Export). Throws ToolError
// when no memory stream can be had.
std::vector<unsigned char> ExportedAnimation(PLAnimation& animation);

}  // namespace pallas
