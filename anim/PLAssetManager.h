/// \file
/// A ready-made host manager for games that keep their assets in data
/// drives: animations loaded with their images in one call.
///
/// It is opt-in: a game constructs one (it registers itself as every
/// PLManager does) instead of writing its own load hooks; the library's
/// default hooks stay as they are. Names are virtual names, "drive>entry"
/// (PLDataFile); a name without '>' is looked for in the manager's drive
/// when one was given (by name, or a drive object the game opened itself,
/// one held in memory for instance), else as PLDataFile finds it (the
/// default drive, the search paths).
///
/// LoadAnimation loads the animation and binds every image record: an image
/// already in the image manager under the record's name is shared, any other
/// is loaded through the LoadImage hook from the animation's own drive
/// (then, failing that, by its name as given) and entered in the image
/// manager, so a subclass that loads images of its own kinds binds them too; each record takes one lock,
/// the one the animation gives back when it is destroyed. An image that
/// cannot be loaded fails the whole load, which leaves the image manager as
/// it was, and GetLastError names it; SetMissingImagesAllowed(true) keeps
/// such records unbound instead (their frames draw nothing) and lists them.
///
/// Images are made of the class given to the constructor: a game that links
/// the sprite module passes PL_RUNTIME_CLASS(PLSpriteImage), so that frames
/// draw with their transparency, mirroring and opacity.
///
/// A manager is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "core/PLManager.h"

struct CRuntimeClass;
class PLDataDrive;
class PLDataFile;

/// A host manager that loads animations and images from data drives.
class PALLAS_API PLAssetManager : public PLManager {
public:
    /// Registers the manager (as PLManager does).
    /// \param drive the drive names without '>' are looked for in ("gfx.drv"),
    ///        copied; null or "" for PLDataFile's default drive
    /// \param imageClass the class images are made of, derived from PLImage;
    ///        null for PLImage
    explicit PLAssetManager(const char* drive = nullptr, CRuntimeClass* imageClass = nullptr);
    /// Registers the manager (as PLManager does); names without '>' are
    /// opened in `drive`.
    /// \param drive an open drive, not owned; it must outlive the manager and
    ///        what it loads from it is read while the load lasts only
    /// \param imageClass as for the other constructor
    explicit PLAssetManager(PLDataDrive* drive, CRuntimeClass* imageClass = nullptr);
    ~PLAssetManager() override;
    PLAssetManager(const PLAssetManager&) = delete;
    PLAssetManager& operator=(const PLAssetManager&) = delete;

    /// Loads an image by name: the library's image file, or a BMP when the
    /// name ends in ".bmp".
    /// \param name "drive>entry", or an entry as the top of this file says
    /// \return a new image of the manager's class, which the caller owns and
    ///         deletes; null when it cannot be loaded (GetLastError says why)
    PLImage* LoadImage(const char* name) override;
    /// Loads an image from an open stream (the library's image file).
    /// \param file an open stream, the caller's; read, not closed
    /// \return a new image of the manager's class, which the caller owns; or
    ///         null (GetLastError says why)
    PLImage* LoadImage(CFile* file) override;
    /// Loads an animation by name and binds its images (see the top of this
    /// file). ".anm" is added to a name whose entry has no '.'.
    /// \param name "drive>entry", or an entry as the top of this file says
    /// \param images the image manager the images go into, not owned; null
    ///        gives the animation a manager of its own, destroyed with it
    /// \return a new animation, which the caller owns and deletes (before
    ///         `images`); null when it or one of its images cannot be loaded
    ///         (GetLastError names which)
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override;
    /// Loads an animation from an open stream and binds its images by their
    /// names as the top of this file says for names without '>'.
    /// \param file an open stream, the caller's; read, not closed
    /// \param images as for LoadAnimation by name
    /// \return as LoadAnimation by name
    PLAnimation* LoadAnimation(CFile* file, PLImageManager* images) override;

    /// \param allowed true: an image that cannot be loaded leaves its records
    ///        unbound and is listed (GetMissingImage) instead of failing the
    ///        animation; false (the default) fails it
    void SetMissingImagesAllowed(bool allowed) { missingAllowed_ = allowed; }
    /// \return why the last load failed, naming the input
    ///         ("gfx.drv>hero_002.pli: the drive has no such entry"); "" when
    ///         the last load succeeded. Owned by the manager, valid until the next load.
    const char* GetLastError() const { return error_.c_str(); }
    /// \return how many images the last animation loaded missed
    int GetMissingImageCount() const { return static_cast<int>(missing_.size()); }
    /// \param index 0..GetMissingImageCount() - 1
    /// \return the missing image's name with why ("hero_002.pli: ..."), owned
    ///         by the manager; null for an index out of range
    const char* GetMissingImage(int index) const;

protected:
    /// Binds every image record of a loaded animation to its image manager
    /// (see the top of this file): what LoadAnimation does after reading the
    /// animation, for a subclass that reads animations its own way.
    /// \param animation the animation, owned by this call from now on; bound
    ///        to the image manager its records go into
    /// \param drive the drive its images are looked for in first, or ""
    /// \return the animation, which the caller owns; null (the animation
    ///         deleted, GetLastError naming the image) when an image is missing
    ///         and missing images are not allowed
    PLAnimation* BindImages(PLAnimation* animation, const char* drive);
    /// Sets what GetLastError says, for a subclass's hooks.
    /// \param text copied; null for ""
    void SetLastError(const char* text) { error_ = text != nullptr ? text : ""; }

private:
    std::string Resolve(const char* name) const;
    bool Open(const std::string& name, PLDataFile& file);
    PLImage* LoadImageAt(const std::string& path, bool bmp);
    PLImage* LoadRecordImage(const char* recordName, const std::string& drive);
    PLAnimation* LoadAnimationFrom(CFile* file, PLImageManager* images, const std::string& what);

    std::string drive_;
    PLDataDrive* driveObject_ = nullptr;
    CRuntimeClass* imageClass_;
    bool missingAllowed_ = false;
    std::string error_;
    std::vector<std::string> missing_;
};
