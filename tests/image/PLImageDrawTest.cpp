// Pixel drawing, fills, colour keys and trimming.
#include <gtest/gtest.h>

#include "image/PLImage.h"
#include "tests/image/ImageTestSupport.h"

// SetColor converts the colour to the image's pixel form and repeats it until 32 bits are full, so
// depth 8 holds four copies and depths 15 and 16 hold two. At depth 15, 0x0000FF loses its low
// three bits to become 0x1F, moves up ten places to 0x7C00 and is stored as 0x7C007C00.
TEST(PLImageDraw, SetColorPacksOnceIntoAFullWord)
{
    struct Case {
        int depth;
        unsigned long color;
        uint32_t pixelColor;
    } cases[] = {
        {8, 0x7F, 0x7F7F7F7F},
        {15, 0x0000FF, 0x7C007C00},  // channel 0 at the top
        {16, 0x0000FF, 0xF800F800},
        {16, 0xFF0000, 0x001F001F},
        {16, 0x00FF00, 0x07E007E0},
        {24, 0x123456, 0x123456},
        {32, 0xFF123456, 0x123456},  // bits 24 to 31 are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ProbeImage image;
        image.Create(1, 4, 4, c.depth, -1, nullptr);
        image.SetColor(c.color);
        EXPECT_EQ(image.PixelColor(), c.pixelColor);
        // GetColor returns the caller's value and not one unpacked from the pixel form: 0xFF123456
        // comes back whole at depth 32 although PixelColor has lost its top byte.
        EXPECT_EQ(image.GetColor(), c.color);
    }

    // Create accepts depth 4, but SetColor has no packing for it, so the new image still reports
    // its initial colour 0.
    ProbeImage other;
    other.Create(1, 4, 4, 4, -1, nullptr);
    other.SetColor(0x123456);
    EXPECT_EQ(other.GetColor(), 0u) << "a depth without a routine keeps the old colour";
}

TEST(PLImageDraw, PutPixelStoresAndGetPixelUnpacks)
{
    struct Case {
        int depth;
        unsigned long color;
        // Bytes in memory order, low byte first: at depth 16 the packed pixel 0xF800 is stored as
        // 00 F8.
        Bytes stored;
        // Five-bit channels come back shifted up by three with zeros below, so 0xFF is read as
        // 0xF8. Depths 8, 24 and 32 lose nothing with these colours.
        unsigned long readBack;
    } cases[] = {
        {8, 0x7F, {0x7F}, 0x7F},
        {16, 0x0000FF, {0x00, 0xF8}, 0x0000F8},
        {15, 0x0000FF, {0x00, 0x7C}, 0x0000F8},
        {24, 0x123456, {0x56, 0x34, 0x12}, 0x123456},
        {32, 0x123456, {0x56, 0x34, 0x12, 0x00}, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ProbeImage image;
        image.Create(1, 3, 3, c.depth, -1, nullptr);
        FillWith(image, 0);
        image.SetColor(c.color);
        image.PutPixel(1, 2);
        EXPECT_EQ(PixelBytes(image, 1, 2), c.stored);
        EXPECT_EQ(image.GetPixel(1, 2), c.readBack);
        // The pixels on both sides must stay 0. At depth 8 the packed word is 0x7F7F7F7F, so a
        // store wider than one byte would show up in pixel 2.
        EXPECT_EQ(PixelValue(image, 0, 2), 0u);
        EXPECT_EQ(PixelValue(image, 2, 2), 0u);
    }
}

TEST(PLImageDraw, GetPixelReadsEveryStoredBit)
{
    PLImage fifteen;
    fifteen.Create(1, 2, 2, 15, -1, nullptr);
    // All fifteen bits set makes each channel 0x1F, which GetPixel widens to 0xF8.
    SetPixelValue(fifteen, 1, 1, 0x7FFF);
    EXPECT_EQ(fifteen.GetPixel(1, 1), 0xF8F8F8u);

    PLImage wide;
    wide.Create(1, 2, 2, 32, -1, nullptr);
    // The value is stored directly because SetColor drops bits 24 to 31, so PutPixel could not
    // produce a fourth byte other than 0.
    SetPixelValue(wide, 1, 0, 0x12345678);
    EXPECT_EQ(wide.GetPixel(1, 0), 0x12345678u) << "all four bytes at depth 32";

    PLImage odd;
    odd.Create(1, 2, 2, 4, -1, nullptr);
    EXPECT_EQ(odd.GetPixel(0, 0), 0u);
}

TEST(PLImageDraw, PutPixelCombinesByRasterOp)
{
    struct Case {
        uint32_t op;
        // Works on one byte at a time, which suits every depth because copy, and, or and xor carry
        // nothing from one byte to the next. Captureless lambdas convert to this plain function
        // pointer.
        unsigned char (*expected)(unsigned char old, unsigned char color);
    } cases[] = {
        {0, [](unsigned char, unsigned char c) { return c; }},
        {1, [](unsigned char o, unsigned char c) { return static_cast<unsigned char>(o & c); }},
        {2, [](unsigned char o, unsigned char c) { return static_cast<unsigned char>(o | c); }},
        {3, [](unsigned char o, unsigned char c) { return static_cast<unsigned char>(o ^ c); }},
        {4, [](unsigned char o, unsigned char) { return o; }},
        {99, [](unsigned char o, unsigned char) { return o; }},
    };
    for (int depth : {8, 15, 16, 24, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " op " << c.op);
            ProbeImage image;
            image.Create(1, 2, 1, depth, -1, nullptr);
            // 0xF0 has both set and clear bits, so the operations give different results: with
            // colour byte 0x96, copy gives 0x96, and 0x90, or 0xF6, and xor 0x66. Ops 4 and 99
            // must leave 0xF0.
            std::memset(image.GetPixelBuffer(), 0xF0, image.GetHeader()->size);
            image.SetColor(0x3C5A96);
            image.SetRasterOp(c.op);
            image.PutPixel(0, 0);
            const Bytes bytes = PixelBytes(image, 0, 0);
            for (size_t i = 0; i < bytes.size(); ++i) {
                // Byte i of the packed colour, low byte first, matches the order in memory. At
                // depth 24 these are 0x96, 0x5A and 0x3C; at depths 15 and 16 only the lower copy
                // in the word is used.
                const unsigned char colorByte = static_cast<unsigned char>(image.PixelColor() >> (8 * i));
                EXPECT_EQ(bytes[i], c.expected(0xF0, colorByte)) << "byte " << i;
            }
            for (unsigned char b : PixelBytes(image, 1, 0))
                EXPECT_EQ(b, 0xF0) << "the neighbour is untouched";
        }
    }
}

// Xor with the same colour undoes itself: 0xABCDEF becomes 0xF197B5 after the first PutPixel and
// 0xABCDEF again after the second. The check in between shows that the first call really changed
// the pixel.
TEST(PLImageDraw, XorPutPixelTwiceRestoresThePixel)
{
    ProbeImage image;
    image.Create(1, 2, 2, 24, -1, nullptr);
    SetPixelValue(image, 1, 1, 0xABCDEF);
    image.SetColor(0x5A5A5A);
    image.SetRasterOp(3);
    image.PutPixel(1, 1);
    EXPECT_NE(PixelValue(image, 1, 1), 0xABCDEFu);
    image.PutPixel(1, 1);
    EXPECT_EQ(PixelValue(image, 1, 1), 0xABCDEFu);
}

// Fills inside a sentinel canvas and checks every byte, the spare ones too.
TEST(PLImageDraw, FillRectFillsTheIntersectionOnly)
{
    struct Case {
        // Right and bottom are exclusive, so CRect(2, 2, 5, 4) covers columns 2 to 4 and rows 2 to
        // 3. A default CRect in filled means that no pixel may change.
        CRect rect, clip, filled;
    } cases[] = {
        {CRect(2, 2, 5, 4), CRect(0, 0, 17, 6), CRect(2, 2, 5, 4)},
        {CRect(0, 0, 17, 6), CRect(3, 1, 16, 5), CRect(3, 1, 16, 5)},
        {CRect(1, 0, 14, 6), CRect(0, 0, 17, 6), CRect(1, 0, 14, 6)},
        {CRect(0, 0, 3, 3), CRect(5, 5, 9, 6), CRect()},   // apart
        {CRect(4, 4, 4, 6), CRect(0, 0, 17, 6), CRect()},  // empty
        {CRect(6, 1, 2, 3), CRect(0, 0, 17, 6), CRect()},  // inverted
        // A clip rectangle larger than the image: the image's bounds clip too.
        {CRect(-3, -2, 20, 9), CRect(-5, -5, 30, 30), CRect(0, 0, 17, 6)},
        {CRect(10, 4, 40, 40), CRect(-100, -100, 100, 100), CRect(10, 4, 17, 6)},
        {CRect(-9, 0, 0, 6), CRect(-100, -100, 100, 100), CRect()},   // left of the image
        {CRect(17, 0, 25, 6), CRect(-100, -100, 100, 100), CRect()},  // right of it
        {CRect(0, 6, 17, 9), CRect(-100, -100, 100, 100), CRect()},   // below it
    };
    for (int depth : {8, 15, 16, 24, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " rect " << c.rect.left << ","
                                            << c.rect.top << "," << c.rect.right << ","
                                            << c.rect.bottom);
            ProbeImage image;
            // A width of 17 leaves padding after each row at every depth tested except 32. At
            // depth 24 a row has 51 pixel bytes in a pitch of 52.
            image.Create(1, 17, 6, depth, -1, nullptr);
            std::memset(image.GetPixelBuffer(), 0xAA, image.GetHeader()->size);
            image.SetColor(0x123456);
            image.SetRasterOp(3);  // fills ignore it
            image.FillRect(c.rect, c.clip);

            // The expected bytes come from PutPixel on a 1 x 1 image, whose raster op is still the
            // initial 0, a plain copy. The fill is thus held to the same packing as single pixels,
            // without a table of values per depth.
            ProbeImage reference;
            reference.Create(1, 1, 1, depth, -1, nullptr);
            reference.SetColor(0x123456);
            reference.PutPixel(0, 0);
            const Bytes color = PixelBytes(reference, 0, 0);

            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 17; ++x) {
                    // The empty rectangle needs no special case, since no x is both at least 0 and
                    // below 0.
                    const bool inside = x >= c.filled.left && x < c.filled.right &&
                                        y >= c.filled.top && y < c.filled.bottom;
                    const Bytes expected = inside ? color : Bytes(color.size(), 0xAA);
                    ASSERT_EQ(PixelBytes(image, x, y), expected) << x << "," << y;
                }
            // Row padding and the spare bytes at the end stay.
            const int rowBytes = 17 * image.GetBytesPerPixel();
            for (uint32_t at = 0; at < image.GetHeader()->size; ++at) {
                // The first condition picks the spare bytes after row 5, the second the padding
                // inside a row. At depth 24 the size is 6 x 52 + 4 = 316, so bytes 312 to 315 are
                // spare and byte 51 of each row is padding.
                if (at / image.GetPitch() >= 6 || static_cast<int>(at % image.GetPitch()) >= rowBytes) {
                    ASSERT_EQ(image.GetPixelBuffer()[at], 0xAA) << "byte " << at;
                }
            }
        }
    }
}

// The key is packed in the opposite channel order to SetColor: at depth 16, 0x0000FF becomes
// 0x001F here but 0xF800 there. A drawing colour and a key with the same number therefore don't
// generally give the same pixel.
TEST(PLImageDraw, SetTransparentColorPutsChannelTwoAtTheTop)
{
    struct Case {
        int depth;
        unsigned long key;
        uint32_t transparent;
    } cases[] = {
        {16, 0x0000FF, 0x001F}, {16, 0x00FF00, 0x07E0}, {16, 0xFF0000, 0xF800},
        {15, 0x00FF00, 0x03E0}, {15, 0xFF0000, 0x7C00}, {15, 0x0000FF, 0x001F},
    };
    for (const Case& c : cases) {
        PLImage image;
        image.Create(1, 1, 1, c.depth, -1, nullptr);
        image.SetTransparentColor(c.key);
        EXPECT_EQ(image.GetTransparentColor(), c.transparent) << c.depth << " " << c.key;
        // The header keeps the key as it was passed in; only the value from GetTransparentColor is
        // in pixel form.
        EXPECT_EQ(image.GetHeader()->colorKey, c.key);
    }

    PLImage deep;
    deep.Create(1, 1, 1, 16, -1, nullptr);
    deep.SetTransparentColor(0x0000FF);
    // The packed key survives both a new Create and a key set at depth 24, so it can belong to an
    // earlier image. The header's key does follow the latest call.
    deep.Create(1, 1, 1, 24, -1, nullptr);
    deep.SetTransparentColor(0x00FF00);
    EXPECT_EQ(deep.GetTransparentColor(), 0x001Fu) << "unchanged at depth 24";
    EXPECT_EQ(deep.GetHeader()->colorKey, 0x00FF00u);
}

TEST(PLImageDraw, BoundingRectangleEdges)
{
    struct Case {
        std::vector<std::pair<int, int>> marks;
        // Right and bottom lie one past the last differing pixel, so a single mark at (4, 3) gives
        // 4, 3, 5, 4. Without marks the result is an empty rectangle at the far corner, left and
        // top equal to width and height.
        RECT bounds;
    } cases[] = {
        {{}, {5, 4, 5, 4}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{4, 3}}, {4, 3, 5, 4}},
        {{{2, 3}}, {2, 3, 3, 4}},
        {{{1, 1}, {3, 2}}, {1, 1, 4, 3}},
        {{{0, 3}, {4, 0}}, {0, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        ProbeImage image;
        image.Create(1, 5, 4, 24, -1, nullptr);
        FillWith(image, 0x00FF00);
        for (const auto& m : c.marks)
            SetPixelValue(image, m.first, m.second, 0x000001);
        const RECT r = image.Bounds(0x00FF00);
        // RECT has no equality operator, so both sides are wrapped in CRect.
        EXPECT_EQ(CRect(r), CRect(c.bounds)) << c.marks.size() << " marks";
    }
}

TEST(PLImageDraw, ShrinkTrimsTheKeyColouredBorder)
{
    ProbeImage image;
    image.Create(1, 10, 10, 24, -1, nullptr);
    // 0x00FF00 is the key that Create puts in the header, so Shrink treats this fill as border
    // without a call to SetTransparentColor.
    FillWith(image, 0x00FF00);
    SetPixelValue(image, 3, 4, 0x112233);
    SetPixelValue(image, 6, 7, 0x445566);
    EXPECT_EQ(image.Shrink(), 0);
    // The marks at (3, 4) and (6, 7) bound columns 3 to 6 and rows 4 to 7, hence 4 x 4 with
    // offsets 3 and 4. Four pixels of three bytes make a pitch of 12, and 12 x 4 + 4 spare bytes
    // make 52.
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetHeader()->xOffset, 3);
    EXPECT_EQ(image.GetHeader()->yOffset, 4);
    EXPECT_EQ(image.GetOrigWidth(), 10);
    EXPECT_EQ(image.GetOrigHeight(), 10);
    EXPECT_EQ(image.GetPitch(), 12u);
    EXPECT_EQ(image.GetHeader()->size, 52u);
    EXPECT_TRUE(image.OwnsPixels());
    EXPECT_EQ(PixelValue(image, 0, 0), 0x112233u);
    EXPECT_EQ(PixelValue(image, 3, 3), 0x445566u);
    // This was pixel (6, 4) before the trim: key-coloured pixels inside the bounds are kept.
    EXPECT_EQ(PixelValue(image, 3, 0), 0x00FF00u);

    // Trimming again replaces the offsets instead of adding to them.
    EXPECT_EQ(image.Shrink(), 0);
    EXPECT_EQ(image.GetHeader()->xOffset, 0);
    // The original size is replaced too: it is the size before the latest trim, so the 10 from the
    // first one is gone.
    EXPECT_EQ(image.GetOrigWidth(), 4);
}

// A one-pixel result copies the pixel at (left, top): (0, 0) when no pixel
// differs from the key.
TEST(PLImageDraw, ShrinkToOnePixelKeepsThePixelAtItsOffsets)
{
    struct Case {
        int markX, markY;  // -1: no pixel differs from the key
        int xOffset, yOffset;
    } cases[] = {
        {-1, -1, 0, 0},
        {5, 4, 5, 4},  // the last pixel: both fallbacks to the image's edges
        {2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.markX << "," << c.markY);
        PLImage image;
        image.Create(1, 6, 5, 32, -1, nullptr);
        FillWith(image, 0x7700FF00);  // the fourth byte plays no part
        // Its fourth byte differs from the 0x77 of the other pixels, so the result shows which
        // pixel was copied although all of them match the key.
        SetPixelValue(image, 0, 0, 0x1100FF00);
        if (c.markX >= 0)
            SetPixelValue(image, c.markX, c.markY, 0x22123456);
        EXPECT_EQ(image.Shrink(), 0);
        EXPECT_EQ(image.GetWidth(), 1);
        EXPECT_EQ(image.GetHeight(), 1);
        EXPECT_EQ(image.GetHeader()->xOffset, c.xOffset);
        EXPECT_EQ(image.GetHeader()->yOffset, c.yOffset);
        EXPECT_EQ(image.GetOrigWidth(), 6);
        EXPECT_EQ(image.GetOrigHeight(), 5);
        EXPECT_EQ(PixelValue(image, 0, 0), c.markX >= 0 ? 0x22123456u : 0x1100FF00u);
        // One pixel of four bytes plus the four spare bytes.
        EXPECT_EQ(image.GetHeader()->size, 8u);
    }
}

TEST(PLImageDraw, ShrinkWithoutBorderKeepsTheBuffer)
{
    PLImage image;
    image.Create(1, 3, 2, 24, -1, nullptr);
    FillWith(image, 0x00FF00);
    // Marks in two opposite corners make the bounds equal to the whole image, so there is nothing
    // to trim.
    SetPixelValue(image, 0, 0, 1);
    SetPixelValue(image, 2, 1, 1);
    image.GetHeader()->xOffset = 7;
    const unsigned char* before = image.GetPixelBuffer();
    EXPECT_EQ(image.Shrink(), 0);
    EXPECT_EQ(image.GetPixelBuffer(), before);
    // The old offset 7 is cleared even though the buffer stays, so the offsets describe this call
    // and not an earlier one.
    EXPECT_EQ(image.GetHeader()->xOffset, 0);
    EXPECT_EQ(image.GetOrigWidth(), 3);
    EXPECT_EQ(image.GetOrigHeight(), 2);
}

TEST(PLImageDraw, ShrinkKeepsImagesWithoutPixels)
{
    // A 0-high image has no row 0 to copy from, however wide it is, and at
    // depths that no pixel operation knows even "pixel (0, 0)" of a 0-wide
    // image would reach past the 4 spare bytes.
    for (const auto& size : {std::pair<int, int>{4095, 0}, {0, 7}})
    for (int depth : {32, 10, 200}) {
        PLImage image;
        image.Create(1, size.first, size.second, depth, -1, nullptr);
        image.GetHeader()->xOffset = 3;
        const unsigned char* before = image.GetPixelBuffer();
        EXPECT_EQ(image.Shrink(), 0);
        EXPECT_EQ(image.GetPixelBuffer(), before);
        EXPECT_EQ(image.GetWidth(), size.first);
        EXPECT_EQ(image.GetHeight(), size.second);
        EXPECT_EQ(image.GetHeader()->xOffset, 0);
    }
}

TEST(PLImageDraw, ShrinkRefusesImagesWithoutRows)
{
    PLImage stream;
    stream.Create(2, 4, 4, 16, -1, nullptr);
    EXPECT_EQ(stream.Shrink(), -1);

    PLImage emptied;
    emptied.Create(1, 4, 4, 24, -1, nullptr);
    // Attach hands the old buffer to the caller, who must free it. The header still describes a 4
    // x 4 image, so Shrink has to notice the null buffer itself.
    std::free(emptied.Attach(nullptr));
    EXPECT_EQ(emptied.Shrink(), -1);
    EXPECT_EQ(emptied.GetOrigWidth(), 4);
}

// At depths 8, 15 and 16 whole pixels are compared with the key in the
// image's own form, never three bytes that reach into the next pixel.
TEST(PLImageDraw, ShrinkComparesWholePixelsAtSmallDepths)
{
    struct Case {
        int depth;
        unsigned long key;
        uint32_t keyPixel;
        uint32_t mark;
    } cases[] = {
        {16, 0x00FF00, 0x07E0, 0x07E1},
        {16, 0xFF0000, 0xF800, 0x001F},  // channel 2 at the top, as SetTransparentColor
        {15, 0x00FF00, 0x03E0, 0x03E1},
        {8, 0x05, 0x05, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        PLImage image;
        image.Create(1, 7, 5, c.depth, -1, nullptr);
        // Only the header field is set, not the packed key, so Shrink has to work out the pixel
        // form from the header at the image's depth.
        image.GetHeader()->colorKey = static_cast<uint32_t>(c.key);
        FillWith(image, c.keyPixel);
        // Marks at (2, 1) and (3, 3) leave two columns and three rows. In the 0xFF0000 case the
        // mark 0x001F is what SetColor would make of the key, so packing it in that order would
        // take the marks for border.
        SetPixelValue(image, 2, 1, c.mark);
        SetPixelValue(image, 3, 3, c.mark);
        EXPECT_EQ(image.Shrink(), 0);
        EXPECT_EQ(image.GetWidth(), 2);
        EXPECT_EQ(image.GetHeight(), 3);
        EXPECT_EQ(image.GetHeader()->xOffset, 2);
        EXPECT_EQ(image.GetHeader()->yOffset, 1);
        EXPECT_EQ(PixelValue(image, 0, 0), c.mark);
        EXPECT_EQ(PixelValue(image, 1, 2), c.mark);
    }

    PLImage indexed;
    indexed.Create(1, 4, 4, 8, -1, nullptr);
    // Index 0 equals the low byte of the default key. The image would be trimmed if the key were
    // cut down to eight bits before the comparison.
    FillWith(indexed, 0x00);
    SetPixelValue(indexed, 1, 1, 0x09);
    EXPECT_EQ(indexed.Shrink(), 0);
    EXPECT_EQ(indexed.GetWidth(), 4) << "the default key 0x00FF00 matches no index";
}
