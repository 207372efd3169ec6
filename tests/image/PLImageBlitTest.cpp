// Clipping, blits with every raster operation, and scaled blits.
#include <gtest/gtest.h>

#include "image/PLImage.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// An image whose every pixel holds a value made from its position.
void Number(PLImage& image, uint32_t base)
{
    // The row step of 16 keeps values apart only while the image is at most 16 pixels wide: pixel
    // (17, 0) would get the same value as (1, 1). Tests that work out their expected values from
    // this formula use narrower images.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            SetPixelValue(image, x, y, base + static_cast<uint32_t>(y * 16 + x));
}

// The bits a stored pixel can hold, used to cut a 32-bit test value down before it is compared.
// Depth 15 shares 0xFFFF with 16 because both take two bytes, so the unused top bit is compared as
// well.
uint32_t Mask(int depth)
{
    return depth == 8 ? 0xFF : depth <= 16 ? 0xFFFF : depth == 24 ? 0xFFFFFF : 0xFFFFFFFF;
}

}  // namespace

// Clip rewrites position, size and source corner through its arguments and returns 0 when
// something is left to draw, 1 when nothing is. The position it hands back is in destination
// coordinates, x - clip.left + originX, so the second case gives 110 - 100 + 5 = 15 and 130 - 100
// + 7 = 37.
TEST(PLImageBlit, ClipResults)
{
    struct Case {
        int srcW, srcH, xOff, yOff;
        // A width or height of -1 stands for the whole source. In the first case 50 columns drawn
        // at 90 cover 90 to 139; the 10 left of the clip edge at 100 go, which leaves outW 40 and
        // outSrcX 10.
        int x, y, width, height, srcX, srcY;
        CRect clip;
        int originX, originY;
        int result;
        // What is cut from the left or top must also move the source corner, or the picture would
        // shift instead of being cut. With y = -3 and a clip top of 0, outSrcY becomes 3, and the
        // 7 rows still left are then cut to the 5 that the clip rectangle has room for.
        int outX, outY, outW, outH, outSrcX, outSrcY, clipped;
    } cases[] = {
        // Cut at the left edge of the clip rectangle.
        {50, 50, 0, 0, 90, 120, -1, -1, 0, 0, CRect(100, 100, 200, 200), 0, 0, 0, 0, 20, 40, 50, 10, 0, 1},
        // Inside: nothing cut; the origin moves it in the destination.
        {8, 6, 0, 0, 110, 130, -1, -1, 0, 0, CRect(100, 100, 200, 200), 5, 7, 0, 15, 37, 8, 6, 0, 0, 0},
        // Trim offsets move the position first.
        {4, 4, 3, 2, 10, 10, -1, -1, 0, 0, CRect(0, 0, 64, 64), 0, 0, 0, 13, 12, 4, 4, 0, 0, 0},
        // Top and bottom cut.
        {10, 10, 0, 0, 0, -3, -1, -1, 0, 0, CRect(0, 0, 20, 5), 0, 0, 0, 0, 0, 10, 5, 0, 3, 1},
        // Right cut.
        {10, 10, 0, 0, 15, 0, -1, -1, 0, 0, CRect(0, 0, 20, 20), 0, 0, 0, 15, 0, 5, 10, 0, 0, 1},
        // A sub-rectangle of the source counts as clipped.
        {10, 10, 0, 0, 0, 0, 4, 10, 2, 0, CRect(0, 0, 20, 20), 0, 0, 0, 0, 0, 4, 10, 2, 0, 1},
        // Wholly above, below, left and right of the clip rectangle.
        {10, 10, 0, 0, 0, -10, -1, -1, 0, 0, CRect(0, 0, 20, 20), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {10, 10, 0, 0, 0, 20, -1, -1, 0, 0, CRect(0, 0, 20, 20), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {10, 10, 0, 0, -10, 0, -1, -1, 0, 0, CRect(0, 0, 20, 20), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {10, 10, 0, 0, 20, 0, -1, -1, 0, 0, CRect(0, 0, 20, 20), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        PLImage source;
        source.Create(1, c.srcW, c.srcH, 16, -1, nullptr);
        source.GetHeader()->xOffset = static_cast<uint16_t>(c.xOff);
        source.GetHeader()->yOffset = static_cast<uint16_t>(c.yOff);
        // Clip writes into these, so each case works on its own copies. The start value -1 for
        // clipped is neither of the two expected results, so a call that never set it would fail
        // the comparison below.
        int clipped = -1, x = c.x, y = c.y, w = c.width, h = c.height, sx = c.srcX, sy = c.srcY;
        CRect clip = c.clip;
        ASSERT_EQ(source.Clip(clipped, x, y, w, h, sx, sy, clip, c.originX, c.originY), c.result);
        // With nothing left to draw the outputs are not checked; the zeros in those table rows are
        // only fillers.
        if (c.result != 0)
            continue;
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(y, c.outY);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        EXPECT_EQ(sx, c.outSrcX);
        EXPECT_EQ(sy, c.outSrcY);
        EXPECT_EQ(clipped, c.clipped);
    }
}

TEST(PLImageBlit, ClipSurvivesExtremePositions)
{
    PLImage source;
    source.Create(1, 10, 10, 16, -1, nullptr);
    // Both positions sit at the ends of the int range: x + 10 would pass INT32_MAX by 8, and y -
    // clip.top has no room for a clip top of 2 or more. The edges must be compared without
    // wrapping, or a rectangle far outside could seem to lie inside.
    int clipped, x = INT32_MAX - 2, y = INT32_MIN + 1, w = -1, h = -1, sx = 0, sy = 0;
    CRect clip(0, 0, 20, 20);
    EXPECT_EQ(source.Clip(clipped, x, y, w, h, sx, sy, clip, 0, 0), 1);
}

TEST(PLImageBlit, CopiesTheClippedRectangleAtEveryDepth)
{
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        PLImage source, destination;
        source.Create(1, 6, 5, depth, -1, nullptr);
        destination.Create(1, 9, 7, depth, -1, nullptr);
        // The base sets a bit above the low 16, so at 24 and 32 bits a copy that moved only two
        // bytes of each pixel would show. At smaller depths Mask removes that bit from the
        // expected value.
        Number(source, 0x10000);
        // No value that Number gives this source ends in the byte 0xEE, so an untouched pixel
        // cannot be mistaken for a drawn one at any depth.
        FillWith(destination, 0xEEEEEEEE);
        source.GetHeader()->xOffset = 1;
        // The clip rectangle (10, 10)-(17, 15) lies at (2, 1) of the destination;
        // drawing at (12, 8) with offset 1 starts at column 13, two rows above it.
        CRect clip(10, 10, 17, 15);
        int x = 12, y = 8;
        source.Blit(&destination, x, y, -1, -1, 0, 0, clip, 2, 1, 7, 9);
        // Clip changes its arguments through references; if that reached the caller, x would come
        // back as the destination column 5, and a second draw with the same variable would land
        // elsewhere.
        EXPECT_EQ(x, 12) << "the caller's variables do not change";
        for (int dy = 0; dy < 7; ++dy)
            for (int dx = 0; dx < 9; ++dx) {
                // Destination (dx, dy) is clip space (dx + 8, dy + 9); source column
                // = clip x - 13, row = clip y - 8.
                const int cx = dx + 8, cy = dy + 9;
                // Of the 6 by 5 source, columns 0 to 3 and rows 2 to 4 survive and land on
                // destination columns 5 to 8 and rows 1 to 3. Destination (5, 1), for example, is
                // clip space (13, 10) and shows source (0, 2), value 0x10020.
                const bool inside = cx >= 13 && cx < 17 && cy >= 10 && cy < 13 && dx < 9;
                const uint32_t expected =
                    inside ? (0x10000 + static_cast<uint32_t>((cy - 8) * 16 + (cx - 13))) & Mask(depth)
                           : 0xEEEEEEEE & Mask(depth);
                ASSERT_EQ(PixelValue(destination, dx, dy), expected) << dx << "," << dy;
            }
    }
}

// A clip rectangle larger than the destination, or a source rectangle past
// the source's edge, draws only what lies inside both images: every byte of
// the destination's buffer outside the drawn pixels (row padding, the spare
// bytes at the end, the rows' wrap-around) keeps its value.
TEST(PLImageBlit, StaysInsideBothImagesWhateverTheClip)
{
    struct Case {
        const char* what;
        int x, y, width, height, srcX, srcY;
    } cases[] = {
        {"inside", 1, 1, -1, -1, 0, 0},
        {"past the left and top", -2, -1, -1, -1, 0, 0},
        {"past the right and bottom", 3, 2, -1, -1, 0, 0},
        {"larger than the destination", -1, -1, 9, 9, 0, 0},
        {"source rectangle past the source's right", 0, 0, -1, 2, 2, 0},
        {"source rectangle before the source", 2, 2, 3, 3, -1, -2},
        {"wholly right of the destination", 5, 0, -1, -1, 0, 0},
    };
    const CRect clip(-10, -10, 20, 20);  // origin (0, 0): (0, 0) of the destination is clip (10, 10)
    for (int depth : {8, 16, 24, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", " << c.what);
            PLImage source, destination;
            source.Create(1, 3, 3, depth, -1, nullptr);
            destination.Create(1, 5, 4, depth, -1, nullptr);
            Number(source, 0x10000);
            // The fill covers the whole buffer by its size in the header, padding and spare bytes
            // included. 0xAA is not a byte of any source pixel here, so a stray write anywhere is
            // visible.
            std::memset(destination.GetPixelBuffer(), 0xAA, destination.GetHeader()->size);
            CRect clipArg = clip;
            // The clip rectangle starts at (-10, -10) and the origin is (0, 0), so taking 10 off
            // makes c.x and c.y plain destination coordinates. At 30 by 30 the clip is far larger
            // than the 5 by 4 destination and cannot keep the blit inside by itself.
            source.Blit(&destination, c.x - 10, c.y - 10, c.width, c.height, c.srcX, c.srcY, clipArg,
                        0, 0, 0, 0);

            const int width = c.width == -1 ? 3 : c.width;
            const int height = c.height == -1 ? 3 : c.height;
            const int bpp = destination.GetBytesPerPixel();
            const unsigned char* buffer = destination.GetPixelBuffer();
            // The loop goes over bytes, not pixels, to reach memory that no pixel covers. A row
            // number of 4 or more means the spare bytes at the end, and a dx of 5 or more means
            // row padding: at 24 bits with a pitch of 16, byte 15 gives dx = 5.
            for (uint32_t at = 0; at < destination.GetHeader()->size; ++at) {
                const int dy = static_cast<int>(at / destination.GetPitch());
                const int column = static_cast<int>(at % destination.GetPitch());
                const int dx = column / bpp;
                // The source pixel that would land on this spot if nothing were cut. For the
                // rectangle starting at source column 2, dx = 0 gives sx = 2 and is drawn, while
                // dx = 1 gives sx = 3, past the 3-pixel source, and must keep its fill.
                const int sx = c.srcX + dx - c.x, sy = c.srcY + dy - c.y;
                const bool drawn = dy < 4 && dx < 5 && dx >= c.x && dx < c.x + width && dy >= c.y &&
                                   dy < c.y + height && sx >= 0 && sx < 3 && sy >= 0 && sy < 3;
                // Pixels are stored low byte first, so the byte's place within the pixel picks the
                // shift. Source (1, 2) holds 0x10021, which at 24 bits lies in memory as 0x21,
                // 0x00, 0x01.
                const unsigned char expected =
                    drawn ? static_cast<unsigned char>((0x10000u + static_cast<uint32_t>(sy * 16 + sx)) >>
                                                       (8 * (column % bpp)))
                          : 0xAA;
                ASSERT_EQ(buffer[at], expected) << "byte " << at << " (" << dx << "," << dy << ")";
            }
        }
    }
}

TEST(PLImageBlit, WholeBlockCopyWhenRowsAreContiguous)
{
    // 16-bit rows of 2 pixels are exactly 4 bytes: pitch equals the row length.
    PLImage source, destination;
    source.Create(1, 2, 3, 16, -1, nullptr);
    destination.Create(1, 2, 3, 16, -1, nullptr);
    Number(source, 0x100);
    FillWith(destination, 0);
    CRect clip(0, 0, 2, 3);
    source.Blit(&destination, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    // Twelve bytes are 3 rows of 2 pixels at 2 bytes each. The comparison stops there because
    // bytes after the last row are not part of the picture.
    EXPECT_EQ(0, std::memcmp(source.GetPixelBuffer(), destination.GetPixelBuffer(), 12));
}

// Operation 1 is AND, 2 is OR, 3 is XOR, and 7 leaves the destination alone. The two patterns give
// a different byte for each: 0xC3 with 0x5A makes 0x42, 0xDB, 0x99 and 0xC3, and a plain copy
// would give 0x5A, so no operation can pass for another.
TEST(PLImageBlit, RasterOperationsCombineBitwise)
{
    struct Case {
        uint32_t op;
        uint32_t (*combine)(uint32_t, uint32_t);
    } cases[] = {
        {1, [](uint32_t d, uint32_t s) { return d & s; }},
        {2, [](uint32_t d, uint32_t s) { return d | s; }},
        {3, [](uint32_t d, uint32_t s) { return d ^ s; }},
        {7, [](uint32_t d, uint32_t) { return d; }},
    };
    for (int depth : {8, 16, 24, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " op " << c.op);
            ProbeImage source;
            PLImage destination;
            // Seven pixels take 7, 14 or 21 bytes at 8, 16 and 24 bits, none a multiple of 4. A
            // blit that combines several bytes at a time therefore has to finish each row with a
            // shorter piece.
            source.Create(1, 7, 3, depth, -1, nullptr);
            destination.Create(1, 7, 3, depth, -1, nullptr);
            Number(source, 0x5A5A5A5A);
            FillWith(destination, 0xC3C3C3C3);
            source.SetRasterOp(c.op);
            CRect clip(0, 0, 7, 3);
            source.Blit(&destination, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
            // The combination is worked out on 32 bits and then masked, since the destination
            // pattern is wider than the pixels and OR or XOR would leave its upper bits in the
            // result.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(PixelValue(destination, x, y),
                              c.combine(0xC3C3C3C3, PixelValue(source, x, y)) & Mask(depth));
        }
    }
}

TEST(PLImageBlit, XorTwiceRestoresTheDestination)
{
    ProbeImage source;
    PLImage destination;
    source.Create(1, 5, 4, 24, -1, nullptr);
    destination.Create(1, 8, 8, 24, -1, nullptr);
    Number(source, 0x123456);
    Number(destination, 0xABCDEF);
    // The snapshot holds the complete buffer, so the final comparison also covers padding and the
    // pixels around the drawn area.
    const Bytes before(destination.GetPixelBuffer(),
                       destination.GetPixelBuffer() + destination.GetHeader()->size);
    source.SetRasterOp(3);
    CRect clip(0, 0, 8, 8);
    // Drawn at column 5 of 8, only 3 of the 5 source columns fit. Both calls have to cut the same
    // way, because a pixel combined just once would stay changed.
    source.Blit(&destination, 5, 2, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    source.Blit(&destination, 5, 2, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    EXPECT_EQ(Bytes(destination.GetPixelBuffer(),
                    destination.GetPixelBuffer() + destination.GetHeader()->size),
              before);
}

TEST(PLImageBlit, DrawsNothingWhenImagesDoNotFit)
{
    PLImage source, wrongDepth, stream, destination;
    source.Create(1, 4, 4, 16, -1, nullptr);
    // The source is non-zero and the destinations are zero, so any pixel drawn by one of the calls
    // below would show.
    FillWith(source, 0x1234);
    wrongDepth.Create(1, 4, 4, 24, -1, nullptr);
    FillWith(wrongDepth, 0);
    destination.Create(1, 4, 4, 16, -1, nullptr);
    FillWith(destination, 0);
    // The first argument of Create is the flags word; 2 marks a run-length stream instead of plain
    // rows. Such an image must be refused both as source and as destination, as its buffer cannot
    // be addressed by row and column.
    stream.Create(2, 4, 4, 16, -1, nullptr);
    CRect clip(0, 0, 4, 4);

    source.Blit(&wrongDepth, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    EXPECT_EQ(PixelValue(wrongDepth, 0, 0), 0u);
    // Wholly above or beside the clip rectangle: Clip leaves nothing to draw.
    source.Blit(&destination, 0, -6, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    source.Blit(&destination, 6, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    stream.Blit(&destination, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    source.Blit(&stream, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
    // BlitScaled returns 1 here although the depths differ, so the return value does not tell
    // whether anything was drawn; the pixel check does.
    EXPECT_EQ(source.BlitScaled(&wrongDepth, 0, 0, -1, -1, 0, 0, 4, 4), 1);
    EXPECT_EQ(PixelValue(wrongDepth, 0, 0), 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(PixelValue(destination, x, y), 0u) << x << "," << y;
}

TEST(PLImageBlit, OverlappingBlitWithinOneImage)
{
    PLImage image;
    image.Create(1, 8, 2, 32, -1, nullptr);
    Number(image, 0);
    CRect clip(0, 0, 8, 2);
    // Columns 0 to 5 move two to the right within the same row. A plain copy from left to right
    // would overwrite columns 2 and 3 before reading them and give 0, 1, 0, 1, 0, 1; the result
    // must be as if the source had been read first.
    image.Blit(&image, 2, 0, 6, 1, 0, 0, clip, 0, 0, 0, 0);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(PixelValue(image, x + 2, 0), static_cast<uint32_t>(x));
}

// Each destination column k shows source column (k * step) >> 16 with step = srcW * 65535 / dstW,
// rounded down. From 8 to 4 the step is 131070, so k = 1, 2, 3 give 1, 3 and 5. Rows follow the
// same rule with the heights.
TEST(PLImageBlit, ScaledColumnsAndRowsFollowThe65535Numerator)
{
    struct Case {
        int srcW, srcH;
        unsigned long dstW, dstH;
        std::vector<int> columns, rows;
    } cases[] = {
        // Equal sizes: column k shows k - 1 after the first, the last never shows.
        {4, 3, 4, 3, {0, 0, 1, 2}, {0, 0, 1}},
        {4, 2, 8, 4, {0, 0, 0, 1, 1, 2, 2, 3}, {0, 0, 0, 1}},
        {8, 8, 4, 2, {0, 1, 3, 5}, {0, 3}},
        {3, 1, 2, 1, {0, 1}, {0}},
    };
    for (int depth : {16, 15, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " " << c.srcW << "->" << c.dstW);
            PLImage source, destination;
            // The source is one pixel larger on every side than the rectangle that is drawn, so a
            // sample taken outside it gives a wrong value rather than a read outside the image.
            source.Create(1, c.srcW + 2, c.srcH + 2, depth, -1, nullptr);
            destination.Create(1, 10, 10, depth, -1, nullptr);
            Number(source, 0x100);
            FillWith(destination, 0);
            // The source rectangle starts at (1, 1); the target at (2, 3).
            EXPECT_EQ(source.BlitScaled(&destination, 2, 3, c.srcW, c.srcH, 1, 1, c.dstW, c.dstH), 1);
            for (int r = 0; r < 10; ++r)
                for (int k = 0; k < 10; ++k) {
                    const int col = k - 2, row = r - 3;
                    const bool inside = col >= 0 && row >= 0 && col < static_cast<int>(c.dstW) &&
                                        row < static_cast<int>(c.dstH);
                    // The + 1 on row and column accounts for the rectangle's start at (1, 1). In
                    // the first case destination (4, 5) is col 2, row 2, which shows rectangle
                    // pixel (1, 1), that is source (2, 2), value 0x122.
                    const uint32_t expected =
                        inside ? 0x100 + static_cast<uint32_t>((c.rows[row] + 1) * 16 + c.columns[col] + 1)
                               : 0;
                    ASSERT_EQ(PixelValue(destination, k, r), expected) << k << "," << r;
                }
        }
    }
}

TEST(PLImageBlit, ScaledBlitDrawsNothingAtOtherPixelSizesOrZeroExtent)
{
    // Depths 8 and 32 are not drawn at all. Depth 16 is, and is in the list for the zero extents:
    // there the destination is filled again first, so that pixels of the normal blit do not hide
    // the result.
    for (int depth : {8, 32, 16}) {
        PLImage source, destination;
        source.Create(1, 4, 4, depth, -1, nullptr);
        destination.Create(1, 4, 4, depth, -1, nullptr);
        FillWith(source, 0x77777777);
        FillWith(destination, 0);
        EXPECT_EQ(source.BlitScaled(&destination, 0, 0, -1, -1, 0, 0, 4, 4), 1);
        if (depth != 16) {
            EXPECT_EQ(PixelValue(destination, 0, 0), 0u) << depth;
        }
        FillWith(destination, 0);
        // A target width or height of zero would be the divisor of the step, so it has to be
        // caught before the step is computed.
        EXPECT_EQ(source.BlitScaled(&destination, 0, 0, -1, -1, 0, 0, 0, 4), 1);
        EXPECT_EQ(source.BlitScaled(&destination, 0, 0, -1, -1, 0, 0, 4, 0), 1);
        EXPECT_EQ(PixelValue(destination, 0, 0), 0u);
    }
}

namespace {

// The scaled blit as sums of steps, pixel by pixel: what every faster form
// must reproduce exactly.
void ReferenceScaled(const PLImage& source, PLImage& destination, int x, int y, int srcW, int srcH, int srcX,
                     int srcY, unsigned long dstW, unsigned long dstH)
{
    // Rounding the step down keeps every sample inside the rectangle: the last sum stays below
    // srcW * 65535, so its upper part is at most srcW - 1. dstW and dstH must not be zero, and
    // nothing is clipped here, so callers pass targets that fit.
    const uint64_t stepX = static_cast<uint64_t>(srcW) * 65535 / dstW;
    const uint64_t stepY = static_cast<uint64_t>(srcH) * 65535 / dstH;
    uint64_t sumY = 0;
    for (unsigned long r = 0; r < dstH; ++r, sumY += stepY) {
        uint64_t sumX = 0;
        // From 5 to 13 columns the step is 25205: the sums 0, 25205 and 50410 all give column 0,
        // and 75615 is the first to give column 1.
        for (unsigned long k = 0; k < dstW; ++k, sumX += stepX)
            SetPixelValue(destination, x + static_cast<int>(k), y + static_cast<int>(r),
                          PixelValue(source, srcX + static_cast<int>(sumX >> 16), srcY + static_cast<int>(sumY >> 16)));
    }
}

}  // namespace

TEST(PLImageBlit, ScaledBlitMatchesSamplingPixelByPixel)
{
    struct Case {
        int srcW, srcH;
        unsigned long dstW, dstH;
    } cases[] = {
        {5, 7, 13, 29}, {13, 29, 5, 7}, {1, 1, 9, 3}, {9, 3, 1, 1}, {640, 3, 1500, 5}, {1500, 5, 640, 3},
        {3, 40, 3, 40}, {2, 2, 1200, 2},
    };
    for (int depth : {16, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << ": " << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x"
                                            << c.dstH);
            PLImage source, fast, slow;
            source.Create(1, c.srcW + 3, c.srcH + 3, depth, -1, nullptr);
            Number(source, 0x10000);
            // Number repeats its values after 16 columns, too soon for these widths. In the widest
            // source x * 31 reaches 46562, still below 65536, so no two columns of a row share a
            // value even at 16 bits.
            for (int y = 0; y < source.GetHeight(); ++y)  // distinct rows and columns at any size
                for (int x = 0; x < source.GetWidth(); ++x)
                    SetPixelValue(source, x, y, static_cast<uint32_t>(y * 7919 + x * 31) & Mask(depth));
            // The target at (2, 1) leaves a border on all four sides. Both images fill it alike,
            // so a write beyond the target counts as a wrong pixel.
            const int w = static_cast<int>(c.dstW) + 4, h = static_cast<int>(c.dstH) + 4;
            fast.Create(1, w, h, depth, -1, nullptr);
            slow.Create(1, w, h, depth, -1, nullptr);
            FillWith(fast, 0x5A5A5A);
            FillWith(slow, 0x5A5A5A);
            source.BlitScaled(&fast, 2, 1, c.srcW, c.srcH, 2, 1, c.dstW, c.dstH);
            ReferenceScaled(source, slow, 2, 1, c.srcW, c.srcH, 2, 1, c.dstW, c.dstH);
            // Mismatches are counted and checked once, which keeps a failure on a target of 1500
            // columns to one message.
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += PixelValue(fast, x, y) != PixelValue(slow, x, y);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PLImageBlit, ScaledBlitReadsNothingPastTheSourcesLastPixel)
{
    // A source in a buffer of exactly its rows (a width of 8 leaves no
    // padding at 16 or 24 bits), sampled up to its last pixel: the
    // sanitizers see any read past it.
    struct Case {
        // In every case srcX + srcW is 8, the full width. For 8 to 23 the last sum is 22 * 22794 =
        // 501468, which gives column 7, the last one.
        int srcX, srcW;
        unsigned long dstW, dstH;
    } cases[] = {{0, 8, 23, 11}, {0, 8, 3, 2}, {5, 3, 17, 4}, {0, 8, 8, 5}, {7, 1, 9, 9}};
    for (int depth : {16, 24}) {
        const int bytes = depth / 8, width = 8, height = 5;
        // At 24 bits the last pixel takes bytes 117 to 119 of 120, so fetching it as four bytes
        // would already read one too many. The vector is declared before the image and so outlives
        // it.
        std::vector<unsigned char> rows(static_cast<size_t>(width * bytes * height));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<unsigned char>(i * 37 + 11);
        PLImage source;
        source.Create(1, width, height, depth, -1, rows.data());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << ": columns " << c.srcX << "+" << c.srcW << " -> " << c.dstW
                                            << "x" << c.dstH);
            PLImage fast, slow;
            // No fill is needed, since the target covers these images completely and every
            // compared pixel gets drawn.
            fast.Create(1, static_cast<int>(c.dstW), static_cast<int>(c.dstH), depth, -1, nullptr);
            slow.Create(1, static_cast<int>(c.dstW), static_cast<int>(c.dstH), depth, -1, nullptr);
            source.BlitScaled(&fast, 0, 0, c.srcW, height, c.srcX, 0, c.dstW, c.dstH);
            ReferenceScaled(source, slow, 0, 0, c.srcW, height, c.srcX, 0, c.dstW, c.dstH);
            int wrong = 0;
            for (int y = 0; y < static_cast<int>(c.dstH); ++y)
                for (int x = 0; x < static_cast<int>(c.dstW); ++x)
                    wrong += PixelValue(fast, x, y) != PixelValue(slow, x, y);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PLImageBlit, ScaledBlitDrawsOnlyTheDestinationsOwnPixels)
{
    // A rectangle that leaves the destination on any side: the part inside
    // is what the whole blit draws there, and nothing outside is touched
    // (the sanitizers watch the buffer's edges).
    struct Case {
        int x, y;
        unsigned long dstW, dstH;
    } cases[] = {
        {-5, 2, 12, 4}, {3, -6, 4, 12}, {6, 2, 9, 3},  {2, 5, 3, 9},     {-4, -4, 20, 20},
        {-30, 0, 10, 4}, {0, 9, 4, 10}, {8, 0, 4, 4},  {0, -20, 4, 10}, {-2147483647, -2147483647, 4000000000ul, 3},
    };
    // The big image holds the same 8 by 8 square with 40 pixels of room around it, so a blit that
    // leaves the small image still fits whole in the big one.
    const int kSide = 8, kMargin = 40;
    for (int depth : {16, 24}) {
        PLImage source;
        source.Create(1, 6, 6, depth, -1, nullptr);
        Number(source, 0x300);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << ": at " << c.x << "," << c.y << " " << c.dstW << "x" << c.dstH);
            PLImage small, big;
            small.Create(1, kSide, kSide, depth, -1, nullptr);
            big.Create(1, kSide + 2 * kMargin, kSide + 2 * kMargin, depth, -1, nullptr);
            FillWith(small, 0x77);
            FillWith(big, 0x77);
            // Cutting the left side must not restart the sampling. With x = -5 and 6 columns
            // scaled to 12, the step is 32767, and the first visible column is k = 5, which shows
            // source column 2, not 0.
            EXPECT_EQ(source.BlitScaled(&small, c.x, c.y, -1, -1, 0, 0, c.dstW, c.dstH), 1);
            // The last case is too large for the margin and is skipped here. Its three rows end
            // far above the image, so the small one must still equal the untouched fill of the big
            // one.
            if (c.x > -kMargin && c.y > -kMargin && c.dstW < 100 && c.dstH < 100)
                source.BlitScaled(&big, c.x + kMargin, c.y + kMargin, -1, -1, 0, 0, c.dstW, c.dstH);
            int wrong = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    wrong += PixelValue(small, x, y) != PixelValue(big, x + kMargin, y + kMargin);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PLImageBlit, ScaledBlitOfARectangleLeavingTheSourceDrawsNothing)
{
    // The source's own pixels only: a rectangle that reaches past any side
    // would be read from memory that is not the image's.
    struct Case {
        // Unlike Blit, which trims such a rectangle, BlitScaled refuses it as a whole. Starting at
        // 2147483647 with a width of 2, the sum srcX + srcW does not fit an int; if it wrapped to
        // a negative number, it would pass a simple comparison with the width.
        int srcX, srcY, srcW, srcH;
    } cases[] = {{-1, 0, 3, 3}, {0, -1, 3, 3}, {4, 0, 3, 3}, {0, 4, 3, 3}, {6, 0, 0, 2}, {0, 0, 7, 6},
                 {2147483647, 0, 2, 2}};
    for (int depth : {16, 24}) {
        PLImage source, destination;
        source.Create(1, 6, 6, depth, -1, nullptr);
        destination.Create(1, 8, 8, depth, -1, nullptr);
        Number(source, 0x300);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << ": " << c.srcX << "," << c.srcY << " " << c.srcW << "x" << c.srcH);
            FillWith(destination, 0x77);
            EXPECT_EQ(source.BlitScaled(&destination, 0, 0, c.srcW, c.srcH, c.srcX, c.srcY, 8, 8), 1);
            int changed = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    changed += PixelValue(destination, x, y) != 0x77u;
            EXPECT_EQ(changed, 0);
        }
        // The whole source, right up to its last column and row, still draws.
        FillWith(destination, 0x77);
        source.BlitScaled(&destination, 0, 0, 6, 6, 0, 0, 6, 6);
        // At equal sizes the step is 65535, so column and row 5 show source (4, 4), value 0x344.
        // The rectangle touches the edge even though its last column and row are not sampled.
        EXPECT_NE(PixelValue(destination, 5, 5), 0x77u);
    }
}
