// anim-hooks: plays an animation through the host manager's load hooks. The
// game's PLManager subclass says where animations and images come from (here
// a data drive); the game asks for "hero" by name and draws the frame that
// each moment of a second shows at the animation's own frame rate.
//
//   anim-hooks [DRIVE [OUTPUT.png]]      (default: out/demo/demo.drv)
#include <cstdio>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

class DriveManager : public PLManager {
public:
    explicit DriveManager(std::string drive) : drive_(std::move(drive)) {}

    PLImage* LoadImage(const char* name) override
    {
        PLDataFile file;
        PLImage* image = new PLImage;
        const std::string path = drive_ + ">" + name;
        if (file.Open(path.c_str(), CFile::modeRead) && image->Load(&file, 0) == 0)
            return image;
        delete image;
        return nullptr;
    }

    // Loads "<name>.anm" and binds each image record through LoadImage.
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override
    {
        PLDataFile file;
        PLAnimation* animation = new PLAnimation(images);
        const std::string path = drive_ + ">" + name + ".anm";
        if (!file.Open(path.c_str(), CFile::modeRead) || !animation->Load(&file)) {
            delete animation;
            return nullptr;
        }
        for (int i = 0; i < animation->GetNumberOfImages(); ++i) {
            PLAnimationImage* record = animation->ImageNameGet_s(i);
            int index = images->find(record->name);
            PLImage* image = index < 0 ? LoadImage(record->name) : nullptr;
            if (index < 0 && image == nullptr)
                continue;  // frames showing it draw nothing
            if (index < 0)
                index = images->add(record->name, image, -1);
            images->lock(index);  // one lock per record, given back by the animation
            record->image = images->get(index);
        }
        return animation;
    }

private:
    std::string drive_;
};

int main(int argc, char** argv)
{
    DriveManager manager(argc > 1 ? argv[1] : "out/demo/demo.drv");
    const char* output = argc > 2 ? argv[2] : "anim-hooks.png";
    PLImageManager images;
    PLAnimation* hero = PLManager::GetInstance()->LoadAnimation("hero", &images);
    if (hero == nullptr) {
        std::fprintf(stderr, "cannot load the animation hero\n");
        return 1;
    }

    // Eight moments, 1/8 s apart: the frame shown at time t is t x fps.
    const int moments = 8, fps = hero->GetFPS();
    const int w = static_cast<int>(hero->GetWidth()), h = static_cast<int>(hero->GetHeight());
    PLImage film;
    film.Create(PL_IMAGE_UNCOMPRESSED, w * moments, h, 16, -1, nullptr);
    CRect all(0, 0, w * moments, h);
    film.SetColor(0x00FF00);
    film.FillRect(all, all);
    for (int m = 0; m < moments; ++m) {
        const PLAnimationFrame* f = hero->FrameGet(0, (m * fps / moments) % hero->GetNumberOfFrames());
        PLImage* image = f->image >= 0 ? hero->ImageNameGet(f->image) : nullptr;
        if (image != nullptr)
            image->Blit(&film, m * w + f->x, f->y, -1, -1, 0, 0, all, 0, 0, 0, 0);
    }
    delete hero;  // gives its image locks back while `images` still exists
    if (!WriteExamplePng(film, output))
        return 1;
    std::printf("%s: hero at %d fps, %d moments 1/8 s apart\n", output, fps, moments);
    return 0;
}
