/// \file
/// The one export macro of the library. Symbols are hidden by default; every
/// class or function that a game or tool may use carries PALLAS_API.
#pragma once

#if defined(_WIN32)
// The library's headers declare names that <windows.h> turns into macros
// (LoadImage becomes LoadImageA, GetFileTitle GetFileTitleA). Including it
// here, in full, means the library and every program that uses it see the
// same names, whichever header a source file includes first.
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <commdlg.h>
#  if defined(PALLAS_BUILDING)
#    define PALLAS_API __declspec(dllexport)
#  else
#    define PALLAS_API __declspec(dllimport)
#  endif
#else
/// Marks a class or function as exported from the library.
#  define PALLAS_API __attribute__((visibility("default")))
#endif
