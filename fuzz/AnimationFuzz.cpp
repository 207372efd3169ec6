// Fuzz target: hands arbitrary bytes to the binary animation loader (both
// versions it reads); whatever loads is saved, loaded again and exported.
#include <cstddef>
#include <cstdint>

#include "AnimationExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
    PLAnimation animation;
    if (!animation.Load(&file))
        return 0;
    SaveAndExport(animation);
    // What the library saved, it loads again.
    CMemFile saved;
    animation.Save(&saved);
    saved.SeekToBegin();
    PLAnimation again;
    if (!again.Load(&saved))
        __builtin_trap();
    return 0;
}
