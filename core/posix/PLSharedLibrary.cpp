// POSIX shared-library loader of the platform layer.
#include "core/internal/PLSharedLibrary.h"

#include <dlfcn.h>

namespace PLSharedLibrary {

void* Open(const char* name)
{
    // dlopen of a null or empty name gives the running program itself, which
    // is no library loaded by name.
    if (name == nullptr || *name == '\0')
        return nullptr;
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* Symbol(void* handle, const char* symbol)
{
    return ::dlsym(handle, symbol);
}

bool Close(void* handle)
{
    return ::dlclose(handle) == 0;
}

}  // namespace PLSharedLibrary
