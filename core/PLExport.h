// The one export macro of the library. Symbols are hidden by default; every
// class or function that a game or tool may use carries PALLAS_API.
#pragma once

#if defined(_WIN32)
#  if defined(PALLAS_BUILDING)
#    define PALLAS_API __declspec(dllexport)
#  else
#    define PALLAS_API __declspec(dllimport)
#  endif
#else
#  define PALLAS_API __attribute__((visibility("default")))
#endif
