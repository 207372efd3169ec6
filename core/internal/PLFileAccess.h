// The existence test of the platform layer (the runtime's _access with mode
// 0): true for a file or a directory of that name. The search paths of the
// data drives use it. Internal to the library.
#pragma once

namespace PLFileAccess {

bool Exists(const char* name);

}  // namespace PLFileAccess
