// The image object: header, pitch and size rules, formats, ownership.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/PLImage.h"

namespace {

// Exposes the protected members the tests check.
class InspectImage : public PLImage {
public:
    const PLPixelFormat* Format() const { return format; }
    int FormatIndex() const { return formatIndex; }
    uint32_t RasterOp() const { return rasterOp; }
    void Recompute() { UpdatePointers(); }
};

}  // namespace

TEST(PLImage, ConstructedImageIsEmpty)
{
    InspectImage image;
    EXPECT_EQ(image.GetPixelBuffer(), nullptr);
    EXPECT_TRUE(image.OwnsPixels());
    EXPECT_EQ(image.RasterOp(), 0u);
    EXPECT_EQ(image.GetBytesPerPixel(), -1);
    EXPECT_EQ(static_cast<long>(image.GetPitch()), -1L);
}

TEST(PLImage, CreateComputesPitchSizeAndFormatForEveryDepth)
{
    struct Case {
        int width, height, depth;
        int bytesPerPixel, pitch, formatIndex, reportedDepth;
        uint32_t size;
    } cases[] = {
        {1, 1, 24, 3, 4, 3, 24, 8},
        {10, 5, 16, 2, 20, 1, 16, 104},
        {10, 5, 15, 2, 20, 0, 16, 104},
        {3, 2, 8, 1, 4, -1, 8, 12},
        {5, 3, 32, 4, 20, 5, 32, 64},
        {7, 1, 24, 3, 24, 3, 24, 28},
        {0, 9, 24, 3, 0, 3, 24, 4},
    };
    for (const Case& c : cases) {
        for (int pitchArgument : {-1, 0, 999}) {
            InspectImage image;
            ASSERT_EQ(image.Create(1, c.width, c.height, c.depth, pitchArgument, nullptr), 1);
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
            EXPECT_EQ(image.GetBytesPerPixel(), c.bytesPerPixel);
            EXPECT_EQ(image.GetPitch(), static_cast<unsigned long>(c.pitch));
            EXPECT_EQ(image.GetHeader()->size, c.size);
            EXPECT_EQ(image.GetHeader()->depth, c.depth);
            EXPECT_EQ(image.GetDepth(), c.reportedDepth);
            EXPECT_EQ(image.FormatIndex(), c.formatIndex);
            if (c.formatIndex >= 0) {
                EXPECT_EQ(image.Format(), &pixelFormats[c.formatIndex]);
            }
            EXPECT_NE(image.GetPixelBuffer(), nullptr);
            // The last four bytes are inside the buffer (ASan checks the write).
            std::memset(image.GetPixelBuffer(), 0, image.GetHeader()->size);
        }
    }
}

TEST(PLImage, CreateResetsTheHeader)
{
    PLImage image;
    image.Create(1, 4, 4, 16, -1, nullptr);
    PLImageHeader* h = image.GetHeader();
    h->type = 7;
    h->redMask = 0xF800;
    h->xOffset = 3;
    h->reserved[0] = 9;
    image.Create(1 | 0x100, 300, 2, 32, -1, nullptr);
    EXPECT_EQ(h->type, 0);
    EXPECT_EQ(h->redMask, 0u);
    EXPECT_EQ(h->reserved[0], 0);
    EXPECT_EQ(h->flags, 0x101u);  // other bits pass through
    EXPECT_EQ(h->xOffset, 0);
    EXPECT_EQ(h->yOffset, 0);
    EXPECT_EQ(h->origWidth, 300);
    EXPECT_EQ(h->origHeight, 2);
    EXPECT_EQ(h->colorKey, 0x00FF00u);
    EXPECT_EQ(image.GetOrigWidth(), 300);
}

TEST(PLImage, BuffersAreOwnedOnlyWhenAllocatedByTheImage)
{
    {
        PLImage image;
        image.Create(0, 8, 8, 16, -1, nullptr);
        EXPECT_EQ(image.GetPixelBuffer(), nullptr);
        EXPECT_EQ(image.GetHeader()->size, 0u);
    }
    void* mine = std::malloc(64);
    {
        PLImage image;
        image.Create(0, 8, 8, 16, -1, mine);
        EXPECT_EQ(image.GetPixelBuffer(), mine);
        EXPECT_EQ(image.GetHeader()->size, 0u);
        EXPECT_FALSE(image.OwnsPixels());
    }
    {
        PLImage image;
        image.Create(1, 2, 2, 32, -1, mine);
        EXPECT_EQ(image.GetHeader()->size, 20u);
        // Re-creating on the very buffer passed in must not free it.
        image.Create(1, 2, 2, 32, -1, mine);
        EXPECT_EQ(image.GetPixelBuffer(), mine);
    }
    std::memset(mine, 1, 64);  // still ours: ASan reports a use after free otherwise
    std::free(mine);

    PLImage image;
    image.Create(1, 4, 4, 24, -1, nullptr);
    unsigned char* own = image.GetPixelBuffer();
    EXPECT_EQ(image.Attach(nullptr), own);  // handed out: the image no longer frees it
    EXPECT_EQ(image.GetPixelBuffer(), nullptr);
    EXPECT_TRUE(image.OwnsPixels());
    std::free(own);
}

TEST(PLImage, PixelAddressesFollowPitchAndBytesPerPixel)
{
    InspectImage image;
    image.Create(1, 5, 4, 24, -1, nullptr);
    EXPECT_EQ(image.GetPixelAddress(2, 3), image.GetPixelBuffer() + 3 * 16 + 2 * 3);
    image.SetPitch(100);
    EXPECT_EQ(image.GetPixelAddress(0, 1), image.GetPixelBuffer() + 100);
    image.Recompute();
    EXPECT_EQ(image.GetPitch(), 16u);
}

TEST(PLImage, PixelFormatTableMatchesTheChannelLayout)
{
    // 16-bit: channel 0 in the top five bits, channel 1 in six, channel 2 at the bottom.
    const PLPixelFormat& f16 = pixelFormats[1];
    EXPECT_EQ((0x1Fu << f16.shift0) | (0x3Fu << f16.shift1) | (0x1Fu << f16.shift2), 0xFFFFu);
    EXPECT_EQ(f16.shift0, 11u);
    const PLPixelFormat& f15 = pixelFormats[0];
    EXPECT_EQ(f15.shift3, 15u);
    EXPECT_EQ(f15.loss3, 7u);
    EXPECT_EQ(pixelFormats[3].shift2, 16u);
    EXPECT_EQ(pixelFormats[6].shift0, 24u);
}

TEST(PLImage, HugeDimensionsDoNotOverflowTheSizeField)
{
    PLImage image;
    EXPECT_EQ(image.Create(1, 65535, 65535, 32, -1, nullptr), 0);
    EXPECT_EQ(image.GetPixelBuffer(), nullptr);
    EXPECT_EQ(image.GetHeader()->size, 0u);
}

// Pixel addresses are the caller's to keep inside the image: Debug builds
// stop at one outside.
TEST(PLImageDeathTest, DebugBuildsStopAtAPixelAddressOutside)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in Debug builds";
#endif
    PLImage image;
    image.Create(1, 4, 3, 16, -1, nullptr);
    EXPECT_EQ(image.GetPixelAddress(3, 2), image.GetPixelBuffer() + 2 * image.GetPitch() + 6);
    const struct {
        int x, y;
    } outside[] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (const auto& p : outside)
        EXPECT_DEATH_IF_SUPPORTED(image.GetPixelAddress(p.x, p.y), "") << p.x << "," << p.y;
    // A row's start is addressable in an image 0 pixels wide too: the row
    // loops of conversion and trimming take it.
    PLImage empty;
    empty.Create(1, 0, 2, 16, -1, nullptr);
    EXPECT_EQ(empty.GetPixelAddress(0, 1), empty.GetPixelBuffer());
    EXPECT_DEATH_IF_SUPPORTED(empty.GetPixelAddress(1, 1), "");
}

// A saved image holds its whole buffer: the padding after each row and the
// spare bytes after the last are cleared by Create, so a file never carries
// what the heap held before (the sanitizer build fills new memory with 0xBE).
TEST(PLImage, CreateClearsRowPaddingAndSpareBytes)
{
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        PLImage image;
        ASSERT_EQ(image.Create(PL_IMAGE_UNCOMPRESSED, 3, 5, depth, -1, nullptr), 1);
        const PLImageHeader& h = *image.GetHeader();
        const unsigned char* bytes = image.GetPixelBuffer();
        const unsigned long rowBytes = 3 * static_cast<unsigned long>(image.GetBytesPerPixel());
        for (unsigned long y = 0; y < 5; ++y)
            for (unsigned long x = rowBytes; x < image.GetPitch(); ++x)
                EXPECT_EQ(bytes[y * image.GetPitch() + x], 0) << "row " << y << " byte " << x;
        for (uint32_t i = h.size - 4; i < h.size; ++i)
            EXPECT_EQ(bytes[i], 0) << "spare byte " << i;
    }
}
