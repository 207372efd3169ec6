// Loading and unloading blitter plug-ins through the platform layer's
// shared-library loader.
#include "image/PLBlitterPlugin.h"

#include <cstring>
#include <map>

#include "core/internal/PLSharedLibrary.h"
#include "image/PLImage.h"

namespace {

// Handles LoadBlitterDLL gave and FreeBlitterDLL has not yet taken back, with
// how often each was given (the loader hands out the same handle again for a
// library that is already loaded). Only these reach the loader's unload, so
// a stale or foreign handle is refused instead of being undefined.
std::map<void*, int>& LoadedLibraries()
{
    // Never destroyed, so that a plug-in freed from another static object's
    // destructor still finds it.
    static std::map<void*, int>* loaded = new std::map<void*, int>;
    return *loaded;
}

}  // namespace

CRuntimeClass* PLImage::LoadBlitterDLL(const char* name, HINSTANCE& library)
{
    library = static_cast<HINSTANCE>(PLSharedLibrary::Open(name));
    if (library == nullptr)
        return nullptr;
    ++LoadedLibraries()[library];

    // The loader gives the export's address as a data pointer; on the
    // systems it runs on that holds a function's address bit for bit.
    void* address = PLSharedLibrary::Symbol(library, PL_BLITTER_PLUGIN_EXPORT);
    if (address == nullptr)
        return nullptr;
    PLGetImageRuntimeClassFunction getClass;
    static_assert(sizeof getClass == sizeof address, "function and data pointers differ in size");
    std::memcpy(&getClass, &address, sizeof getClass);
    return getClass();
}

int PLImage::FreeBlitterDLL(HINSTANCE library)
{
    std::map<void*, int>& loaded = LoadedLibraries();
    auto entry = loaded.find(library);
    if (entry == loaded.end())
        return 0;
    if (--entry->second == 0)
        loaded.erase(entry);
    return PLSharedLibrary::Close(library) ? 1 : 0;
}
