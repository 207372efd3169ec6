// Tests of colour modulation (PL_BLIT_COLOUR) in the sprite module: keyed
// rows of 15, 16, 24 and 32 bits, alpha sprites onto every depth and both
// run-length forms, each with opacity, additive drawing and mirroring, in
// every placement, against an exact per-pixel model of the documented
// arithmetic (modulate at the source's precision, rounded; then copy, blend
// or add, rounded). The whole destination buffer is compared, so a stray
// write anywhere shows.
#include "sprites/PLSpriteImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "SpriteTestSupport.h"

using namespace sprites_test;

namespace {

// Gives the tests a way to set rasterOp, which the last test needs for its AND and XOR cases. The
// results of Convert are cast to this class further down, which relies on the runtime class that
// the two DYNCREATE macros set up.
class ColourSprite : public PLSpriteImage {
    PL_DECLARE_DYNCREATE(ColourSprite)

public:
    void SetRasterOp(uint32_t op) { rasterOp = op; }
};

PL_IMPLEMENT_DYNCREATE(ColourSprite, PLSpriteImage, 0xFFFF)

std::unique_ptr<ColourSprite> NewSprite(int width, int height, int depth)
{
    std::unique_ptr<ColourSprite> image(new ColourSprite);
    image->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    return image;
}

// The generator is local, so one seed, depth and size give the same pixels on each call. The
// comparisons rest on this: they call it twice with one seed, draw on one canvas and build the
// expected picture on the other.
std::unique_ptr<PLImage> NewCanvas(int depth, uint32_t seed, int width = 20, int height = 16)
{
    std::mt19937 random(seed);
    std::unique_ptr<PLImage> canvas(new PLImage);
    canvas->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    Scatter(*canvas, random, 0, 0.0);
    return canvas;
}

// Where the three channels lie in a pixel value, index 0 in the lowest bits. The same index k
// picks byte k of the 0xFFFFFF-style colour, so channel 0 is multiplied by the colour's lowest
// byte at each depth.
struct Channels {
    int shift[3];
    int bits[3];
};

Channels ChannelsOf(int depth)
{
    if (depth == 15)
        return {{0, 5, 10}, {5, 5, 5}};
    if (depth == 16)
        return {{0, 5, 11}, {5, 6, 5}};
    // 24 and 32 bits share this layout. The fourth byte of a 32-bit pixel belongs to no channel,
    // so the model's channel loops leave it as it was.
    return {{0, 8, 16}, {8, 8, 8}};
}

uint32_t Mask(const Channels& c, int k)
{
    // For channel 1 at 16 bits this is (1 << 6) - 1 = 63, moved up by 5: 0x07E0.
    return ((1u << c.bits[k]) - 1) << c.shift[k];
}

// What is asked of Blit besides the colour: flags without PL_BLIT_COLOUR,
// and the opacity (used with PL_BLIT_OPACITY).
struct Mode {
    int flags;
    int opacity;
};

std::string Describe(const Mode& m, uint32_t colour)
{
    std::string s = "flags";
    // The names stand in bit order, FLIP_X at bit 0 to ADD at bit 3 and OPACITY at bit 4, because
    // the loop below pairs name b with the flag 1 << b. A flag outside these five bits is not
    // named in the message.
    const char* names[] = {" FLIP_X", " FLIP_Y", " ALPHA", " ADD", " OPACITY"};
    for (int b = 0; b < 5; ++b)
        if ((m.flags & (1 << b)) != 0)
            s += names[b];
    char text[16];
    std::snprintf(text, sizeof text, "%06X", colour);
    return s + ", opacity " + std::to_string(m.opacity) + ", colour " + text;
}

// Blit with the colour: the second integer is the colour, the opacity
// moves into the flags word.
void BlitColour(PLImage& source, PLImage& destination, const Placement& p, const Mode& m, uint32_t colour)
{
    // Blit gets a local copy of the clip, as p is const and the model reads the same placement
    // afterwards.
    CRect clip = p.clip;
    // The opacity goes into bits 8 to 15 of the flags: 128 becomes 0x8000. It is packed even in
    // modes without PL_BLIT_OPACITY, where it is 0 in the lists below and adds no bits.
    source.Blit(&destination, p.x, p.y, p.width, p.height, p.srcX, p.srcY, clip, p.originX, p.originY,
                m.flags | PL_BLIT_COLOUR | (m.opacity & 0xFF) << 8, static_cast<int>(colour));
}

// The source pixel with each channel of `from` (its depth's channels)
// multiplied by the colour's channel: round(c x m / 255); other bits kept.
uint32_t ModelModulate(uint32_t s, const Channels& from, uint32_t colour)
{
    uint32_t out = s;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = (s & Mask(from, k)) >> from.shift[k], m = colour >> (8 * k) & 0xFF;
        // Adding 127 before dividing by 255 rounds to the nearest whole number. A 5-bit channel of
        // 31 times 128 gives (3968 + 127) / 255 = 16. With 255 the channel comes back unchanged
        // and with 0 it becomes 0, so white and black are exact.
        out = (out & ~Mask(from, k)) | ((c * m + 127) / 255) << from.shift[k];
    }
    return out;
}

// The model: the picture (trim offsets added, mirrored inside the untrimmed
// frame when asked) one pixel at a time, modulated and combined exactly as
// the header documents, from the source's uncompressed `rows`.
void ModelDraw(const PLImage& rows, PLImage& expected, const Placement& p, bool keyed, const Mode& m,
               uint32_t colour)
{
    const bool flipX = (m.flags & PL_BLIT_FLIP_X) != 0, flipY = (m.flags & PL_BLIT_FLIP_Y) != 0;
    const bool alpha = (m.flags & PL_BLIT_ALPHA) != 0, add = (m.flags & PL_BLIT_ADD) != 0;
    // Without PL_BLIT_OPACITY the mode's opacity is ignored and counts as 255, so a mode of {0, 0}
    // draws fully opaque.
    const uint32_t opacity = (m.flags & PL_BLIT_OPACITY) != 0 ? static_cast<uint32_t>(m.opacity) : 255;
    // A copy writes the whole modulated pixel, the fourth byte of a 32-bit source included, while
    // the blends below keep the destination's fourth byte. An opacity of 255 without alpha or ADD
    // counts as a copy, so both spellings must give the same bytes.
    const bool copy = !alpha && !add && opacity == 255;
    const PLImageHeader& h = *rows.GetHeader();
    // These are the default key 0x00FF00 packed to each depth: channel 1 all ones, the others 0.
    // The model doesn't read the sprite's own colour key, so a keyed sprite given to it must use
    // this one.
    const uint32_t key = h.depth == 15 ? 0x03E0 : h.depth == 16 ? 0x07E0 : 0x00FF00;
    const int w = p.width == -1 ? rows.GetWidth() : p.width, ht = p.height == -1 ? rows.GetHeight() : p.height;
    // Mirroring swaps the margins of the untrimmed frame. A sprite 9 wide at offset 2 in a frame
    // of 14 has 14 - 2 - 9 = 3 free columns on its right, so mirrored it starts at 3. The full
    // h.width is used even when only a part of the sprite is drawn.
    const int64_t offX = flipX ? int64_t{h.origWidth} - h.xOffset - h.width : h.xOffset;
    const int64_t offY = flipY ? int64_t{h.origHeight} - h.yOffset - h.height : h.yOffset;
    // Keyed sprites are drawn at their own depth, so sc and dc agree for them. An alpha sprite is
    // modulated in 8-bit channels first and only then reduced to the destination's precision; the
    // other order would round differently.
    const Channels dc = ChannelsOf(expected.GetHeader()->depth), sc = ChannelsOf(alpha ? 32 : h.depth);
    for (int j = 0; j < ht; ++j)
        for (int i = 0; i < w; ++i) {
            const int64_t cx = p.x + offX + i, cy = p.y + offY + j;
            // The clip's right and bottom edges are exclusive.
            if (cx < p.clip.left || cx >= p.clip.right || cy < p.clip.top || cy >= p.clip.bottom)
                continue;
            // The clip's top left corner lies at (originX, originY) of the destination, so
            // positions are taken relative to it. A clip beginning at 10 with originX 1 puts
            // column 11 at column 2.
            const int64_t dx = cx - p.clip.left + p.originX, dy = cy - p.clip.top + p.originY;
            // Mirroring runs backwards through the requested part, not the whole sprite: with w =
            // 9 the first column drawn comes from srcX + 8, the last from srcX.
            const int64_t sx = p.srcX + (flipX ? w - 1 - i : i), sy = p.srcY + (flipY ? ht - 1 - j : j);
            // Placements may reach past either image. Such pixels are passed over one by one, so
            // the rest of the picture keeps its position.
            if (dx < 0 || dy < 0 || dx >= expected.GetWidth() || dy >= expected.GetHeight() || sx < 0 || sy < 0 ||
                sx >= rows.GetWidth() || sy >= rows.GetHeight())
                continue;
            const uint32_t s = PixelAt(rows, static_cast<int>(sx), static_cast<int>(sy));
            // The key is tested on the pixel before modulation. Tested afterwards, a key pixel
            // under black would have turned into 0 and be drawn as a black dot. The mask drops the
            // fourth byte and has no effect on 15 and 16-bit values.
            if (keyed && (s & 0xFFFFFF) == key)
                continue;
            const uint32_t ms = ModelModulate(s, sc, colour);
            const int x = static_cast<int>(dx), y = static_cast<int>(dy);
            if (copy) {
                SetPixelAt(expected, x, y, ms);
                continue;
            }
            const uint32_t d = PixelAt(expected, x, y);
            // Alpha and opacity are multiplied into one rounded weight before any channel is
            // blended: alpha 200 at opacity 128 gives (25600 + 127) / 255 = 100. The alpha is that
            // of the unmodulated pixel, as the colour has no byte for it.
            const uint32_t weight = alpha ? ((s >> 24) * opacity + 127) / 255 : opacity;
            // Starting from the destination pixel keeps the bits outside the three channels, such
            // as the fourth byte at 32 bits.
            uint32_t out = d;
            for (int k = 0; k < 3; ++k) {
                const uint32_t max = (1u << dc.bits[k]) - 1;
                // An alpha sprite's 8-bit channel is packed to the destination's precision.
                const uint32_t sv = alpha ? (ms >> (8 * k) & 0xFF) >> (8 - dc.bits[k])
                                          : (ms & Mask(sc, k)) >> sc.shift[k];
                const uint32_t dv = (d & Mask(dc, k)) >> dc.shift[k];
                // Adding leaves the destination at full strength and stops at the channel's
                // maximum: 20 plus a weighted 16 is 36, held at 31 for 5 bits. Blending rounds
                // once over the whole sum: source 31 over 10 at weight 128 gives (3968 + 1270 +
                // 127) / 255 = 21.
                const uint32_t v = add ? std::min(max, dv + (sv * weight + 127) / 255)
                                       : (sv * weight + dv * (255 - weight) + 127) / 255;
                out = (out & ~Mask(dc, k)) | v << dc.shift[k];
            }
            SetPixelAt(expected, x, y, out);
        }
}

// Draws with `source` (rows or a stream) and compares the whole destination
// buffer with the model of its `rows`.
void ExpectModel(PLImage& source, const PLImage& rows, int dstDepth, const Placement& p, bool keyed,
                 const Mode& m, uint32_t colour, uint32_t seed, int canvasWidth = 20, int canvasHeight = 16)
{
    std::unique_ptr<PLImage> drawn = NewCanvas(dstDepth, seed, canvasWidth, canvasHeight);
    std::unique_ptr<PLImage> expected = NewCanvas(dstDepth, seed, canvasWidth, canvasHeight);
    BlitColour(source, *drawn, p, m, colour);
    ModelDraw(rows, *expected, p, keyed, m, colour);
    const std::vector<unsigned char> got = Buffer(*drawn), want = Buffer(*expected);
    // The index of the first differing byte, or the size when there is none. Both canvases have
    // the same size, so mismatch doesn't run past the end of `want`. Comparing this index lets a
    // failure name one byte instead of printing two whole buffers.
    const size_t at = static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    EXPECT_EQ(at, got.size()) << p.name << ", " << Describe(m, colour) << ": byte " << at << " of "
                              << got.size() << " is " << (at < got.size() ? int{got[at]} : -1)
                              << ", the model's " << (at < got.size() ? int{want[at]} : -1);
}

void Trim(PLImage& image, bool trimmed)
{
    // Only the header changes; the pixels stay, so one sprite can be switched back and forth.
    // Trimmed, a 9 x 7 sprite lies in a 14 x 10 frame with margins of 2 and 3 columns and of 1 and
    // 2 rows. Unequal margins make a mirrored offset that was not swapped show.
    PLImageHeader& h = *image.GetHeader();
    h.xOffset = trimmed ? 2 : 0;
    h.yOffset = trimmed ? 1 : 0;
    h.origWidth = static_cast<uint16_t>(h.width + (trimmed ? 5 : 0));
    h.origHeight = static_cast<uint16_t>(h.height + (trimmed ? 3 : 0));
}

// Each blend, plain and mirrored three ways.
std::vector<Mode> Modes(const std::vector<Mode>& blends)
{
    std::vector<Mode> out;
    // The counter itself is used as flags: bit 0 is PL_BLIT_FLIP_X and bit 1 PL_BLIT_FLIP_Y, so 0
    // to 3 are plain, mirrored either way and both ways. Four blends become 16 modes.
    for (int flip = 0; flip < 4; ++flip)
        for (Mode m : blends) {
            m.flags |= flip;
            out.push_back(m);
        }
    return out;
}

// The blend with opacity 255 has the flag set yet must draw like the plain copy.
const std::vector<Mode> kKeyedModes =
    Modes({{0, 0}, {PL_BLIT_OPACITY, 128}, {PL_BLIT_OPACITY, 255}, {PL_BLIT_ADD, 0}, {PL_BLIT_ADD | PL_BLIT_OPACITY, 77}});

const std::vector<Mode> kAlphaModes = Modes({{PL_BLIT_ALPHA, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_OPACITY, 128},
                                             {PL_BLIT_ALPHA | PL_BLIT_ADD, 0},
                                             {PL_BLIT_ALPHA | PL_BLIT_ADD | PL_BLIT_OPACITY, 200}});

// White (changes nothing), black, a grey, and colours with every channel
// different (so that a swapped channel shows).
const uint32_t kColours[] = {0xFFFFFF, 0x000000, 0x808080, 0xFF8020, 0x1FC07A};

// A 9 x 7 sprite of random pixels, 40% of them the key; at 32 bits alphas
// of every kind (0, 255 and between). Pixels that only differ from the key
// in the fourth byte are keys too.
std::unique_ptr<ColourSprite> RandomSprite(int depth, uint32_t keyPixel, uint32_t seed, int width = 9,
                                           int height = 7)
{
    std::unique_ptr<ColourSprite> sprite = NewSprite(width, height, depth);
    std::mt19937 random(seed);
    Scatter(*sprite, random, keyPixel, 0.4);
    if (depth == 32)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t v = PixelAt(*sprite, x, y) & 0xFFFFFF;
                // The kind follows the position, so clear, opaque and in-between pixels stand next
                // to each other in each row. For kinds 2 and 3 the shift by 24 keeps the low byte
                // of v * 77 as the alpha: v = 3 gives 231. This runs after Scatter, so key pixels
                // get differing fourth bytes too.
                const int kind = (x + 3 * y) % 4;
                SetPixelAt(*sprite, x, y, v | (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : (v * 77u) << 24));
            }
    sprite->SetTransparentColor(0x00FF00);
    return sprite;
}

}  // namespace

TEST(SpriteColour, KeyedRowsDrawAsTheModelInEveryModeAndPlacement)
{
    const struct {
        int depth;
        uint32_t keyPixel;
    } depths[] = {{15, 0x03E0}, {16, 0x07E0}, {24, 0x00FF00}, {32, 0x00FF00}};
    // Counted up before each draw, so no two draws in this test share a background, and a failure
    // comes back with the same pixels on the next run.
    uint32_t seed = 1;
    for (const auto& d : depths) {
        std::unique_ptr<ColourSprite> sprite = RandomSprite(d.depth, d.keyPixel, d.depth);
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Trim(*sprite, trimmed != 0);
            for (uint32_t colour : kColours)
                for (const Mode& m : kKeyedModes) {
                    SCOPED_TRACE("depth " + std::to_string(d.depth) + (trimmed ? ", trimmed" : ""));
                    for (const Placement& p : Placements())
                        ExpectModel(*sprite, *sprite, d.depth, p, true, m, colour, ++seed);
                }
        }
    }
}

TEST(SpriteColour, AlphaSpritesDrawAsTheModelOntoEveryDepth)
{
    // The sprite contains key-coloured pixels and has the key set, yet the model is called with
    // keyed false: under PL_BLIT_ALPHA only the alpha decides, and a key-coloured pixel with alpha
    // 255 must appear.
    std::unique_ptr<ColourSprite> sprite = RandomSprite(32, 0x00FF00, 5);
    uint32_t seed = 100;
    for (int dstDepth : {15, 16, 24, 32})
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Trim(*sprite, trimmed != 0);
            for (uint32_t colour : kColours)
                for (const Mode& m : kAlphaModes) {
                    SCOPED_TRACE("onto depth " + std::to_string(dstDepth) + (trimmed ? ", trimmed" : ""));
                    for (const Placement& p : Placements())
                        ExpectModel(*sprite, *sprite, dstDepth, p, false, m, colour, ++seed);
                }
        }
}

TEST(SpriteColour, WideAlphaRowsWithClearStretchesDrawAsTheModel)
{
    // Rows of 70 pixels, as a line of glyphs: stretches of 16 and more clear
    // pixels (passed over whole), opaque stretches and soft edges, cut on
    // either side and mirrored, onto a 64 x 10 destination.
    std::unique_ptr<ColourSprite> sprite = NewSprite(70, 6, 32);
    std::mt19937 random(3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 70; ++x) {
            // Bands are 9 pixels wide. A clear band 3 is followed by a clear band 0, which makes
            // stretches of 18: in row 0, columns 27 to 44. Each row shifts the bands by 5 pixels,
            // so the stretches begin at varying columns.
            const int band = (x + 5 * y) / 9 % 4;  // clear, opaque, soft, clear
            const uint32_t a = band == 0 || band == 3 ? 0 : band == 1 ? 255 : random() & 0xFF;
            // Clear pixels get random colour bytes as well, so one that is drawn by mistake
            // changes the destination.
            SetPixelAt(*sprite, x, y, (random() & 0xFFFFFF) | a << 24);
        }
    const CRect all(0, 0, 64, 10);
    const std::vector<Placement> placements = {{"inside", 1, 2, 62, -1, 3, 0, all, 0, 0},
                                               {"cut left", -9, 1, -1, -1, 0, 0, all, 0, 0},
                                               {"cut right", 11, 3, -1, -1, 0, 0, all, 0, 0},
                                               {"cut above and below", -3, -2, -1, 13, 0, -1, all, 0, 0}};
    uint32_t seed = 300;
    for (int dstDepth : {16, 32})
        for (uint32_t colour : {0x000000u, 0xFF8020u})
            for (const Mode& m : kAlphaModes)
                for (const Placement& p : placements)
                    ExpectModel(*sprite, *sprite, dstDepth, p, false, m, colour, ++seed, 64, 10);
}

TEST(SpriteColour, AlphaRowsOfEveryShortLengthDrawAsTheModel)
{
    // Rows of 1 to 17 pixels, shorter than a vector step or just past one
    // (glyph rows), plain (white) and coloured: the pixels after the last
    // whole group are drawn as one part-filled group. Drawn once ending on
    // the destination buffer's last byte, so a read or write past the row
    // shows, and once with pixels on either side, which must stay.
    std::unique_ptr<ColourSprite> sprite = RandomSprite(32, 0x00FF00, 9, 17, 3);
    const CRect all(0, 0, 20, 16);
    uint32_t seed = 700;
    for (int width = 1; width <= 17; ++width) {
        const std::string name = "row of " + std::to_string(width);
        // For a width of 5 the first placement covers columns 15 to 19 and rows 13 to 15 of the 20
        // x 16 canvas, from source columns 12 to 16. The second leaves column 0 and at least two
        // columns on the right untouched, even at width 17.
        const std::vector<Placement> placements = {
            {"ending the buffer", 20 - width, 13, width, -1, 17 - width, 0, all, 0, 0},
            {"inside", 1, 4, width, -1, 0, 0, all, 0, 0}};
        for (int dstDepth : {16, 32})
            for (uint32_t colour : {0xFFFFFFu, 0xFF8020u})
                for (const Mode& m : kAlphaModes)
                    for (const Placement& p : placements) {
                        SCOPED_TRACE(name + " onto depth " + std::to_string(dstDepth));
                        ExpectModel(*sprite, *sprite, dstDepth, p, false, m, colour, ++seed);
                    }
    }
}

TEST(SpriteColour, RunLengthFormsDrawAsTheModelOfTheirRows)
{
    const struct {
        const char* name;
        unsigned long flags;
        int depth;
    } forms[] = {{"plain, 16 bits", PL_IMAGE_RLE, 16},
                 {"colour table, 16 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16},
                 {"plain, 15 bits", PL_IMAGE_RLE, 15},
                 {"colour table, 15 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 15}};
    // Few colours, so that the colour table holds them.
    std::unique_ptr<ColourSprite> source = NewSprite(9, 7, 16);
    std::mt19937 random(8);
    std::bernoulli_distribution speckle(0.4);
    // The opaque values are 0x1000 plus a multiple of 1237, at most 4096 + 39 * 1237 = 52339. They
    // fit 16 bits and none equals the key 0x07E0, so only the speckle makes pixels transparent.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            SetPixelAt(*source, x, y, speckle(random) ? 0x07E0 : 0x1000 + 1237u * ((x * 7 + y * 3) % 40));
    source->SetTransparentColor(0x00FF00);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<ColourSprite> stream(static_cast<ColourSprite*>(source->Convert(form.flags, 16, 0)));
        std::unique_ptr<ColourSprite> rows = NewSprite(9, 7, 16);
        // Both images are 9 x 7 at 16 bits, so the source's size fits the new buffer exactly.
        std::memcpy(rows->GetPixelBuffer(), source->GetPixelBuffer(), source->GetHeader()->size);
        if (form.depth == 15) {
            // The rows go straight from 16 to 15 bits, while the stream is encoded at 16 bits and
            // then converted in place (last argument 1). Both ways must end at the same 15-bit
            // pixels for the comparison to hold.
            rows.reset(static_cast<ColourSprite*>(source->Convert(PL_IMAGE_UNCOMPRESSED, 15, 0)));
            stream->Convert(form.flags, 15, 1);
        }
        // Without this check, a conversion that left plain rows would let the test pass without
        // drawing a single stream.
        ASSERT_TRUE((stream->GetFlags() & PL_IMAGE_RLE) != 0);
        uint32_t seed = 200;
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Trim(*stream, trimmed != 0);
            // The model takes its offsets from `rows`, so both headers must be trimmed alike.
            Trim(*rows, trimmed != 0);
            for (uint32_t colour : kColours)
                for (const Mode& m : kKeyedModes)
                    for (const Placement& p : Placements())
                        ExpectModel(*stream, *rows, form.depth, p, true, m, colour, ++seed);
        }
    }
}

TEST(SpriteColour, WhiteDrawsExactlyAsWithoutTheColour)
{
    std::unique_ptr<ColourSprite> keyed16 = RandomSprite(16, 0x07E0, 11);
    std::unique_ptr<ColourSprite> keyed24 = RandomSprite(24, 0x00FF00, 12);
    std::unique_ptr<ColourSprite> alpha = RandomSprite(32, 0x00FF00, 13);
    std::unique_ptr<ColourSprite> stream(static_cast<ColourSprite*>(keyed16->Convert(PL_IMAGE_RLE, 16, 0)));
    const struct {
        PLImage* source;
        int dstDepth;
        const std::vector<Mode>& modes;
    } cases[] = {{keyed16.get(), 16, kKeyedModes},
                 {keyed24.get(), 24, kKeyedModes},
                 {stream.get(), 16, kKeyedModes},
                 {alpha.get(), 16, kAlphaModes},
                 {alpha.get(), 32, kAlphaModes}};
    for (const auto& c : cases)
        for (const Mode& m : c.modes)
            for (const Placement& p : Placements()) {
                std::unique_ptr<PLImage> plain = NewCanvas(c.dstDepth, 7), white = NewCanvas(c.dstDepth, 7);
                CRect clip = p.clip;
                // The plain call passes the opacity as the last argument, where the coloured one
                // carries the colour; BlitColour moves the opacity into the flags instead. Equal
                // buffers therefore also show that both ways of passing it agree.
                c.source->Blit(plain.get(), p.x, p.y, p.width, p.height, p.srcX, p.srcY, clip, p.originX,
                               p.originY, m.flags, m.opacity);
                BlitColour(*c.source, *white, p, m, 0xFFFFFF);
                EXPECT_EQ(Buffer(*white), Buffer(*plain)) << p.name << ", " << Describe(m, 0xFFFFFF);
            }
}

TEST(SpriteColour, DrawOptionsReachTheColour)
{
    std::unique_ptr<ColourSprite> sprite = RandomSprite(32, 0x00FF00, 6);
    Trim(*sprite, true);
    // Each row pairs the options with the flags word they must amount to. An opacity of 255 needs
    // no PL_BLIT_OPACITY, 90 becomes 90 << 8, and 300 must draw as 255.
    const struct {
        PLSpriteImage::DrawOptions options;
        int flags;
        uint32_t colour;
    } cases[] = {
        {{false, false, true, false, 255, 0xFF8020}, PL_BLIT_ALPHA, 0xFF8020},
        {{true, false, true, false, 90, 0x000000}, PL_BLIT_FLIP_X | PL_BLIT_ALPHA | PL_BLIT_OPACITY | 90 << 8, 0},
        {{false, true, false, true, 255, 0x1FC07A}, PL_BLIT_FLIP_Y | PL_BLIT_ADD, 0x1FC07A},
        {{false, false, false, false, 300, 0x808080}, PL_BLIT_OPACITY | 255 << 8, 0x808080},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PLImage> drawn = NewCanvas(32, 3), expected = NewCanvas(32, 3), plain = NewCanvas(32, 3);
        sprite->Draw(drawn.get(), -2, 4, c.options);
        CRect all(0, 0, 20, 16);
        sprite->Blit(expected.get(), -2, 4, -1, -1, 0, 0, all, 0, 0, c.flags | PL_BLIT_COLOUR,
                     static_cast<int>(c.colour));
        EXPECT_EQ(Buffer(*drawn), Buffer(*expected)) << "flags " << c.flags;
        // The third canvas is never drawn on. Without this comparison, two blits that both did
        // nothing would pass as equal.
        EXPECT_NE(Buffer(*drawn), Buffer(*plain)) << "flags " << c.flags << " drew nothing";
    }
}

TEST(SpriteColour, CombinationsThatMakeNoSenseDrawNothing)
{
    std::unique_ptr<ColourSprite> rows8 = RandomSprite(8, 0x5A, 1);
    std::unique_ptr<ColourSprite> rows16 = RandomSprite(16, 0x07E0, 1);
    std::unique_ptr<ColourSprite> rows32 = RandomSprite(32, 0x00FF00, 2);
    std::unique_ptr<ColourSprite> stream(static_cast<ColourSprite*>(rows16->Convert(PL_IMAGE_RLE, 16, 0)));
    // The sprites are 9 x 7 and drawn at (2, 2) of a 20 x 16 canvas, well inside it, so an
    // unchanged canvas can't be the result of clipping. White is among the colours because
    // PL_BLIT_COLOUR must be refused here even when it would change no pixel.
    const struct {
        const char* name;
        ColourSprite* source;
        int dstDepth;
        int rasterOp;
        int flags;
        uint32_t colour;
    } cases[] = {
        {"8-bit rows", rows8.get(), 8, 0, 0, 0x808080},
        {"XOR", rows16.get(), 16, 3, 0, 0x808080},
        {"AND, white", rows32.get(), 32, 1, 0, 0xFFFFFF},
        {"a 16-bit sprite onto 15 bits", rows16.get(), 15, 0, 0, 0x808080},
        {"a 16-bit stream onto 15 bits", stream.get(), 15, 0, 0, 0x808080},
        {"white between 15 and 16 bits", rows16.get(), 15, 0, PL_BLIT_FLIP_X, 0xFFFFFF},
        {"alpha from 16-bit rows", rows16.get(), 16, 0, PL_BLIT_ALPHA, 0x808080},
        {"alpha from a stream", stream.get(), 16, 0, PL_BLIT_ALPHA, 0x808080},
        {"alpha onto 8 bits", rows32.get(), 8, 0, PL_BLIT_ALPHA, 0x808080},
        {"opacity 0 in the flags word", rows32.get(), 32, 0, PL_BLIT_ALPHA | PL_BLIT_OPACITY, 0x808080},
        {"a colour above 0xFFFFFF", rows32.get(), 32, 0, PL_BLIT_ALPHA, 0xFF808080},
        {"an unknown flag", rows32.get(), 32, 0, 0x40, 0x808080},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PLImage> canvas = NewCanvas(c.dstDepth, 4);
        const std::vector<unsigned char> before = Buffer(*canvas);
        // Set for each case, as the cases share sprites: rows16 would otherwise keep the XOR of
        // the second case and the later ones would draw nothing for the wrong reason.
        c.source->SetRasterOp(static_cast<uint32_t>(c.rasterOp));
        CRect all(0, 0, 20, 16);
        c.source->Blit(canvas.get(), 2, 2, -1, -1, 0, 0, all, 0, 0, c.flags | PL_BLIT_COLOUR,
                       static_cast<int>(c.colour));
        EXPECT_EQ(Buffer(*canvas), before) << c.name;
    }
}
