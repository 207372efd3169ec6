// What the animation fuzz targets do with an animation that loaded: save it
// and export it as text again.
#pragma once

#include <cstdio>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"

inline void SaveAndExport(PLAnimation& animation)
{
    CMemFile out;
    animation.Save(&out);
    if (FILE* sink = std::fopen("/dev/null", "w")) {
        animation.Export(sink);
        std::fclose(sink);
    }
}
