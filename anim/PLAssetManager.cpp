// The ready-made host manager: animations and images from data drives.
#include "anim/PLAssetManager.h"

#include <cstring>
#include <memory>
#include <new>

#include "anim/PLAnimation.h"
#include "anim/PLImageManager.h"
#include "core/CObject.h"
#include "core/PLResult.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "image/PLImage.h"

namespace {

// An animation that owns the image manager it was given.
class OwningAnimation : public PLAnimation {
public:
    // The flag makes the animation destroy its manager. As a derived type, it also makes
    // PLAnimation::Load pass frames through LayerAdd and FrameAdd instead of reading each layer in
    // place.
    explicit OwningAnimation(PLImageManager* images) : PLAnimation(images) { ownsImageManager = 1; }
};

bool EndsWithBmp(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const char* end = name.c_str() + name.size() - 4;
    // Setting bit 5 turns a capital into its small letter, so .BMP and .bmp both match.
    return end[0] == '.' && (end[1] | 0x20) == 'b' && (end[2] | 0x20) == 'm' && (end[3] | 0x20) == 'p';
}

// The drive part of a virtual name, "" when it has none.
std::string DriveOf(const std::string& name)
{
    const size_t split = name.find('>');
    // For art>hero.bmp this gives art.
    return split == std::string::npos ? std::string() : name.substr(0, split);
}

}  // namespace

// A null drive is stored as an empty name, and Resolve then leaves names as they are.
PLAssetManager::PLAssetManager(const char* drive, CRuntimeClass* imageClass)
    : drive_(drive != nullptr ? drive : ""),
      imageClass_(imageClass != nullptr ? imageClass : PL_RUNTIME_CLASS(PLImage))
{}

// drive_ stays empty here, so Resolve adds no prefix and Open can send names without a drive to
// the drive object.
PLAssetManager::PLAssetManager(PLDataDrive* drive, CRuntimeClass* imageClass)
    : driveObject_(drive), imageClass_(imageClass != nullptr ? imageClass : PL_RUNTIME_CLASS(PLImage))
{}

PLAssetManager::~PLAssetManager() = default;

// Opens a resolved name: in the drive object when it names no drive.
bool PLAssetManager::Open(const std::string& name, PLDataFile& file)
{
    // A name that carries its own drive goes past the drive object and is opened by its full
    // virtual name.
    if (driveObject_ != nullptr && name.find('>') == std::string::npos)
        return driveObject_->FileOpen(name.c_str(), &file) != 0;
    return file.Open(name.c_str(), CFile::modeRead) != 0;
}

// The text belongs to missing_, so the pointer lasts only until that list changes; the next
// LoadAnimation or BindImages clears it.
const char* PLAssetManager::GetMissingImage(int index) const
{
    if (index < 0 || index >= GetMissingImageCount())
        return nullptr;
    return missing_[static_cast<size_t>(index)].c_str();
}

std::string PLAssetManager::Resolve(const char* name) const
{
    // With drive art, hero.bmp becomes art>hero.bmp, while a name that already has a drive is
    // kept.
    if (std::strchr(name, '>') != nullptr || drive_.empty())
        return name;
    return drive_ + ">" + name;
}

// Loads one image from a virtual name; on failure error_ says why.
PLImage* PLAssetManager::LoadImageAt(const std::string& path, bool bmp)
{
    PLDataFile file;
    if (!Open(path, file)) {
        error_ = path + ": no such drive or entry";
        return nullptr;
    }
    CObject* object = imageClass_->CreateObject();
    // The smart pointer takes the object only once its class is known to be a PLImage. An object
    // of another class is left out of it and must be deleted by hand below.
    std::unique_ptr<PLImage> image(object != nullptr && object->IsKindOf(PL_RUNTIME_CLASS(PLImage))
                                       ? static_cast<PLImage*>(object)
                                       : nullptr);
    if (!image) {
        delete object;
        error_ = path + ": the image class cannot make images";
        return nullptr;
    }
    // Both loaders return 0 for success, but their failure codes belong to different tables, so
    // the text lookup must follow the same choice.
    const int result = bmp ? image->LoadBMP(&file) : image->Load(&file, 0);
    if (result != 0) {
        error_ = path + ": " + PLResultText(bmp ? PL_RESULT_BMP : PL_RESULT_IMAGE_FILE, result);
        return nullptr;
    }
    error_.clear();
    return image.release();
}

PLImage* PLAssetManager::LoadImage(const char* name)
{
    if (name == nullptr) {
        error_ = "no image name";
        return nullptr;
    }
    const std::string path = Resolve(name);
    return LoadImageAt(path, EndsWithBmp(path));
}

PLImage* PLAssetManager::LoadImage(CFile* file)
{
    if (file == nullptr) {
        error_ = "no stream";
        return nullptr;
    }
    // Held as a CObject until the load succeeds, so each failure return destroys it. A stream has
    // no name to judge by, so the BMP loader is not tried.
    std::unique_ptr<CObject> object(imageClass_->CreateObject());
    if (!object || !object->IsKindOf(PL_RUNTIME_CLASS(PLImage))) {
        error_ = "the image class cannot make images";
        return nullptr;
    }
    PLImage* image = static_cast<PLImage*>(object.get());
    const int result = image->Load(file, 0);
    if (result != 0) {
        error_ = std::string("the stream: ") + PLResultText(PL_RESULT_IMAGE_FILE, result);
        return nullptr;
    }
    error_.clear();
    // Ownership passes to the caller here; image points to the same object.
    object.release();
    return image;
}

// A record's image through the LoadImage hook: from the animation's drive
// first, then by its name alone. The first reason is the one kept.
PLImage* PLAssetManager::LoadRecordImage(const char* recordName, const std::string& drive)
{
    error_.clear();  // a subclass's hook may say nothing
    // With no drive to add, or one already in the name, a second attempt would ask for the same
    // name, so there is just one.
    if (drive.empty() || std::strchr(recordName, '>') != nullptr)
        return LoadImage(recordName);
    PLImage* image = LoadImage((drive + ">" + recordName).c_str());
    if (image != nullptr)
        return image;
    // Kept aside because the second attempt overwrites error_. For drive art and record hero, the
    // reason reported is the one for art>hero.
    const std::string first = error_;
    image = LoadImage(recordName);
    if (image == nullptr)
        error_ = first;
    return image;
}

PLAnimation* PLAssetManager::BindImages(PLAnimation* loaded, const char* drive)
{
    // Takes ownership of the animation at once, so every failure return below destroys it and the
    // caller must not use it again.
    std::unique_ptr<PLAnimation> animation(loaded);
    PLImageManager* images = animation ? animation->GetImageManager() : nullptr;
    if (images == nullptr) {
        error_ = "the animation has no image manager";
        return nullptr;
    }
    const std::string from = drive != nullptr ? drive : "";
    missing_.clear();
    for (int i = 0; i < animation->GetNumberOfImages(); ++i) {
        PLAnimationImage* record = animation->ImageNameGet_s(i);
        // An image the manager already holds under this name is reused, so records with equal
        // names, and animations sharing a manager, load it once.
        int entry = images->find(record->name);
        if (entry < 0) {
            PLImage* image = LoadRecordImage(record->name, from);
            if (image == nullptr) {
                if (error_.empty())
                    error_ = std::string(record->name) + ": cannot be loaded";
                if (!missingAllowed_)
                    return nullptr;  // the records bound so far give their locks back
                // The reason is kept in the list and the record is passed over without a lock or a
                // new image pointer; the animation can still be returned.
                missing_.push_back(error_);
                continue;
            }
            entry = images->add(record->name, image, -1);
            if (entry < 0) {
                // An image the manager did not take still belongs to this method.
                delete image;
                error_ = std::string(record->name) + ": the image manager cannot grow";
                return nullptr;
            }
        }
        // One lock is taken for each bound record, also when the entry was already there, so
        // records sharing an image each hold their own.
        images->lock(entry);
        record->image = images->get(entry);
    }
    // Clears reasons left by images that were allowed to be missing; after a success they are
    // found only in missing_.
    error_.clear();
    return animation.release();
}

PLAnimation* PLAssetManager::LoadAnimation(const char* name, PLImageManager* images)
{
    // Cleared before anything can fail, so an early return does not leave the list of the previous
    // load.
    missing_.clear();
    if (name == nullptr) {
        error_ = "no animation name";
        return nullptr;
    }
    std::string path = Resolve(name);
    // The dot is looked for after the drive part only: my.drive>walk still becomes
    // my.drive>walk.anm.
    const size_t entryStart = path.find('>') == std::string::npos ? 0 : path.find('>') + 1;
    if (path.find('.', entryStart) == std::string::npos)
        path += ".anm";
    PLDataFile file;
    if (!Open(path, file)) {
        error_ = path + ": no such drive or entry";
        return nullptr;
    }
    PLAnimation* animation = LoadAnimationFrom(&file, images, path);
    // Images are sought first in the drive the animation came from. When the path names none, the
    // drive is empty and records are tried by name alone.
    return animation != nullptr ? BindImages(animation, DriveOf(path).c_str()) : nullptr;
}

PLAnimation* PLAssetManager::LoadAnimation(CFile* file, PLImageManager* images)
{
    missing_.clear();
    if (file == nullptr) {
        error_ = "no stream";
        return nullptr;
    }
    PLAnimation* animation = LoadAnimationFrom(file, images, "the stream");
    // A stream tells no drive, so the manager's own drive name is used for the images.
    return animation != nullptr ? BindImages(animation, drive_.c_str()) : nullptr;
}

// The animation read from `file`, bound to `images` or to a manager of its own.
PLAnimation* PLAssetManager::LoadAnimationFrom(CFile* file, PLImageManager* images, const std::string& what)
{
    std::unique_ptr<PLAnimation> animation;
    if (images != nullptr) {
        animation.reset(new (std::nothrow) PLAnimation(images));
    } else {
        std::unique_ptr<PLImageManager> own(new (std::nothrow) PLImageManager);
        // If the manager could not be allocated, animation stays null and the shared out of memory
        // return below handles it.
        if (own)
            animation.reset(new (std::nothrow) OwningAnimation(own.get()));
        // The manager is let go only once an animation exists to own it; otherwise own still
        // deletes it.
        if (animation)
            own.release();  // the animation destroys it
    }
    if (!animation) {
        error_ = what + ": out of memory";
        return nullptr;
    }
    // On refusal the animation is destroyed on return, along with its manager if it owns one; a
    // manager passed in by the caller is not released here.
    if (animation->Load(file) != PL_ANIMATION_LOADED) {
        error_ = what + ": " + PLResultText(PL_RESULT_ANIMATION, PL_ANIMATION_REFUSED);
        return nullptr;
    }
    return animation.release();
}
