// The host manager: the one object through which the library and the game
// that links it meet.
//
// The game derives its manager from PLManager and constructs one; the most
// recently constructed manager is the registered one. Error and FatalError
// show task-modal message boxes (see core/PLMessages.h for how they are
// rendered here); the load hooks produce nothing unless the game overrides
// them. A bitmap font asks the registered manager for its glyph animation.
//
// Registration after destruction: destroying the registered manager (by
// DestroyInstance or by deleting it) clears the registration, so GetInstance
// never returns a destroyed object and a second DestroyInstance does nothing.
#pragma once

#include "core/PLExport.h"

class CFile;
class PLImage;
class PLAnimation;
class PLImageManager;

class PALLAS_API PLManager {
public:
    PLManager();
    PLManager(const PLManager& other);
    PLManager& operator=(const PLManager& other);
    virtual ~PLManager();

    // Formats the message (at most 999 characters; longer texts are cut) and
    // shows it with the caption "Error".
    virtual void Error(const char* format, ...);
    // As Error with the caption "Fatal Error", then posts the destroy message
    // (2, 0, 0) to the calling thread's queue and returns.
    virtual void FatalError(const char* format, ...);

    virtual PLImage* LoadImage(CFile* file);
    virtual PLImage* LoadImage(const char* name);
    virtual PLAnimation* LoadAnimation(CFile* file, PLImageManager* images);
    virtual PLAnimation* LoadAnimation(const char* name, PLImageManager* images);

    static PLManager* GetInstance();
    static void DestroyInstance();

protected:
    static PLManager* PallasManager;
};
