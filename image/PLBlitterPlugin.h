// Blitter plug-ins: shared libraries that supply an image class of their own.
//
// A plug-in exports a function named "GetImageRuntimeClass" that takes no
// arguments and returns the class record of its PLImage subclass; the host
// makes images from that record with CreateObject, and Convert keeps making
// images of the same class.
//
// PLImage::LoadBlitterDLL(name, library) loads the library `name` with the
// system's shared-library loader and stores the loader's handle into
// `library`; PLImage::FreeBlitterDLL(library) unloads it again, with a
// non-zero result on success.
//
// Choices where the behaviour is open:
//  - A library that cannot be loaded (or a null name) gives a null handle
//    and a null class record. A library that loads but lacks the export
//    gives its handle, still loaded, and a null class record; the caller
//    frees that handle as usual.
//  - FreeBlitterDLL only unloads handles that LoadBlitterDLL gave and that
//    are not yet freed (a library loaded twice is freed twice); any other
//    handle, null included, gives 0 and is not passed to the loader.
//  - Images of the plug-in's class run its code: destroy them all before
//    freeing the library.
#pragma once

#if defined(_WIN32)
// The same type as the system headers' module handle, so both can be seen.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
#else
typedef void* HINSTANCE;
#endif

// The name of the function every blitter plug-in exports.
#define PL_BLITTER_PLUGIN_EXPORT "GetImageRuntimeClass"

struct CRuntimeClass;

// The signature of that function.
typedef CRuntimeClass* (*PLGetImageRuntimeClassFunction)();
