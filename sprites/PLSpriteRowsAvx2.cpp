// The drawing loops of PLSpriteRows.cpp built a second time, for AVX2: the
// build compiles this file alone with -mavx2 and PL_SPRITES_ISA=Avx2, which
// names the inline namespace and the loops' class (Avx2Loops) of this copy.
// PLSprites::Draw (internal/PLSpriteRows.h) runs it where the processor has
// AVX2.
#include "PLSpriteRows.cpp"
