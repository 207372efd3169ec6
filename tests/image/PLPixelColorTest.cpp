// 15- and 16-bit pixels widened to 8-bit red, green and blue.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "ImageTestSupport.h"
#include "image/PLPixelColor.h"

namespace {

std::array<int, 3> Rgb(uint32_t pixel, int depth)
{
    uint8_t rgb[3] = {1, 2, 3};
    PLPixel16ToRgb(pixel, depth, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace

TEST(PLPixelColor, EachFieldLandsInItsChannelWidenedByItsTopBits)
{
    const struct {
        uint32_t pixel;
        int depth;
        std::array<int, 3> rgb;
    } cases[] = {
        {0x0000, 16, {0, 0, 0}},
        {0xFFFF, 16, {255, 255, 255}},
        {0xF800, 16, {255, 0, 0}},
        {0x07E0, 16, {0, 255, 0}},
        {0x001F, 16, {0, 0, 255}},
        {0x0821, 16, {8, 4, 8}},           // the lowest step of each field
        {0x8410, 16, {132, 130, 132}},     // the top bit of each field
        {0x1001F, 16, {0, 0, 255}},        // bits above 15 are no part of the pixel
        {0x7C00, 15, {255, 0, 0}},
        {0x03E0, 15, {0, 255, 0}},
        {0x001F, 15, {0, 0, 255}},
        {0x8000, 15, {0, 0, 0}},           // bit 15 is unused at 15 bits
        {0x0421, 15, {8, 8, 8}},
        {0x7FFF, 15, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel << " at " << std::dec << c.depth);
        EXPECT_EQ(Rgb(c.pixel, c.depth), c.rgb);
    }
}

// Every pixel widened to 24 bits comes back unchanged through the library's
// own narrowing (24 to 16 bits, then 16 to 15): nothing is lost or moved to
// another field.
TEST(PLPixelColor, TheLibrarysConversionNarrowsEveryWidenedPixelBack)
{
    ProbeImage wide;
    ASSERT_EQ(wide.Create(1, 256, 256, 24, 0, nullptr), 1);
    for (uint32_t pixel = 0; pixel < 0x10000; ++pixel) {
        uint8_t rgb[3];
        PLPixel16ToRgb(pixel, 16, rgb);
        unsigned char* p = wide.GetPixelAddress(static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 8));
        p[0] = rgb[2];  // blue first, as 24-bit pixels are stored
        p[1] = rgb[1];
        p[2] = rgb[0];
    }
    std::unique_ptr<PLImage> narrow(wide.Convert(1, 16, 0));
    ASSERT_NE(narrow, nullptr);
    for (uint32_t pixel = 0; pixel < 0x10000; ++pixel)
        ASSERT_EQ(PixelValue(*narrow, static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 8)), pixel);

    for (uint32_t pixel = 0; pixel < 0x8000; ++pixel) {
        uint8_t rgb[3];
        PLPixel16ToRgb(pixel, 15, rgb);
        unsigned char* p = wide.GetPixelAddress(static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 8));
        p[0] = rgb[2];
        p[1] = rgb[1];
        p[2] = rgb[0];
    }
    std::unique_ptr<PLImage> sixteen(wide.Convert(1, 16, 0));
    ASSERT_NE(sixteen, nullptr);
    ASSERT_EQ(sixteen->Convert(1, 15, 1), sixteen.get());
    for (uint32_t pixel = 0; pixel < 0x8000; ++pixel)
        ASSERT_EQ(PixelValue(*sixteen, static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 8)), pixel);
}
