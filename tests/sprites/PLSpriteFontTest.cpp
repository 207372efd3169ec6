// A bitmap font whose glyphs are sprites draws mirrored, translucent and
// additive text through its pass-through value: each glyph as the sprite
// module draws it with those flags, where the font places it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SpriteTestSupport.h"
#include "anim/PLAnimation.h"
#include "core/PLManager.h"
#include "font/PLBitmapFont.h"
#include "sprites/PLSpriteImage.h"

using namespace sprites_test;

namespace {

// Hands out one prepared animation.
class GlyphManager : public PLManager {
public:
    using PLManager::LoadAnimation;
    PLAnimation* LoadAnimation(const char*, PLImageManager*) override
    {
        PLAnimation* out = animation;
        animation = nullptr;
        return out;
    }
    ~GlyphManager() override { delete animation; }
    PLAnimation* animation = nullptr;
};

}  // namespace

TEST(SpriteFont, DrawsMirroredTranslucentAndAdditiveTextThroughItsPassThroughValue)
{
    // Glyphs "A" (5 x 6, trimmed from 7 x 6 at offset 1) and "B" (4 x 6) of
    // random 16-bit pixels, 30% of them the key.
    std::mt19937 random(12);
    std::unique_ptr<PLSpriteImage> glyphs[2];
    for (int i = 0; i < 2; ++i) {
        glyphs[i].reset(new PLSpriteImage);
        glyphs[i]->Create(PL_IMAGE_UNCOMPRESSED, i == 0 ? 5 : 4, 6, 16, -1, nullptr);
        Scatter(*glyphs[i], random, 0x07E0, 0.3);
    }
    glyphs[0]->GetHeader()->xOffset = 1;
    glyphs[0]->GetHeader()->origWidth = 7;
    GlyphManager manager;
    manager.animation = new PLAnimation;
    manager.animation->SetNumberOfFrames(128);
    manager.animation->LayerAdd(0, -1);
    for (int i = 0; i < 2; ++i) {
        manager.animation->ImageNameAdd(i == 0 ? "A" : "B", -1);
        manager.animation->ImageNameGet_s(i)->image = glyphs[i].get();
        manager.animation->FrameGet(0, 'A' + i)->image = static_cast<int16_t>(i);
    }
    PLBitmapFont font;
    ASSERT_EQ(font.Load("glyphs"), 1);
    font.SetTextSpacing(1);

    const int passThrough[] = {
        PL_BLIT_FLIP_X, PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y, PLFrameFlags(PL_BLIT_OPACITY, 128),
        PLFrameFlags(PL_BLIT_ADD | PL_BLIT_OPACITY | PL_BLIT_FLIP_Y, 200), PL_BLIT_ADD};
    for (int flags : passThrough) {
        PLImage text, expected, plain;
        for (PLImage* canvas : {&text, &expected, &plain}) {
            canvas->Create(PL_IMAGE_UNCOMPRESSED, 20, 10, 16, -1, nullptr);
            std::mt19937 background(3);
            Scatter(*canvas, background, 0, 0.0);
        }
        // The clip's corner (10, 20) lies at (1, 2) of the canvas; the text
        // is cut by its right edge.
        CRect clip(10, 20, 26, 30);
        font.DisplayString(&text, "ABA", 11, 21, clip, 1, 2, static_cast<unsigned long>(flags));
        font.DisplayString(&plain, "ABA", 11, 21, clip, 1, 2, 0);
        // Pens: A at 11, B at 11 + 5 + 1, A at 17 + 4 + 1.
        const int pens[] = {11, 17, 22};
        for (int i = 0; i < 3; ++i) {
            const PLBlitArgs args = PLFrameBlitArgs(flags);
            glyphs[i == 1 ? 1 : 0]->Blit(&expected, pens[i], 21, -1, -1, 0, 0, clip, 1, 2, args.flags,
                                         args.opacity);
        }
        EXPECT_EQ(Buffer(text), Buffer(expected)) << "flags " << flags;
        EXPECT_NE(Buffer(text), Buffer(plain)) << "flags " << flags;
    }
}
