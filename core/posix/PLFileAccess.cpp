// POSIX existence test of the platform layer.
#include "core/internal/PLFileAccess.h"

#include <unistd.h>

namespace PLFileAccess {

bool Exists(const char* name)
{
    return name != nullptr && ::access(name, F_OK) == 0;
}

}  // namespace PLFileAccess
