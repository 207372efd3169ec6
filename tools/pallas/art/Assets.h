// How the tool and the demo load assets the way a game does: the library's
// PLAssetManager, which loads an animation and binds each of its image
// records in one call, given the tool's own reach. Names are found under a
// prefix (a folder, or a data drive as "drive.drv>"), and images may be any
// format the tool reads (PNG, BMP, ...), not only the library's own. The demo
// and the font renderer make their images of the sprite module's class
// (PLSpriteImage), whose blits leave key-coloured pixels out.
#pragma once

#include <string>

#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

namespace pallas {

class AssetManager : public PLAssetManager {
public:
    // `prefix` is put in front of every name: "assets/" or "game.drv>".
    explicit AssetManager(std::string prefix, CRuntimeClass* imageClass = nullptr);

    // Loads "<prefix><name>" (".anm" is added when the name has no extension)
    // and binds its image records through LoadImage. Without `images`, the
    // animation owns a manager of its own, destroyed with it. An image that
    // cannot be loaded fails the animation, naming the image.
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override;
    // Loads "<prefix><name>", or `name` itself when it names a drive.
    PLImage* LoadImage(const char* name) override;

    const std::string& Prefix() const { return prefix_; }
    // Why the last animation or image that did not load failed, as a message
    // naming the input ("hero.anm: not a readable animation file",
    // "hero_002.pli: ..."), or `otherwise` when the last load did not fail.
    std::string Failure(const std::string& otherwise) const
    {
        return *GetLastError() == '\0' ? otherwise : GetLastError();
    }

private:
    std::string prefix_;
    CRuntimeClass* imageClass_;
};

}  // namespace pallas
