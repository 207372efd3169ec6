// How the tool and the demo load assets the way a game does: a PLManager
// subclass that finds animations under a prefix (a folder, or a data drive
// as "drive.drv>"), binds each image-name record to an image loaded from
// the same place, and keeps the images in an image manager. The demo and the
// font renderer make their images of the sprite module's class
// (PLSpriteImage), whose blits leave key-coloured pixels out.
#pragma once

#include <string>

#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

namespace pallas {

class AssetManager : public PLManager {
public:
    // `prefix` is put in front of every name: "assets/" or "game.drv>".
    explicit AssetManager(std::string prefix, CRuntimeClass* imageClass = nullptr);

    // Loads "<prefix><name>" (".anm" is added when the name has no extension)
    // and binds its image records. Without `images`, the animation owns a
    // manager of its own, destroyed with it.
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override;
    PLImage* LoadImage(const char* name) override;

    const std::string& Prefix() const { return prefix_; }
    // Why the last animation or image that did not load failed, as a message
    // naming the input ("hero.anm: not a readable animation file", or the
    // input's own reason: missing, a folder, a damaged drive); `otherwise`
    // when no load has failed.
    std::string Failure(const std::string& otherwise) const
    {
        return failure_.empty() ? otherwise : failure_;
    }

private:
    std::string prefix_;
    std::string failure_;
    CRuntimeClass* imageClass_;
};

}  // namespace pallas
