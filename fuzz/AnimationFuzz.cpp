// Fuzz target: hands arbitrary bytes to the animation loader and, as text,
// to the token reader and the animation import; whatever loads is saved and
// exported again.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"
#include "text/tokenFile.h"

namespace {

// Malformed numbers are reported here instead of ending the process.
void QuietTokenError(const char*, ...) {}

void SaveAndExport(PLAnimation& animation)
{
    CMemFile out;
    animation.Save(&out);
    if (FILE* sink = std::fopen("/dev/null", "w")) {
        animation.Export(sink);
        std::fclose(sink);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    {
        CMemFile file(static_cast<const void*>(data), static_cast<uint32_t>(size));
        PLAnimation animation;
        if (animation.Load(&file))
            SaveAndExport(animation);
    }
    {
        tokenFile tokens;
        tokens.setTokenErrorFunction(QuietTokenError);
        tokens.open(new CMemFile(static_cast<const void*>(data), static_cast<uint32_t>(size)));
        PLAnimation animation;
        if (animation.Import(&tokens))
            SaveAndExport(animation);
        tokens.close();
    }
    return 0;
}
