// The export macro of the PallasSprites module, a library of its own beside
// PallasCore: on Windows its classes are exported while the module is built
// and imported by the programs that link it.
#pragma once

#include "core/PLExport.h"

#if defined(_WIN32)
#  if defined(PALLAS_SPRITES_BUILDING)
#    define PALLAS_SPRITES_API __declspec(dllexport)
#  else
#    define PALLAS_SPRITES_API __declspec(dllimport)
#  endif
#else
#  define PALLAS_SPRITES_API __attribute__((visibility("default")))
#endif
