// anim-hooks: plays an animation through the host manager's load hooks. The
// game's host manager says where animations and images come from (here the
// library's PLAssetManager, over a data drive); the game asks for "hero" by
// name, and a player says which frame each moment of a second shows at the
// animation's own timing.
//
//   anim-hooks [DRIVE [OUTPUT.png]]      (default: out/demo/demo.drv)
#include <cstdio>
#include <string>

#include "../common/ExamplePng.h"
#include "PallasCore.h"

int main(int argc, char** argv)
{
    PLAssetManager manager(argc > 1 ? argv[1] : "out/demo/demo.drv");
    const char* output = argc > 2 ? argv[2] : "anim-hooks.png";
    PLImageManager images;
    PLAnimation* hero = PLManager::GetInstance()->LoadAnimation("hero", &images);
    if (hero == nullptr) {
        std::fprintf(stderr, "cannot load the animation hero: %s\n", manager.GetLastError());
        return 1;
    }

    // Eight moments, 1/8 s apart: the player says which frame each shows.
    const int moments = 8;
    const int w = static_cast<int>(hero->GetWidth()), h = static_cast<int>(hero->GetHeight());
    PLImage film;
    film.Create(PL_IMAGE_UNCOMPRESSED, w * moments, h, 16, -1, nullptr);
    CRect all(0, 0, w * moments, h);
    film.SetColor(0x00FF00);
    film.FillRect(all, all);
    PLAnimationPlayer player(hero);
    for (int m = 0; m < moments; ++m) {
        PLDrawFrame(*hero, player.GetFrame(), &film, m * w, 0, CRect(m * w, 0, (m + 1) * w, h));
        player.Advance(1000 / moments);
    }
    const int fps = hero->GetFPS();
    delete hero;  // gives its image locks back while `images` still exists
    if (!WriteExamplePng(film, output))
        return 1;
    std::printf("%s: hero at %d fps, %d moments 1/8 s apart\n", output, fps, moments);
    return 0;
}
