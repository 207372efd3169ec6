// One Unicode font in any colour: a font colour multiplies every glyph the
// sprite module draws, for keyed 16-bit glyphs and for 32-bit glyphs with
// coverage as alpha, as round(c x m / 255) per channel before the copy or
// the blend. Expected pixels are worked out here from that rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim/PLAnimation.h"
#include "core/PLManager.h"
#include "font/PLUnicodeFont.h"
#include "sprites/PLSpriteImage.h"

namespace {

class OneAnimationManager : public PLManager {
public:
    using PLManager::LoadAnimation;
    PLAnimation* LoadAnimation(const char*, PLImageManager*) override
    {
        PLAnimation* out = animation;
        animation = nullptr;
        return out;
    }
    ~OneAnimationManager() override { delete animation; }
    PLAnimation* animation = nullptr;
};

// round(channel x by / 255), halves up.
int Modulate(int channel, int by)
{
    return (channel * by * 2 + 255) / 510;
}

int Blend(int source, int destination, int alpha)
{
    return (source * alpha + destination * (255 - alpha) + 127) / 255;
}

// A font of one glyph, 'A', that is `glyph`; its map says whether it is smooth.
void LoadOneGlyphFont(PLUnicodeFont& font, OneAnimationManager& manager, PLImage* glyph, bool smooth)
{
    manager.animation = new PLAnimation;
    manager.animation->SetNumberOfFrames(128);
    manager.animation->LayerAdd(0, -1);
    manager.animation->ImageNameAdd("A", -1);
    manager.animation->ImageNameGet_s(0)->image = glyph;
    manager.animation->FrameGet(0, 'A')->image = 0;
    ASSERT_EQ(font.Load("one"), 1);
    const PLGlyphRecord record{'A', 'A', 0, 3 * 64};
    font.GetGlyphMap().SetMetrics(1, 1, 1, 'A', smooth);
    ASSERT_EQ(font.GetGlyphMap().SetRecords(&record, 1, nullptr, 0), 1);
}

}  // namespace

TEST(SpriteTextColour, KeyedGlyphsAt16BitsTakeTheFontColour)
{
    // White, the key, and a 5-6-5 grey (16, 32, 16).
    PLSpriteImage glyph;
    glyph.Create(PL_IMAGE_UNCOMPRESSED, 3, 1, 16, -1, nullptr);
    const uint16_t pixels[] = {0xFFFF, 0x07E0, static_cast<uint16_t>(16 << 11 | 32 << 5 | 16)};
    std::memcpy(glyph.GetPixelAddress(0, 0), pixels, sizeof pixels);
    OneAnimationManager manager;
    PLUnicodeFont font;
    LoadOneGlyphFont(font, manager, &glyph, false);
    font.SetColour(0x804020);

    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 8, 1, 16, -1, nullptr);
    std::memset(canvas.GetPixelAddress(0, 0), 0x11, 16);
    CRect clip(0, 0, 8, 1);
    const PLTextStats stats = font.DrawUtf8(&canvas, "A", 2, 0, clip);
    EXPECT_EQ(stats.glyphs, 1);
    const uint16_t* drawn = reinterpret_cast<const uint16_t*>(canvas.GetPixelAddress(0, 0));
    auto expected = [](int r, int g, int b) {
        return static_cast<uint16_t>(Modulate(r, 0x80) << 11 | Modulate(g, 0x40) << 5 |
                                     Modulate(b, 0x20));
    };
    EXPECT_EQ(drawn[1], 0x1111);  // outside the glyph
    EXPECT_EQ(drawn[2], expected(31, 63, 31));
    EXPECT_EQ(drawn[3], 0x1111);  // the key is left out
    EXPECT_EQ(drawn[4], expected(16, 32, 16));
    EXPECT_EQ(drawn[5], 0x1111);
}

TEST(SpriteTextColour, SmoothGlyphsAt32BitsAreColouredThenBlended)
{
    // Coverage 255, 128 and 0 of a glyph in (R 200, G 100, B 50).
    PLSpriteImage glyph;
    glyph.Create(PL_IMAGE_UNCOMPRESSED, 3, 1, 32, -1, nullptr);
    const unsigned char pixels[] = {50, 100, 200, 255, 50, 100, 200, 128, 50, 100, 200, 0};
    std::memcpy(glyph.GetPixelAddress(0, 0), pixels, sizeof pixels);
    OneAnimationManager manager;
    PLUnicodeFont font;
    LoadOneGlyphFont(font, manager, &glyph, true);

    for (const uint32_t colour : {0xFFFFFFu, 0x804020u, 0x000000u}) {
        SCOPED_TRACE(colour);
        font.SetColour(colour);
        PLImage canvas;
        canvas.Create(PL_IMAGE_UNCOMPRESSED, 6, 1, 32, -1, nullptr);
        const unsigned char background[] = {10, 20, 30, 7};
        for (int x = 0; x < 6; ++x)
            std::memcpy(canvas.GetPixelAddress(x, 0), background, 4);
        CRect clip(0, 0, 6, 1);
        font.DrawUtf8(&canvas, "A", 1, 0, clip);
        const int by[] = {static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                          static_cast<int>(colour >> 16)};
        const int alphas[] = {255, 128, 0};
        for (int i = 0; i < 3; ++i) {
            const unsigned char* p = canvas.GetPixelAddress(1 + i, 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[c], Blend(Modulate(pixels[c], by[c]), background[c], alphas[i]))
                    << "pixel " << i << " channel " << c;
            EXPECT_EQ(p[3], 7);  // the destination's fourth byte is kept
        }
        EXPECT_EQ(std::memcmp(canvas.GetPixelAddress(0, 0), background, 4), 0);
    }
}
