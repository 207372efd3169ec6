// POSIX shared-library loader of the platform layer.
#include "core/internal/PLSharedLibrary.h"

#ifdef __EMSCRIPTEN__

// A WebAssembly program is linked whole: no library is loaded by name (the
// sprite module is linked, never loaded as a plug-in), and Emscripten's
// dlopen would end the program rather than fail.
namespace PLSharedLibrary {

void* Open(const char*)
{
    return nullptr;
}

void* Symbol(void*, const char*)
{
    return nullptr;
}

bool Close(void*)
{
    return false;
}

}  // namespace PLSharedLibrary

#else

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

#endif
