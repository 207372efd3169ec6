// Asset loading through the library's asset manager, with the tool's reach.
#include "art/Assets.h"

#include <cstring>
#include <memory>

#include "common/Inputs.h"
#include "common/Names.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// An animation that owns its image manager (the flag is the subclass's to set).
class OwningAnimation : public PLAnimation {
public:
    explicit OwningAnimation(PLImageManager* images) : PLAnimation(images) { ownsImageManager = 1; }
};

}  // namespace

AssetManager::AssetManager(std::string prefix, CRuntimeClass* imageClass)
    : PLAssetManager("", imageClass), prefix_(std::move(prefix)),
      imageClass_(imageClass != nullptr ? imageClass : PL_RUNTIME_CLASS(PLImage))
{
}

PLImage* AssetManager::LoadImage(const char* name)
{
    std::unique_ptr<PLImage> image(static_cast<PLImage*>(imageClass_->CreateObject()));
    if (!image)
        return nullptr;
    try {
        LoadAnyImage(std::strchr(name, '>') != nullptr ? std::string(name) : prefix_ + name, *image);
    } catch (const ToolError& error) {
        SetLastError(error.what());
        return nullptr;
    }
    return image.release();
}

PLAnimation* AssetManager::LoadAnimation(const char* name, PLImageManager* images)
{
    std::string path = prefix_ + name;
    if (BaseNameOf(path).find('.') == std::string::npos)
        path += ".anm";
    std::unique_ptr<PLImageManager> own(images == nullptr ? new PLImageManager : nullptr);
    std::unique_ptr<PLAnimation> animation(own ? new OwningAnimation(own.release())
                                               : new PLAnimation(images));
    try {
        LoadAnimationFile(path, *animation);
    } catch (const ToolError& error) {
        SetLastError(error.what());
        return nullptr;
    }
    // Records are found under the prefix, through LoadImage.
    return BindImages(animation.release(), "");
}

}  // namespace pallas
