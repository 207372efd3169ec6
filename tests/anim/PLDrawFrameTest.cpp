// Drawing a frame in one call: a trimmed, layered animation against a model
// of its picture, turned round by the call or by its records, clipped on
// every side; and how a layer's opacity and flags are made.
#include "anim/PLDrawFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/PLAnimation.h"
#include "anim/PLImageManager.h"
#include "sprites/PLSpriteImage.h"

namespace {

const int kCellW = 13, kCellH = 9;
const uint32_t kBackground = 0x5A5A;

uint32_t PixelAt(const PLImage& image, int x, int y)
{
    const unsigned char* p = image.GetPixelAddress(x, y);
    uint32_t value = 0;
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void SetPixelAt(PLImage& image, int x, int y, uint32_t value)
{
    unsigned char* p = image.GetPixelAddress(x, y);
    for (int i = 0; i < image.GetBytesPerPixel(); ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// One layer's trimmed image: where its frame record puts it in the cell, its
// stored size and its trim inside the untrimmed image.
struct Piece {
    int x, y;
    int width, height;
    int xOffset, yOffset, origWidth, origHeight;
};

// Two layers whose trimmed pieces sit off-centre, overlap, and (the second)
// reach the cell's right and bottom edges: mirroring each piece where it
// stands would scramble the picture.
const Piece kPieces[] = {
    {1, 2, 4, 5, 2, 1, 7, 7},
    {3, 0, 5, 6, 2, 3, 8, 9},
};

// A layered animation of one frame over sprite images of `depth` bits, and
// the picture it shows: every cell pixel a layer covers, later layers on top
// (kNone where none does). Key-coloured pixels are scattered in the pieces.
struct Fixture {
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    explicit Fixture(int depth, int recordFlags = 0) : animation(&images), picture(kCellW * kCellH, kNone)
    {
        animation.SetSize(kCellW, kCellH);
        animation.SetNumberOfFrames(1);
        for (int layer = 0; layer < 2; ++layer) {
            const Piece& p = kPieces[layer];
            std::unique_ptr<PLSpriteImage> image(new PLSpriteImage);
            image->Create(PL_IMAGE_UNCOMPRESSED, p.width, p.height, depth, -1, nullptr);
            image->SetTransparentColor(0x00FF00);
            const uint32_t key = depth == 16 ? static_cast<uint32_t>(image->GetTransparentColor()) : 0x00FF00;
            PLImageHeader& h = *image->GetHeader();
            h.xOffset = static_cast<uint16_t>(p.xOffset);
            h.yOffset = static_cast<uint16_t>(p.yOffset);
            h.origWidth = static_cast<uint16_t>(p.origWidth);
            h.origHeight = static_cast<uint16_t>(p.origHeight);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const bool transparent = (x * 3 + y * 5 + layer) % 7 == 0;
                    const uint32_t colour = depth == 16 ? 0x0841u * (1 + layer * 8 + x) + 0x0020u * y
                                                        : 0x102030u * (1 + layer) + 0x010101u * (x + 16 * y);
                    SetPixelAt(*image, x, y, transparent ? key : colour);
                    if (!transparent)
                        picture[(p.y + p.yOffset + y) * kCellW + p.x + p.xOffset + x] = colour;
                }
            const std::string name = "piece" + std::to_string(layer);
            animation.ImageNameAdd(name.c_str(), -1);
            const int entry = images.add(name.c_str(), image.get(), -1);
            images.lock(entry);
            animation.ImageNameGet_s(layer)->image = image.release();
            animation.LayerAdd(static_cast<uint32_t>(layer), -1);
            PLAnimationFrame record{static_cast<int16_t>(layer), static_cast<int16_t>(p.x),
                                    static_cast<int16_t>(p.y), recordFlags};
            std::vector<unsigned char> bytes(animation.GetFrameStructureSize(), 0);
            std::memcpy(bytes.data(), &record, sizeof record);
            animation.FrameAdd(layer, reinterpret_cast<PLAnimationFrame*>(bytes.data()), 0);
        }
    }

    // The picture's pixel at cell (x, y), turned round when `mirrored`.
    uint32_t Shown(int x, int y, bool mirrored) const
    {
        return picture[y * kCellW + (mirrored ? kCellW - 1 - x : x)];
    }

    PLImageManager images;  // before the animation, which gives its locks back to it
    PLAnimation animation;
    std::vector<uint32_t> picture;
};

struct Placement {
    const char* where;
    int x, y;
};

// Inside, across each edge of the clip rectangle, and across a corner.
const Placement kPlacements[] = {
    {"inside", 9, 7},          {"across the left edge", -2, 7}, {"across the right edge", 22, 7},
    {"across the top", 9, -1}, {"across the bottom", 9, 17},    {"across a corner", 24, 18},
};

TEST(PLDrawFrame, TrimmedLayersTurnRoundWholeAndAreClippedOnEverySide)
{
    const CRect clip(3, 4, 29, 22);
    struct Turn {
        const char* how;
        int recordFlags;
        int callFlags;
        bool mirrored;
    };
    const Turn turns[] = {
        {"facing right", 0, 0, false},
        {"turned by the call", 0, PL_BLIT_FLIP_X, true},
        {"turned by the records", PL_BLIT_FLIP_X, 0, true},
        {"turned by both, which cancel", PL_BLIT_FLIP_X, PL_BLIT_FLIP_X, false},
    };
    for (int depth : {16, 32})
        for (const Turn& turn : turns)
            for (const Placement& at : kPlacements) {
                SCOPED_TRACE(std::to_string(depth) + " bits, " + turn.how + ", " + at.where);
                Fixture fixture(depth, turn.recordFlags);
                PLImage screen;
                screen.Create(PL_IMAGE_UNCOMPRESSED, 34, 26, depth, -1, nullptr);
                for (int y = 0; y < screen.GetHeight(); ++y)
                    for (int x = 0; x < screen.GetWidth(); ++x)
                        SetPixelAt(screen, x, y, kBackground);
                EXPECT_EQ(PLDrawFrame(fixture.animation, 0, &screen, at.x, at.y, clip, turn.callFlags), 2);
                int differences = 0;
                for (int y = 0; y < screen.GetHeight(); ++y)
                    for (int x = 0; x < screen.GetWidth(); ++x) {
                        const int cx = x - at.x, cy = y - at.y;
                        uint32_t expected = kBackground;
                        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && cx >= 0 &&
                            cx < kCellW && cy >= 0 && cy < kCellH &&
                            fixture.Shown(cx, cy, turn.mirrored) != Fixture::kNone)
                            expected = fixture.Shown(cx, cy, turn.mirrored);
                        if (PixelAt(screen, x, y) != expected && ++differences <= 3)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                          << PixelAt(screen, x, y) << ", the picture shows " << expected;
                    }
                EXPECT_EQ(differences, 0);
            }
}

TEST(PLDrawFrame, FramesOutsideTheAnimationAndMissingImagesDrawNothing)
{
    Fixture fixture(16);
    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, 20, 20, 16, -1, nullptr);
    const CRect all(0, 0, 20, 20);
    EXPECT_EQ(PLDrawFrame(fixture.animation, 1, &screen, 0, 0, all), 0);
    EXPECT_EQ(PLDrawFrame(fixture.animation, -1, &screen, 0, 0, all), 0);
    EXPECT_EQ(PLDrawFrame(fixture.animation, 0, nullptr, 0, 0, all), 0);
    EXPECT_EQ(PLDrawFrame(fixture.animation, 0, &screen, 0, 0, all, 0, 0), 0) << "opacity 0";
    fixture.animation.FrameGet(1, 0)->image = 7;  // no such record
    EXPECT_EQ(PLDrawFrame(fixture.animation, 0, &screen, 0, 0, all), 1);
}

TEST(PLDrawFrame, TheCallsOpacityMultipliesTheRecordsAndOnlyMirrorAndAddJoinTheFlags)
{
    PLImage image;
    image.Create(PL_IMAGE_UNCOMPRESSED, 2, 2, 32, -1, nullptr);
    struct Case {
        int recordFlags, callFlags, callOpacity;
        int flags, opacity;
    };
    const int alpha = PL_BLIT_ALPHA, opacity = PL_BLIT_OPACITY;
    const Case cases[] = {
        {PLFrameFlags(alpha, 0), 0, 255, alpha, 255},
        {PLFrameFlags(alpha, 0), 0, 128, alpha | opacity, 128},
        {PLFrameFlags(alpha | opacity, 128), 0, 255, alpha | opacity, 128},
        {PLFrameFlags(alpha | opacity, 128), 0, 128, alpha | opacity, 64},
        {PLFrameFlags(alpha | opacity, 200), 0, 0, alpha | opacity, 0},
        {PLFrameFlags(opacity, 255), 0, 255, 0, 255},
        {0, PL_BLIT_ADD | PL_BLIT_ALPHA | PL_BLIT_COLOUR, 255, PL_BLIT_ADD, 255},
        {PLFrameFlags(PL_BLIT_FLIP_Y, 0), PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y, 255, PL_BLIT_FLIP_X, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("record flags " + std::to_string(c.recordFlags) + ", call " +
                     std::to_string(c.callFlags) + " at " + std::to_string(c.callOpacity));
        const PLAnimationFrame record{0, 0, 0, c.recordFlags};
        const PLLayerPlacement placed = PLPlaceLayer(record, image, 2, 2, 0, 0, c.callFlags, c.callOpacity);
        EXPECT_EQ(placed.flags, c.flags);
        EXPECT_EQ(placed.opacity, c.opacity);
    }
}

}  // namespace
