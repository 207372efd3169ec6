// The entry point by which PLImage::LoadBlitterDLL finds the module's class.
#include "sprites/PLSpriteImage.h"

extern "C" PALLAS_SPRITES_API CRuntimeClass* GetImageRuntimeClass()
{
    return PL_RUNTIME_CLASS(PLSpriteImage);
}
