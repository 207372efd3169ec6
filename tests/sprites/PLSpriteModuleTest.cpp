// The sprite module loaded the way a game loads a blitter plug-in: by file
// name, through PLImage::LoadBlitterDLL.
#include <gtest/gtest.h>

#include <memory>

#include "SpriteTestSupport.h"
#include "core/CMemFile.h"
#include "image/PLImage.h"

using namespace sprites_test;

TEST(SpriteModule, LoadsAsAPluginWhoseConvertedSpritesDrawWithTheirKey)
{
    HINSTANCE library = nullptr;
    CRuntimeClass* record = PLImage::LoadBlitterDLL(PL_TEST_SPRITES_MODULE, library);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->m_lpszClassName, "PLSpriteImage");
    {
        // The inner block makes every image created through the module, and so run by its code, go
        // out of scope before FreeBlitterDLL is called below.
        std::unique_ptr<PLImage> sprite(static_cast<PLImage*>(record->CreateObject()));
        ASSERT_NE(sprite, nullptr);
        sprite->Create(PL_IMAGE_UNCOMPRESSED, 9, 7, 16, -1, nullptr);
        std::mt19937 random(8);
        Scatter(*sprite, random, 0x07E0, 0.4);
        // The key is given as 24-bit colour but the pixels are 5-6-5: green 255 becomes 255 >> 2 =
        // 63, and 63 << 5 is 0x07E0, the value passed to Scatter above and tested by the lambda
        // below.
        sprite->SetTransparentColor(0x00FF00);

        // Convert keeps the module's class; the stream survives a save and
        // a load into another image of the class.
        std::unique_ptr<PLImage> stream(sprite->Convert(PL_IMAGE_RLE, 16, 0));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetRuntimeClass(), record);
        CMemFile file;
        stream->Save(&file);
        // Save leaves the position after the bytes it wrote, so Load needs the file rewound to
        // read them.
        file.SeekToBegin();
        std::unique_ptr<PLImage> loaded(static_cast<PLImage*>(record->CreateObject()));
        ASSERT_EQ(loaded->Load(&file), 0);

        const auto transparent = [](uint32_t v) { return v == 0x07E0; };
        for (const Placement& p : Placements()) {
            PLImage drawn, model;
            drawn.Create(PL_IMAGE_UNCOMPRESSED, 20, 16, 16, -1, nullptr);
            model.Create(PL_IMAGE_UNCOMPRESSED, 20, 16, 16, -1, nullptr);
            // Seeding again before each Scatter gives both canvases the same background, so a
            // later difference can come only from the drawing.
            random.seed(4);
            Scatter(drawn, random, 0, 0.0);
            random.seed(4);
            Scatter(model, random, 0, 0.0);
            CRect clip = p.clip;
            loaded->Blit(&drawn, p.x, p.y, p.width, p.height, p.srcX, p.srcY, clip, p.originX, p.originY, 0, 0);
            // The model draws from the uncompressed sprite, not from the stream, so a pixel lost
            // in Convert, Save, Load or Blit shows up as a mismatch.
            ModelBlit(*sprite, model, p, transparent, 0);
            EXPECT_EQ(Buffer(drawn), Buffer(model)) << p.name;
        }
    }
    EXPECT_NE(PLImage::FreeBlitterDLL(library), 0);
}
