// A game-sized consumer: one include, one library.
#include <cstdio>

#include "PallasCore.h"

int main()
{
    PLImage image;
    image.Create(PL_IMAGE_UNCOMPRESSED, 10, 5, 16, -1, nullptr);
    if (image.GetPitch() != 20 || image.GetHeader()->size != 104)
        return 1;
    std::printf("consumer ok\n");
    return 0;
}
