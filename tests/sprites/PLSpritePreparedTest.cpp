// The prepared form of a run-length sprite is used only while the stream
// still says what it said: a change to any byte of the stream between two
// blits draws what a sprite that never drew draws from the changed stream,
// for each kind of prepared form (spans of a plain stream, checked on their
// control bytes; spans of a colour-table stream and the mask of a speckled
// one, checked on every byte).
#include "sprites/PLSpriteImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SpriteTestSupport.h"

using namespace sprites_test;

namespace {

// A 16-bit 12 x 6 sprite with the default key: long opaque runs (drawn
// from spans once prepared) or speckles (drawn through a mask).
std::unique_ptr<PLSpriteImage> Rows(bool speckled)
{
    std::unique_ptr<PLSpriteImage> rows(new PLSpriteImage);
    rows->Create(PL_IMAGE_UNCOMPRESSED, 12, 6, 16, -1, nullptr);
    std::mt19937 random(4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool key = speckled ? random() % 5 < 2 : (x < 2 || x == 9 || y == 0);
            SetPixelAt(*rows, x, y, key ? 0x07E0 : 0x2000 + 211u * ((x + 3 * y) % 9));
        }
    rows->SetTransparentColor(0x00FF00);
    return rows;
}

std::vector<unsigned char> Drawn(PLImage& sprite, int flags)
{
    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 16, 10, 16, -1, nullptr);
    std::mt19937 random(8);
    Scatter(canvas, random, 0, 0.0);
    CRect all(0, 0, 16, 10);
    sprite.Blit(&canvas, 2, 1, -1, -1, 0, 0, all, 0, 0, flags, 0);
    return Buffer(canvas);
}

}  // namespace

TEST(SpritePreparedForm, EveryChangedByteOfTheStreamDrawsAsTheChangedStream)
{
    const struct {
        const char* name;
        bool speckled;
        unsigned long form;
    } kinds[] = {{"plain spans", false, PL_IMAGE_RLE},
                 {"colour-table spans", false, PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE},
                 {"mask", true, PL_IMAGE_RLE}};
    for (const auto& k : kinds) {
        std::unique_ptr<PLSpriteImage> rows = Rows(k.speckled);
        std::unique_ptr<PLImage> probe(rows->Convert(k.form, 16, 0));
        const uint32_t size = probe->GetHeader()->size;
        for (uint32_t at = 0; at < size; ++at) {
            for (int flags : {0, PL_BLIT_FLIP_X | PL_BLIT_OPACITY}) {
                SCOPED_TRACE(std::string(k.name) + ", byte " + std::to_string(at) + ", flags " +
                             std::to_string(flags));
                std::unique_ptr<PLImage> used(rows->Convert(k.form, 16, 0));
                std::unique_ptr<PLImage> fresh(rows->Convert(k.form, 16, 0));
                Drawn(*used, flags);  // walks the stream and prepares the form
                Drawn(*used, flags);  // draws from the form
                for (PLImage* image : {used.get(), fresh.get()})
                    image->GetPixelBuffer()[at] ^= (at % 3 == 0 ? 0x01 : at % 3 == 1 ? 0x80 : 0x24);
                EXPECT_EQ(Drawn(*used, flags), Drawn(*fresh, flags));
            }
        }
    }
}

// A sprite whose every pixel is the key has no spans at all; its prepared
// form must still be the spans kind, so the second and later blits draw
// nothing rather than read a mask that was never made. (16 rows: a stream
// under 8 bytes is never prepared.)
TEST(SpritePreparedForm, ASpriteWithNoOpaquePixelDrawsNothingFromItsPreparedForm)
{
    PLSpriteImage clear;
    clear.Create(PL_IMAGE_UNCOMPRESSED, 12, 16, 16, -1, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x)
            SetPixelAt(clear, x, y, 0x07E0);
    clear.SetTransparentColor(0x00FF00);
    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 16, 20, 16, -1, nullptr);
    std::mt19937 random(8);
    Scatter(canvas, random, 0, 0.0);
    const std::vector<unsigned char> before = Buffer(canvas);
    for (unsigned long form : {0ul + PL_IMAGE_RLE, 0ul + (PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE)}) {
        std::unique_ptr<PLImage> runs(clear.Convert(form, 16, 0));
        for (int flags : {0, 0 + PL_BLIT_FLIP_X, 0 + PL_BLIT_OPACITY}) {
            SCOPED_TRACE("form " + std::to_string(form) + ", flags " + std::to_string(flags));
            for (int blit = 0; blit < 3; ++blit) {
                CRect all(0, 0, 16, 20);
                runs->Blit(&canvas, 5, 0, 1, 16, 5, 0, all, 0, 0, flags, 128);
                runs->Blit(&canvas, 2, 1, -1, -1, 0, 0, all, 0, 0, flags, 128);
            }
            EXPECT_EQ(Buffer(canvas), before);
        }
    }
}
