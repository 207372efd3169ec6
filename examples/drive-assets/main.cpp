// drive-assets: reads an animation and the images it names from a data
// drive, as a game loads its assets, and lays the animation's frames out
// side by side in a PNG.
//
//   drive-assets [DRIVE [OUTPUT.png]]    (default: out/demo/demo.drv, made
//                                         by `pallas demo out/demo`)
#include <cstdio>
#include <memory>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

int main(int argc, char** argv)
{
    const std::string drive = argc > 1 ? argv[1] : "out/demo/demo.drv";
    const char* output = argc > 2 ? argv[2] : "drive-assets.png";

    // One call loads "drive>entry" and binds every image the animation names
    // from the same drive, kept in the image manager with one lock per record.
    PLAssetManager manager;
    PLImageManager images;  // declared before the animation, which hands its locks back to it
    std::unique_ptr<PLAnimation> walk(manager.LoadAnimation((drive + ">hero.anm").c_str(), &images));
    if (!walk) {
        std::fprintf(stderr, "cannot read the walk: %s\n", manager.GetLastError());
        return 1;
    }

    // Every frame, each in a cell of the animation's size, drawn in one call.
    const int cellW = static_cast<int>(walk->GetWidth());
    const int cellH = static_cast<int>(walk->GetHeight());
    const int frames = walk->GetNumberOfFrames();
    PLImage strip;
    strip.Create(PL_IMAGE_UNCOMPRESSED, cellW * frames, cellH, 16, -1, nullptr);
    CRect all(0, 0, cellW * frames, cellH);
    strip.SetColor(0x00FF00);  // fill with the colour key: transparent in the PNG
    strip.FillRect(all, all);
    for (int f = 0; f < frames; ++f)
        PLDrawFrame(*walk, f, &strip, f * cellW, 0, CRect(f * cellW, 0, (f + 1) * cellW, cellH));
    if (!WriteExamplePng(strip, output))
        return 1;
    std::printf("%s: %d frames of %s>hero.anm\n", output, frames, drive.c_str());
    return 0;
}
