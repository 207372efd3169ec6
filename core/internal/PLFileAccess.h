// The existence test of the platform layer (the runtime's _access with mode
// 0): true for a file or a directory of that name. The search paths of the
// data drives use it. Internal to the library.
#pragma once

#if !defined(PALLAS_INTERNAL_CORE)
#  error "core/internal/ is the library's own; see Internal headers in CONTRIBUTING.md"
#endif

#include "core/CString.h"

namespace PLFileAccess {

bool Exists(const char* name);

// Finds `name` as a Windows program would: as given, or else, on systems
// whose file names are case-sensitive, the one entry of its folder whose name
// equals the last part of `name` ignoring the letter case of A-Z. 1 with the
// name that exists in `actual` (the folder part as given), else 0 and
// `actual` unchanged.
int Resolve(const char* name, CString& actual);

}  // namespace PLFileAccess
