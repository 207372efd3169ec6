/// \file
/// Blitter plug-ins: shared libraries that supply an image class of their own.
///
/// A plug-in exports a function named "GetImageRuntimeClass" that takes no
/// arguments and returns the class record of its PLImage subclass; the host
/// makes images from that record with CreateObject, and Convert keeps making
/// images of the same class.
///
/// PLImage::LoadBlitterDLL(name, library) loads the library `name` with the
/// system's shared-library loader and stores the loader's handle into
/// `library`; PLImage::FreeBlitterDLL(library) unloads it again, with a
/// non-zero result on success.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#if defined(_WIN32)
// The same type as the system headers' module handle, so both can be seen.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
#else
/// The handle of a loaded shared library, as the system's loader gives it.
typedef void* HINSTANCE;
#endif

/// The name of the function every blitter plug-in exports.
#define PL_BLITTER_PLUGIN_EXPORT "GetImageRuntimeClass"

struct CRuntimeClass;

/// The signature of that function: no arguments, the class record of the
/// plug-in's PLImage subclass (owned by the plug-in).
typedef CRuntimeClass* (*PLGetImageRuntimeClassFunction)();
