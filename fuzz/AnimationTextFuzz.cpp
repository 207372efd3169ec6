// Fuzz target: hands arbitrary bytes, as text, to the animation import
// (through ImportWithReport, which Import calls, so that the skipped tokens
// are looked at too); whatever imports is saved and exported again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AnimationExercise.h"
#include "text/tokenFile.h"

namespace {

// Malformed numbers are reported here instead of ending the process.
void QuietTokenError(const char*, ...)
{}

// A skipped token is a whole token of the reader: terminated, never empty,
// at most 119 bytes.
void CheckSkipped(void*, const char* token, int)
{
    const size_t length = std::strlen(token);
    if (length == 0 || length >= TOKEN_BUFFER_SIZE)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    tokenFile tokens;
    tokens.setTokenErrorFunction(QuietTokenError);
    tokens.open(new CMemFile(static_cast<const void*>(data), static_cast<uint32_t>(size)));
    PLAnimation animation;
    if (animation.ImportWithReport(&tokens, CheckSkipped, nullptr))
        SaveAndExport(animation);
    tokens.close();
    return 0;
}
