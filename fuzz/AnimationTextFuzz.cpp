// Fuzz target: hands arbitrary bytes, as text, to the animation import;
// whatever imports is saved and exported again.
#include <cstddef>
#include <cstdint>

#include "AnimationExercise.h"
#include "text/tokenFile.h"

namespace {

// Malformed numbers are reported here instead of ending the process.
void QuietTokenError(const char*, ...)
{}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    tokenFile tokens;
    tokens.setTokenErrorFunction(QuietTokenError);
    tokens.open(new CMemFile(static_cast<const void*>(data), static_cast<uint32_t>(size)));
    PLAnimation animation;
    if (animation.Import(&tokens))
        SaveAndExport(animation);
    tokens.close();
    return 0;
}
