/// \file
/// The host manager: the one object through which the library and the game
/// that links it meet.
///
/// The game derives its manager from PLManager and constructs one; the most
/// recently constructed manager is the registered one. Error and FatalError
/// show task-modal message boxes (see core/PLMessages.h for how they are
/// rendered here); the load hooks produce nothing unless the game overrides
/// them. A bitmap font asks the registered manager for its glyph animation.
///
/// Registration after destruction: destroying the registered manager (by
/// DestroyInstance or by deleting it) clears the registration, so GetInstance
/// never returns a destroyed object and a second DestroyInstance does nothing.
#pragma once

#include "core/PLExport.h"

class CFile;
class PLImage;
class PLAnimation;
class PLImageManager;

/// The host manager a game derives from: error reports and the load hooks
/// through which the library asks the game for assets.
class PALLAS_API PLManager {
public:
    /// Registers this manager, replacing any registered before.
    PLManager();
    /// A copy that is not registered.
    /// \param other copied (it has no data of its own)
    PLManager(const PLManager& other);
    /// Changes no registration.
    /// \param other copied (it has no data of its own)
    /// \return this manager
    PLManager& operator=(const PLManager& other);
    /// Clears the registration when this is the registered manager.
    virtual ~PLManager();

    /// Shows a task-modal message box with the caption "Error"
    /// (PLSetMessageBoxHandler decides how) and returns when it is dismissed.
    /// \param format printf format of the message; the text is cut at 999
    ///        characters
    /// \param ... the values for `format`
    virtual void Error(const char* format, ...);
    /// As Error with the caption "Fatal Error", then posts the destroy
    /// message (2, 0, 0) to the calling thread's queue (PLGetThreadMessage)
    /// and returns.
    /// \param format printf format of the message
    /// \param ... the values for `format`
    virtual void FatalError(const char* format, ...);

    /// Hook: an image from a stream. The base version makes nothing.
    /// \param file an open stream, the caller's
    /// \return a new image that the caller owns and deletes; null in the base
    virtual PLImage* LoadImage(CFile* file);
    /// Hook: an image by name. The base version makes nothing.
    /// \param name the image's name, as the game understands it
    /// \return a new image that the caller owns and deletes; null in the base
    virtual PLImage* LoadImage(const char* name);
    /// Hook: an animation from a stream, its images bound in `images`.
    /// The base version makes nothing.
    /// \param file an open stream, the caller's
    /// \param images the image manager to bind to, or null
    /// \return a new animation that the caller owns and deletes; null in the base
    virtual PLAnimation* LoadAnimation(CFile* file, PLImageManager* images);
    /// Hook: an animation by name. A bitmap font calls it with its name and a
    /// null image manager for its glyphs. The base version makes nothing.
    /// \param name the animation's name, as the game understands it
    /// \param images the image manager to bind to, or null
    /// \return a new animation that the caller owns and deletes; null in the base
    virtual PLAnimation* LoadAnimation(const char* name, PLImageManager* images);

    /// \return the registered manager, or null when none is (not owned)
    static PLManager* GetInstance();
    /// Deletes the registered manager through its virtual destructor; does
    /// nothing when none is registered.
    static void DestroyInstance();

protected:
    /// The registered manager, or null.
    static PLManager* PallasManager;
};
