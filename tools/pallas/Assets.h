// How the tool and the demo load assets the way a game does: a PLManager
// subclass that finds animations under a prefix (a folder, or a data drive
// as "drive.drv>"), binds each image-name record to an image loaded from
// the same place, and keeps the images in an image manager.
#pragma once

#include <string>

#include "PallasCore.h"

namespace pallas {

// An image whose Blit leaves key-coloured pixels out (15- and 16-bit images;
// other depths draw as the library's Blit does). The library's own Blit
// copies every pixel; a game that wants sprites drawn over a background
// supplies such a class, as a blitter plug-in would.
class KeyedImage : public PLImage {
    PL_DECLARE_DYNCREATE(KeyedImage)

public:
    void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY,
              CRect& clip, int originX, int originY, int passThrough, int unused) override;
};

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

private:
    std::string prefix_;
    CRuntimeClass* imageClass_;
};

}  // namespace pallas
