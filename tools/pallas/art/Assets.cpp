// Asset loading through the host manager.
#include "art/Assets.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/Inputs.h"
#include "common/Names.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// An animation that may own its image manager (the flag is the subclass's to set).
class OwningAnimation : public PLAnimation {
public:
    void OwnImageManager() { ownsImageManager = 1; }
};

}  // namespace

AssetManager::AssetManager(std::string prefix, CRuntimeClass* imageClass)
    : prefix_(std::move(prefix)), imageClass_(imageClass != nullptr ? imageClass : PL_RUNTIME_CLASS(PLImage))
{
}

PLImage* AssetManager::LoadImage(const char* name)
{
    std::unique_ptr<PLImage> image(static_cast<PLImage*>(imageClass_->CreateObject()));
    if (!image)
        return nullptr;
    try {
        LoadAnyImage(prefix_ + name, *image);
    } catch (const ToolError& error) {
        failure_ = error.what();
        return nullptr;
    }
    return image.release();
}

PLAnimation* AssetManager::LoadAnimation(const char* name, PLImageManager* images)
{
    std::string path = prefix_ + name;
    if (BaseNameOf(path).find('.') == std::string::npos)
        path += ".anm";
    std::unique_ptr<OwningAnimation> animation(new OwningAnimation);
    try {
        LoadAnimationFile(path, *animation);
    } catch (const ToolError& error) {
        failure_ = error.what();
        return nullptr;
    }
    if (images == nullptr) {
        images = new PLImageManager;
        animation->OwnImageManager();
    }
    animation->SetImageManager(images);
    // One lock per record, as the animation gives back one per record.
    for (int i = 0; i < animation->GetNumberOfImages(); ++i) {
        PLAnimationImage* record = animation->ImageNameGet_s(i);
        int entry = images->find(record->name);
        if (entry < 0) {
            PLImage* image = LoadImage(record->name);
            if (image == nullptr)
                continue;  // the frames that show it draw nothing
            entry = images->add(record->name, image, -1);
        }
        images->lock(entry);
        record->image = images->get(entry);
    }
    return animation.release();
}

}  // namespace pallas
