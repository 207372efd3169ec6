// The system's shared-library loader, behind one small interface so that
// each system's version lives in its own folder (core/posix/...). Internal to
// the library.
#pragma once

#if !defined(PALLAS_INTERNAL_CORE)
#  error "core/internal/ is the library's own; see Internal headers in CONTRIBUTING.md"
#endif

namespace PLSharedLibrary {

// Loads the library `name`: its handle, or null when it cannot be loaded.
void* Open(const char* name);
// The address of the export `symbol`, or null.
void* Symbol(void* handle, const char* symbol);
// Unloads a handle that Open gave; true on success.
bool Close(void* handle);

}  // namespace PLSharedLibrary
