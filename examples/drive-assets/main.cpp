// drive-assets: reads an animation and the images it names from a data
// drive, as a game loads its assets, and lays the animation's frames out
// side by side in a PNG.
//
//   drive-assets [DRIVE [OUTPUT.png]]    (default: out/demo/demo.drv, made
//                                         by `pallas demo out/demo`)
#include <cstdio>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

int main(int argc, char** argv)
{
    const std::string drive = argc > 1 ? argv[1] : "out/demo/demo.drv";
    const char* output = argc > 2 ? argv[2] : "drive-assets.png";

    // A name "drive>entry" opens a file inside the drive like a disk file.
    PLImageManager images;  // declared first: the animation hands its locks back to it
    PLAnimation walk(&images);
    PLDataFile file;
    if (!file.Open((drive + ">hero.anm").c_str(), CFile::modeRead) || !walk.Load(&file)) {
        std::fprintf(stderr, "cannot read %s>hero.anm\n", drive.c_str());
        return 1;
    }
    file.Close();

    // The animation names its images; load each from the drive, keep it in
    // the image manager with one lock per record, and bind the record to it.
    for (int i = 0; i < walk.GetNumberOfImages(); ++i) {
        PLAnimationImage* record = walk.ImageNameGet_s(i);
        PLDataFile entry;
        PLImage* image = new PLImage;
        if (!entry.Open((drive + ">" + record->name).c_str(), CFile::modeRead) ||
            image->Load(&entry, 0) != 0) {
            std::fprintf(stderr, "cannot read %s\n", record->name);
            delete image;
            return 1;
        }
        const int index = images.add(record->name, image, -1);
        images.lock(index);
        record->image = image;
    }

    // Every frame of every layer, each in a cell of the animation's size.
    const int cellW = static_cast<int>(walk.GetWidth());
    const int cellH = static_cast<int>(walk.GetHeight());
    const int frames = walk.GetNumberOfFrames();
    PLImage strip;
    strip.Create(PL_IMAGE_UNCOMPRESSED, cellW * frames, cellH, 16, -1, nullptr);
    CRect all(0, 0, cellW * frames, cellH);
    strip.SetColor(0x00FF00);  // fill with the colour key: transparent in the PNG
    strip.FillRect(all, all);
    for (int f = 0; f < frames; ++f)
        for (int layer = 0; layer < walk.GetNumberOfLayers(); ++layer) {
            const PLAnimationFrame* frame = walk.FrameGet(layer, f);
            if (frame->image >= 0)  // a trimmed image lands at its offsets
                walk.ImageNameGet(frame->image)
                    ->Blit(&strip, f * cellW + frame->x, frame->y, -1, -1, 0, 0, all, 0, 0, 0, 0);
        }
    if (!WriteExamplePng(strip, output))
        return 1;
    std::printf("%s: %d frames of %s>hero.anm\n", output, frames, drive.c_str());
    return 0;
}
