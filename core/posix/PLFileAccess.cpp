// POSIX existence test of the platform layer, with the case-insensitive
// look-up that names written for Windows need here.
#include "core/internal/PLFileAccess.h"

#include <dirent.h>
#include <unistd.h>

#include "core/PLStringUtil.h"

namespace PLFileAccess {

bool Exists(const char* name)
{
    return name != nullptr && ::access(name, F_OK) == 0;
}

int Resolve(const char* name, CString& actual)
{
    if (name == nullptr)
        return 0;
    const CString wanted(name);  // `name` may be the text of `actual`
    if (Exists(wanted)) {
        actual = wanted;
        return 1;
    }
    const int slash = wanted.ReverseFind('/');
    const CString folder = slash < 0 ? CString() : wanted.Left(slash + 1);
    const CString base = wanted.Mid(slash + 1);
    if (base.IsEmpty())
        return 0;
    DIR* listing = ::opendir(folder.IsEmpty() ? "." : folder.GetString());
    if (listing == nullptr)
        return 0;
    int found = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (PLStricmp(entry->d_name, base) == 0) {
            actual = folder + entry->d_name;
            found = 1;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace PLFileAccess
