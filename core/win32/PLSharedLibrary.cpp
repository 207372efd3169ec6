// Win32 shared-library loader of the platform layer.
#include "core/internal/PLSharedLibrary.h"

#include <windows.h>

namespace PLSharedLibrary {

void* Open(const char* name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    // A missing or broken library is reported by the result, never by a
    // message box that waits for a user.
    DWORD previous = 0;
    const BOOL quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = ::LoadLibraryA(name);
    if (quiet)
        ::SetThreadErrorMode(previous, nullptr);
    return reinterpret_cast<void*>(module);
}

void* Symbol(void* handle, const char* symbol)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), symbol));
}

bool Close(void* handle)
{
    return ::FreeLibrary(static_cast<HMODULE>(handle)) != 0;
}

}  // namespace PLSharedLibrary
