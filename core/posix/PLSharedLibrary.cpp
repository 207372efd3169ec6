// POSIX shared-library loader of the platform layer.
#include "core/internal/PLSharedLibrary.h"

#include <dlfcn.h>

namespace PLSharedLibrary {

void* Open(const char* name)
{
    // dlopen(NULL) would give the running program itself.
    if (name == nullptr)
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
