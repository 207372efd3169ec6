/// \file
/// The export macro of the PallasSprites module, a library of its own beside
/// PallasCore: PALLAS_SPRITES_API exports the module's classes on Windows
/// while the module is built and imports them in the programs that link it;
/// elsewhere it gives them default visibility.
#pragma once

#include "core/PLExport.h"

#if defined(_WIN32)
#  if defined(PALLAS_SPRITES_BUILDING)
#    define PALLAS_SPRITES_API __declspec(dllexport)
#  else
#    define PALLAS_SPRITES_API __declspec(dllimport)
#  endif
#else
/// Marks a class of the PallasSprites module as exported from its library.
#  define PALLAS_SPRITES_API __attribute__((visibility("default")))
#endif
