// A game-sized consumer: one include, one library.
#include <cstdio>
#include <string>

#include "PallasCore.h"

int main()
{
    PLImage image;
    image.Create(PL_IMAGE_UNCOMPRESSED, 10, 5, 16, -1, nullptr);
    if (image.GetPitch() != 20 || image.GetHeader()->size != 104)
        return 1;
#if defined(PL_SPRITES_MODULE)
    // The sprite module, where the package says it is.
    HINSTANCE module = nullptr;
    CRuntimeClass* sprites = PLImage::LoadBlitterDLL(PL_SPRITES_MODULE, module);
    if (sprites == nullptr || std::string(sprites->m_lpszClassName) != "PLSpriteImage")
        return 2;
    delete sprites->CreateObject();
    PLImage::FreeBlitterDLL(module);
#endif
    std::printf("consumer ok\n");
    return 0;
}
