// Win32 existence test of the platform layer. File names are compared
// ignoring letter case by the system itself, so a name resolves to itself.
#include "core/internal/PLFileAccess.h"

#include <windows.h>

namespace PLFileAccess {

bool Exists(const char* name)
{
    return name != nullptr && *name != '\0' && ::GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

int Resolve(const char* name, CString& actual)
{
    if (!Exists(name))
        return 0;
    actual = CString(name);  // `name` may be the text of `actual`
    return 1;
}

}  // namespace PLFileAccess
