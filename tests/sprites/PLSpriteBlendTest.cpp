// Tests of Blit's flags in the sprite module: mirroring, per-pixel alpha,
// opacity and additive drawing, for every form the module draws, against a
// per-pixel model that mirrors the whole (untrimmed) picture, then clips.
// Blended pixels are checked against the exact arithmetic within one step of
// the destination's channel precision, weights 0 and 255 exactly.
#include "sprites/PLSpriteImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "SpriteTestSupport.h"

using namespace sprites_test;

namespace {

class BlendSprite : public PLSpriteImage {
    PL_DECLARE_DYNCREATE(BlendSprite)

public:
    void SetRasterOp(uint32_t op) { rasterOp = op; }
};

PL_IMPLEMENT_DYNCREATE(BlendSprite, PLSpriteImage, 0xFFFF)

std::unique_ptr<BlendSprite> NewSprite(int width, int height, int depth)
{
    std::unique_ptr<BlendSprite> image(new BlendSprite);
    image->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    return image;
}

std::unique_ptr<PLImage> NewCanvas(int depth, uint32_t seed)
{
    std::mt19937 random(seed);
    std::unique_ptr<PLImage> canvas(new PLImage);
    canvas->Create(PL_IMAGE_UNCOMPRESSED, 20, 16, depth, -1, nullptr);
    Scatter(*canvas, random, 0, 0.0);
    return canvas;
}

// The three channels of a pixel format, channel 0 lowest.
struct Channels {
    int shift[3];
    int bits[3];
    uint32_t spare;  // bits a blend keeps from the destination
};

Channels ChannelsOf(int depth)
{
    if (depth == 15)
        return {{0, 5, 10}, {5, 5, 5}, 0x8000};
    if (depth == 16)
        return {{0, 5, 11}, {5, 6, 5}, 0};
    return {{0, 8, 16}, {8, 8, 8}, depth == 32 ? 0xFF000000u : 0};
}

// What is asked of Blit.
struct Mode {
    int flags;
    int opacity;
    int rasterOp;
};

std::string Describe(const Mode& m)
{
    std::string s = "flags";
    const char* names[] = {" FLIP_X", " FLIP_Y", " ALPHA", " ADD", " OPACITY"};
    for (int b = 0; b < 5; ++b)
        if ((m.flags & (1 << b)) != 0)
            s += names[b];
    return s + ", opacity " + std::to_string(m.opacity) + ", raster op " + std::to_string(m.rasterOp);
}

// The model: the picture (the source rectangle, with the trim offsets,
// mirrored inside the untrimmed frame when asked) one pixel at a time. The
// source's pixels come from `rows`, uncompressed, whose key pixels are
// those `transparent` names. Writes the rounded exact value of each drawn
// pixel into `expected` and marks in `blended` the pixels whose blend may lie
// one step off it.
void ModelDraw(const PLImage& rows, PLImage& expected, std::vector<char>& blended, const Placement& p,
               const std::function<bool(uint32_t)>& transparent, const Mode& m)
{
    const bool flipX = (m.flags & PL_BLIT_FLIP_X) != 0, flipY = (m.flags & PL_BLIT_FLIP_Y) != 0;
    const bool alpha = (m.flags & PL_BLIT_ALPHA) != 0, add = (m.flags & PL_BLIT_ADD) != 0;
    const bool blend = (m.flags & (PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY)) != 0;
    const double opacity = (m.flags & PL_BLIT_OPACITY) != 0 ? std::min(255, std::max(0, m.opacity)) : 255;
    const PLImageHeader& h = *rows.GetHeader();
    const int w = p.width == -1 ? rows.GetWidth() : p.width;
    const int ht = p.height == -1 ? rows.GetHeight() : p.height;
    const int64_t offX = flipX ? int64_t{h.origWidth} - h.xOffset - h.width : h.xOffset;
    const int64_t offY = flipY ? int64_t{h.origHeight} - h.yOffset - h.height : h.yOffset;
    const Channels dc = ChannelsOf(expected.GetHeader()->depth);
    const Channels sc = ChannelsOf(h.depth);
    for (int j = 0; j < ht; ++j) {
        for (int i = 0; i < w; ++i) {
            const int64_t cx = p.x + offX + i, cy = p.y + offY + j;
            if (cx < p.clip.left || cx >= p.clip.right || cy < p.clip.top || cy >= p.clip.bottom)
                continue;
            const int64_t dx = cx - p.clip.left + p.originX, dy = cy - p.clip.top + p.originY;
            const int64_t sx = p.srcX + (flipX ? w - 1 - i : i), sy = p.srcY + (flipY ? ht - 1 - j : j);
            if (dx < 0 || dy < 0 || dx >= expected.GetWidth() || dy >= expected.GetHeight() || sx < 0 ||
                sy < 0 || sx >= rows.GetWidth() || sy >= rows.GetHeight())
                continue;
            const uint32_t s = PixelAt(rows, static_cast<int>(sx), static_cast<int>(sy));
            const int x = static_cast<int>(dx), y = static_cast<int>(dy);
            const uint32_t d = PixelAt(expected, x, y);
            if (!alpha && transparent(s))
                continue;
            // Opacity 255 alone draws as no opacity: a copy of the whole pixel.
            if (!blend || (!alpha && !add && opacity == 255)) {
                SetPixelAt(expected, x, y, Combine(d, s, m.rasterOp));
                continue;
            }
            const double weight = alpha ? (s >> 24) * opacity / 255 : opacity;
            if (weight == 0)
                continue;
            uint32_t out = d & dc.spare;
            for (int k = 0; k < 3; ++k) {
                const double max = (1 << dc.bits[k]) - 1;
                // The source channel at the destination's precision, as the library packs.
                const double sv = alpha ? (s >> (8 * k) & 0xFF) >> (8 - dc.bits[k])
                                        : s >> sc.shift[k] & ((1u << sc.bits[k]) - 1);
                const double dv = d >> dc.shift[k] & ((1u << dc.bits[k]) - 1);
                const double exact =
                    add ? std::min(max, dv + sv * weight / 255) : dv + (sv - dv) * weight / 255;
                out |= static_cast<uint32_t>(std::lround(exact)) << dc.shift[k];
            }
            SetPixelAt(expected, x, y, out);
            if (weight != 255)
                blended[static_cast<size_t>(y) * expected.GetWidth() + x] = 1;
        }
    }
}

// Draws with `source` and checks the drawing against the model of `rows`:
// exact where the model is exact, each channel within one step where it is
// blended, the spare bits and every other byte of the buffer unchanged.
void ExpectModel(PLImage& source, const PLImage& rows, int dstDepth, Placement p,
                 const std::function<bool(uint32_t)>& transparent, const Mode& m, uint32_t seed)
{
    std::unique_ptr<PLImage> drawn = NewCanvas(dstDepth, seed);
    std::unique_ptr<PLImage> expected = NewCanvas(dstDepth, seed);
    std::vector<char> blended(20 * 16, 0);
    source.Blit(drawn.get(), p.x, p.y, p.width, p.height, p.srcX, p.srcY, p.clip, p.originX, p.originY,
                m.flags, m.opacity);
    ModelDraw(rows, *expected, blended, p, transparent, m);
    const Channels c = ChannelsOf(dstDepth);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            if (blended[static_cast<size_t>(y) * 20 + x] == 0)
                continue;
            const uint32_t got = PixelAt(*drawn, x, y), want = PixelAt(*expected, x, y);
            bool within = (got & c.spare) == (want & c.spare);
            for (int k = 0; k < 3; ++k) {
                const int mask = (1 << c.bits[k]) - 1;
                within = within && std::abs(static_cast<int>(got >> c.shift[k] & mask) -
                                            static_cast<int>(want >> c.shift[k] & mask)) <= 1;
            }
            EXPECT_TRUE(within) << p.name << ", " << Describe(m) << ": pixel (" << x << ", " << y << ") is "
                                << std::hex << got << ", the model " << want;
            SetPixelAt(*expected, x, y, got);
        }
    const std::vector<unsigned char> got = Buffer(*drawn), want = Buffer(*expected);
    const size_t differ =
        static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    EXPECT_EQ(differ, got.size()) << p.name << ", " << Describe(m) << ": byte " << differ << " is "
                                  << (differ < got.size() ? int{got[differ]} : -1) << ", the model's "
                                  << (differ < got.size() ? int{want[differ]} : -1);
}

// The placements of the keyed tests, and trimmed: stored 9 x 7 pixels at
// (2, 1) of a 14 x 10 frame.
void Trim(PLImage& image, bool trimmed)
{
    PLImageHeader& h = *image.GetHeader();
    h.xOffset = trimmed ? 2 : 0;
    h.yOffset = trimmed ? 1 : 0;
    h.origWidth = static_cast<uint16_t>(h.width + (trimmed ? 5 : 0));
    h.origHeight = static_cast<uint16_t>(h.height + (trimmed ? 3 : 0));
}

// Every mode with the given blend flags, each plain and mirrored three ways.
std::vector<Mode> Modes(const std::vector<Mode>& blends)
{
    std::vector<Mode> out;
    for (int flip = 0; flip < 4; ++flip)
        for (Mode m : blends) {
            m.flags |= flip;
            out.push_back(m);
        }
    return out;
}

const std::vector<Mode> kKeyedModes = Modes({{0, 0, 0},
                                             {0, 0, 1},
                                             {0, 0, 2},
                                             {0, 0, 3},
                                             {PL_BLIT_OPACITY, 128, 0},
                                             {PL_BLIT_OPACITY, 255, 0},
                                             {PL_BLIT_OPACITY, 1, 0},
                                             {PL_BLIT_ADD, 0, 0},
                                             {PL_BLIT_ADD | PL_BLIT_OPACITY, 77, 0}});

const std::vector<Mode> kAlphaModes = Modes({{PL_BLIT_ALPHA, 0, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_OPACITY, 128, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_OPACITY, 300, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_ADD, 0, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY, 200, 0}});

// A 9 x 7 sprite of random pixels, 40% of them the key (and at 32 bits
// alphas of every kind: 0, 255 and between).
std::unique_ptr<BlendSprite> RandomSprite(int depth, uint32_t keyPixel, uint32_t seed)
{
    std::unique_ptr<BlendSprite> sprite = NewSprite(9, 7, depth);
    std::mt19937 random(seed);
    Scatter(*sprite, random, keyPixel, 0.4);
    if (depth == 32)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const uint32_t v = PixelAt(*sprite, x, y) & 0xFFFFFF;
                const int kind = (x + 3 * y) % 4;
                SetPixelAt(*sprite, x, y, v | (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : (v * 77u) << 24));
            }
    sprite->SetTransparentColor(0x00FF00);
    return sprite;
}

}  // namespace

TEST(SpriteBlitFlags, KeyedRowsDrawAsTheModelInEveryModeAndPlacement)
{
    const struct {
        int depth;
        uint32_t keyPixel;
    } depths[] = {{8, 0x5A}, {15, 0x03E0}, {16, 0x07E0}, {24, 0x00FF00}, {32, 0x00FF00}};
    uint32_t seed = 1;
    for (const auto& d : depths) {
        SCOPED_TRACE("depth " + std::to_string(d.depth));
        std::unique_ptr<BlendSprite> sprite = RandomSprite(d.depth, d.keyPixel, d.depth);
        if (d.depth == 8)
            sprite->GetHeader()->colorKey = 0x5A;
        const uint32_t key = d.keyPixel;
        const std::function<bool(uint32_t)> transparent = [key](uint32_t v) { return (v & 0xFFFFFF) == key; };
        const std::function<bool(uint32_t)> all = [](uint32_t) { return true; };
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Trim(*sprite, trimmed != 0);
            for (const Mode& m : kKeyedModes) {
                sprite->SetRasterOp(static_cast<uint32_t>(m.rasterOp));
                // Blends at 8 bits make no sense: they draw nothing.
                const bool none = d.depth == 8 && (m.flags & (PL_BLIT_OPACITY | PL_BLIT_ADD)) != 0;
                for (const Placement& p : Placements())
                    ExpectModel(*sprite, *sprite, d.depth, p, none ? all : transparent, m, ++seed);
            }
        }
    }
}

TEST(SpriteBlitFlags, AlphaSpritesDrawAsTheModelOntoEveryDepth)
{
    std::unique_ptr<BlendSprite> sprite = RandomSprite(32, 0x00FF00, 5);
    const auto never = [](uint32_t) { return false; };
    uint32_t seed = 100;
    for (int dstDepth : {15, 16, 24, 32}) {
        SCOPED_TRACE("onto depth " + std::to_string(dstDepth));
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Trim(*sprite, trimmed != 0);
            for (const Mode& m : kAlphaModes)
                for (const Placement& p : Placements())
                    ExpectModel(*sprite, *sprite, dstDepth, p, never, m, ++seed);
        }
    }
}

TEST(SpriteBlitFlags, RunLengthFormsDrawAsTheModelOfTheirRows)
{
    const struct {
        const char* name;
        unsigned long flags;
        int depth;
    } forms[] = {{"plain, 16 bits", PL_IMAGE_RLE, 16},
                 {"colour table, 16 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16},
                 {"plain, 15 bits", PL_IMAGE_RLE, 15},
                 {"colour table, 15 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 15}};
    // Few colours, so that the colour table holds them; speckled (drawn
    // through a mask once prepared) and of long runs (drawn as spans).
    for (int pattern = 0; pattern < 2; ++pattern) {
        std::unique_ptr<BlendSprite> source = NewSprite(9, 7, 16);
        std::mt19937 random(pattern);
        std::bernoulli_distribution speckle(0.4);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool key =
                    pattern == 0 ? speckle(random) : y == 0 || (y == 3 && x == 8) || (y == 5 && x == 0);
                SetPixelAt(*source, x, y, key ? 0x07E0 : 0x1000 + 1237u * ((x * 7 + y * 3) % 40));
            }
        source->SetTransparentColor(0x00FF00);
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(form.name) + (pattern == 0 ? ", speckled" : ", long runs"));
            std::unique_ptr<BlendSprite> stream(
                static_cast<BlendSprite*>(source->Convert(form.flags, 16, 0)));
            // The rows at the form's depth (Convert at 15 bits, a copy at 16).
            std::unique_ptr<BlendSprite> rows = NewSprite(9, 7, 16);
            std::memcpy(rows->GetPixelBuffer(), source->GetPixelBuffer(), source->GetHeader()->size);
            if (form.depth == 15)
                rows.reset(static_cast<BlendSprite*>(source->Convert(PL_IMAGE_UNCOMPRESSED, 15, 0)));
            if (form.depth == 15)
                stream->Convert(form.flags, 15, 1);
            ASSERT_TRUE((stream->GetFlags() & PL_IMAGE_RLE) != 0);
            const uint32_t key = form.depth == 15 ? 0x03E0 : 0x07E0;
            const auto transparent = [key](uint32_t v) { return v == key; };
            uint32_t seed = 200;
            for (int trimmed = 0; trimmed < 2; ++trimmed) {
                Trim(*stream, trimmed != 0);
                Trim(*rows, trimmed != 0);
                for (const Mode& m : kKeyedModes) {
                    stream->SetRasterOp(static_cast<uint32_t>(m.rasterOp));
                    for (const Placement& p : Placements())
                        ExpectModel(*stream, *rows, form.depth, p, transparent, m, ++seed);
                }
            }
        }
    }
}

TEST(SpriteBlitFlags, ATrimmedSpriteMirrorsAroundItsUntrimmedFrame)
{
    // A figure in a key-coloured 16 x 12 frame, and the same trimmed: both
    // mirrored draw the same pixels, wherever they are clipped.
    std::unique_ptr<BlendSprite> whole = NewSprite(16, 12, 24);
    std::mt19937 random(9);
    Scatter(*whole, random, 0x00FF00, 0.3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 3 || x > 10 || y < 2 || y > 8)
                SetPixelAt(*whole, x, y, 0x00FF00);
    std::unique_ptr<BlendSprite> trimmed = NewSprite(16, 12, 24);
    std::memcpy(trimmed->GetPixelBuffer(), whole->GetPixelBuffer(), whole->GetHeader()->size);
    ASSERT_EQ(trimmed->Shrink(), 0);
    ASSERT_LT(trimmed->GetWidth(), 16);
    for (int flags : {1, 2, 3})
        for (Placement p : Placements()) {
            if (p.width != -1)
                continue;  // a sub-rectangle of each is another picture
            std::unique_ptr<PLImage> a = NewCanvas(24, 1), b = NewCanvas(24, 1);
            whole->Blit(a.get(), p.x, p.y, -1, -1, 0, 0, p.clip, p.originX, p.originY, flags, 0);
            trimmed->Blit(b.get(), p.x, p.y, -1, -1, 0, 0, p.clip, p.originX, p.originY, flags, 0);
            EXPECT_EQ(Buffer(*a), Buffer(*b)) << p.name << ", flags " << flags;
        }
}

TEST(SpriteBlitFlags, CombinationsThatMakeNoSenseDrawNothing)
{
    std::unique_ptr<BlendSprite> rows16 = RandomSprite(16, 0x07E0, 1);
    std::unique_ptr<BlendSprite> rows32 = RandomSprite(32, 0x00FF00, 2);
    std::unique_ptr<BlendSprite> stream(static_cast<BlendSprite*>(rows16->Convert(PL_IMAGE_RLE, 16, 0)));
    const struct {
        const char* name;
        BlendSprite* source;
        int dstDepth;
        int rasterOp;
        int flags;
        int opacity;
    } cases[] = {
        {"alpha from 16-bit rows", rows16.get(), 16, 0, PL_BLIT_ALPHA, 0},
        {"alpha from a run-length image", stream.get(), 16, 0, PL_BLIT_ALPHA, 0},
        {"alpha onto 8 bits", rows32.get(), 8, 0, PL_BLIT_ALPHA, 0},
        {"opacity with XOR", rows16.get(), 16, 3, PL_BLIT_OPACITY, 128},
        {"opacity 255 with AND", rows16.get(), 16, 1, PL_BLIT_OPACITY, 255},
        {"additive with OR", stream.get(), 16, 2, PL_BLIT_ADD, 0},
        {"alpha with XOR", rows32.get(), 32, 3, PL_BLIT_ALPHA | PL_BLIT_FLIP_X, 0},
        {"opacity 0", rows32.get(), 32, 0, PL_BLIT_ALPHA | PL_BLIT_OPACITY, 0},
        {"negative opacity", rows16.get(), 16, 0, PL_BLIT_OPACITY, -5},
        {"a 16-bit sprite blended onto 15 bits", rows16.get(), 15, 0, PL_BLIT_OPACITY, 128},
        {"a 16-bit stream added onto 15 bits", stream.get(), 15, 0, PL_BLIT_ADD, 0},
        {"an unknown flag", rows16.get(), 16, 0, 0x40, 0},
        {"an unknown flag with a known one", rows16.get(), 16, 0, PL_BLIT_FLIP_X | 0x10000, 0},
        {"a reserved bit below the opacity field", rows16.get(), 16, 0, PL_BLIT_OPACITY | 0x80 | 0x4000, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PLImage> canvas = NewCanvas(c.dstDepth, 4);
        const std::vector<unsigned char> before = Buffer(*canvas);
        c.source->SetRasterOp(static_cast<uint32_t>(c.rasterOp));
        CRect all(0, 0, 20, 16);
        c.source->Blit(canvas.get(), 2, 2, -1, -1, 0, 0, all, 0, 0, c.flags, c.opacity);
        EXPECT_EQ(Buffer(*canvas), before) << c.name;
    }
}

TEST(SpriteBlitFlags, FrameFlagsSplitIntoBlitFlagsAndOpacity)
{
    const PLBlitArgs plain = PLFrameBlitArgs(0);
    EXPECT_EQ(plain.flags, 0);
    EXPECT_EQ(plain.opacity, 0);
    const PLBlitArgs ghost = PLFrameBlitArgs(PLFrameFlags(PL_BLIT_FLIP_X | PL_BLIT_OPACITY, 128));
    EXPECT_EQ(ghost.flags, PL_BLIT_FLIP_X | PL_BLIT_OPACITY);
    EXPECT_EQ(ghost.opacity, 128);
    // The opacity counts only with its flag; reserved bits are dropped.
    const PLBlitArgs mirrored = PLFrameBlitArgs(static_cast<int32_t>(0x7F2000 | PL_BLIT_FLIP_Y));
    EXPECT_EQ(mirrored.flags, PL_BLIT_FLIP_Y);
    EXPECT_EQ(mirrored.opacity, 0);
    // A record has no colour: with PL_BLIT_COLOUR kept, Blit would take the
    // opacity for the colour and draw the frame dark.
    const PLBlitArgs coloured =
        PLFrameBlitArgs(PLFrameFlags(PL_BLIT_ALPHA | PL_BLIT_COLOUR | PL_BLIT_OPACITY, 200));
    EXPECT_EQ(coloured.flags, PL_BLIT_ALPHA | PL_BLIT_OPACITY);
    EXPECT_EQ(coloured.opacity, 200);
}

TEST(SpriteBlitFlags, DrawOptionsDrawAsTheFlagsTheyName)
{
    std::unique_ptr<BlendSprite> sprite = RandomSprite(32, 0x00FF00, 6);
    Trim(*sprite, true);
    const struct {
        PLSpriteImage::DrawOptions options;
        int flags, opacity;
    } cases[] = {
        {{}, 0, 0},
        {{true, false, false, false, 255}, PL_BLIT_FLIP_X, 0},
        {{false, true, true, false, 255}, PL_BLIT_FLIP_Y | PL_BLIT_ALPHA, 0},
        {{true, true, true, true, 90},
         PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y | PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY,
         90},
        {{false, false, false, false, 0}, 0x40, 0},  // opacity 0 draws nothing, as a refused flag does
    };
    for (const auto& c : cases) {
        std::unique_ptr<PLImage> drawn = NewCanvas(32, 3), expected = NewCanvas(32, 3);
        sprite->Draw(drawn.get(), -2, 4, c.options);
        CRect all(0, 0, 20, 16);
        sprite->Blit(expected.get(), -2, 4, -1, -1, 0, 0, all, 0, 0, c.flags, c.opacity);
        EXPECT_EQ(Buffer(*drawn), Buffer(*expected)) << "flags " << c.flags;
    }
}

TEST(SpriteBlitFlags, WhollyTransparentAndOpaqueStretchesDrawAsTheModel)
{
    // Rows of 24 pixels: 8 transparent (alpha 0, or the key), 8 opaque
    // (alpha 255), 8 of every kind; the vector loops pass over the first
    // two without blending.
    std::unique_ptr<BlendSprite> alpha = NewSprite(24, 5, 32), keyed = NewSprite(24, 5, 16);
    std::mt19937 random(77);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t colour = random() & 0xFFFFFF;
            const uint32_t a = x < 8 ? 0 : x < 16 ? 255 : (x * 37) & 0xFF;
            SetPixelAt(*alpha, x, y, colour | a << 24);
            SetPixelAt(*keyed, x, y, x < 8 || (x > 16 && x % 3 == 0) ? 0x07E0 : colour & 0xF7DF);
        }
    keyed->SetTransparentColor(0x00FF00);
    const auto never = [](uint32_t) { return false; };
    const auto key = [](uint32_t v) { return v == 0x07E0; };
    uint32_t seed = 500;
    for (const Mode& m : kAlphaModes)
        for (int dstDepth : {16, 32})
            for (const Placement& p : Placements())
                ExpectModel(*alpha, *alpha, dstDepth, p, never, m, ++seed);
    for (const Mode& m : kKeyedModes) {
        keyed->SetRasterOp(static_cast<uint32_t>(m.rasterOp));
        for (const Placement& p : Placements())
            ExpectModel(*keyed, *keyed, 16, p, key, m, ++seed);
    }
}

TEST(SpriteBlitFlags, LongRunsDrawAsTheModel)
{
    // Runs of 16 pixels and more, which the AVX2 loops blend and mirror 16
    // pixels a step and hand the rest to the 16-byte loops: one key per row
    // (none in the last), at a place that moves from row to row.
    std::unique_ptr<BlendSprite> source = NewSprite(24, 5, 16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 24; ++x)
            SetPixelAt(*source, x, y, x == 1 + 5 * y ? 0x07E0 : 0x1000 + 1237u * ((x * 7 + y * 3) % 40));
    source->SetTransparentColor(0x00FF00);
    for (int depth : {16, 15}) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        std::unique_ptr<BlendSprite> stream(static_cast<BlendSprite*>(source->Convert(PL_IMAGE_RLE, 16, 0)));
        std::unique_ptr<BlendSprite> rows = NewSprite(24, 5, 16);
        std::memcpy(rows->GetPixelBuffer(), source->GetPixelBuffer(), source->GetHeader()->size);
        if (depth == 15) {
            rows.reset(static_cast<BlendSprite*>(source->Convert(PL_IMAGE_UNCOMPRESSED, 15, 0)));
            stream->Convert(PL_IMAGE_RLE, 15, 1);
        }
        ASSERT_TRUE((stream->GetFlags() & PL_IMAGE_RLE) != 0);
        const uint32_t key = depth == 15 ? 0x03E0 : 0x07E0;
        const auto transparent = [key](uint32_t v) { return v == key; };
        uint32_t seed = 900;
        for (const Mode& m : kKeyedModes) {
            stream->SetRasterOp(static_cast<uint32_t>(m.rasterOp));
            rows->SetRasterOp(static_cast<uint32_t>(m.rasterOp));
            for (const Placement& p : Placements()) {
                ExpectModel(*stream, *rows, depth, p, transparent, m, ++seed);
                ExpectModel(*rows, *rows, depth, p, transparent, m, ++seed);
            }
        }
    }
}
