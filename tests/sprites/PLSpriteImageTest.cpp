// Tests of the sprite module's image class: every drawing is compared, byte
// for byte over the whole destination buffer, with a plain per-pixel model.
#include "sprites/PLSpriteImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SpriteTestSupport.h"

using namespace sprites_test;

namespace {

// The module's class with a setter for the raster operation, which the
// library offers none of; Convert keeps making images of it.
class Sprite : public PLSpriteImage {
    // The casts of Convert's results to Sprite further down depend on this macro and its partner
    // below; the run-length test asserts the runtime class before it draws.
    PL_DECLARE_DYNCREATE(Sprite)

public:
    void SetRasterOp(uint32_t op) { rasterOp = op; }
};

PL_IMPLEMENT_DYNCREATE(Sprite, PLSpriteImage, 0xFFFF)

std::unique_ptr<Sprite> NewSprite(int width, int height, int depth)
{
    std::unique_ptr<Sprite> image(new Sprite);
    image->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    return image;
}

// Takes its pixels from the caller's generator and moves it on, so two calls in a row give
// different canvases. Whoever needs equal ones must seed the generator again before each call.
std::unique_ptr<PLImage> NewCanvas(int depth, std::mt19937& random)
{
    std::unique_ptr<PLImage> canvas(new PLImage);
    canvas->Create(PL_IMAGE_UNCOMPRESSED, 20, 16, depth, -1, nullptr);
    Scatter(*canvas, random, 0, 0.0);
    return canvas;
}

// The placement is taken by value, so Blit works on a copy of the clip and the caller can hand the
// same placement to the model afterwards.
void BlitWith(PLImage& source, PLImage& destination, Placement p)
{
    source.Blit(&destination, p.x, p.y, p.width, p.height, p.srcX, p.srcY, p.clip, p.originX,
                p.originY, 0, 0);
}

// Draws `source` onto a random canvas and compares with the model.
void ExpectModel(Sprite& source, int depth, const Placement& p,
                 const std::function<bool(uint32_t)>& transparent, int rasterOp, uint32_t seed)
{
    std::mt19937 random(seed);
    std::unique_ptr<PLImage> drawn = NewCanvas(depth, random);
    // Seeding again makes the second canvas equal to the first. Without it the two would differ
    // before anything is drawn.
    random.seed(seed);
    std::unique_ptr<PLImage> expected = NewCanvas(depth, random);
    // The operation is stored in the sprite and stays there after this call, while ModelBlit gets
    // it as an argument. Both must be given the same number.
    source.SetRasterOp(static_cast<uint32_t>(rasterOp));
    BlitWith(source, *drawn, p);
    ModelBlit(source, *expected, p, transparent, rasterOp);
    EXPECT_EQ(Buffer(*drawn), Buffer(*expected)) << p.name << ", raster op " << rasterOp;
}

// One depth and colour key, with the pixel values that must be left out. The predicate is written
// by hand for each case rather than computed from colorKey, so the packing of the key is tested as
// well.
struct KeyCase {
    const char* name;
    int depth;
    uint32_t colorKey;
    std::function<bool(uint32_t)> transparent;  // the pixel values that are left out
    uint32_t keyPixel;                          // a value that the sprite's key pixels get
};

std::vector<KeyCase> KeyCases()
{
    // Keys are given as 24-bit colours and packed to the depth: 0xFF0000 becomes 0xF800 at 16 bits
    // and 0x7C00 at 15. At 8 bits the key is compared as a plain pixel value, so 0x00FF00, which
    // is more than a byte holds, leaves nothing out.
    return {
        {"8 bits, key 0x5A", 8, 0x5A, [](uint32_t v) { return v == 0x5A; }, 0x5A},
        {"8 bits, default key matches nothing", 8, 0x00FF00, [](uint32_t) { return false; }, 0x00},
        {"15 bits, default key", 15, 0x00FF00, [](uint32_t v) { return v == 0x03E0; }, 0x03E0},
        {"16 bits, default key", 16, 0x00FF00, [](uint32_t v) { return v == 0x07E0; }, 0x07E0},
        // The key packs channel 2 at the top, as SetTransparentColor does.
        {"16 bits, key 0xFF0000", 16, 0xFF0000, [](uint32_t v) { return v == 0xF800; }, 0xF800},
        {"15 bits, key 0xFF0000", 15, 0xFF0000, [](uint32_t v) { return v == 0x7C00; }, 0x7C00},
        {"24 bits, default key", 24, 0x00FF00, [](uint32_t v) { return v == 0x00FF00; }, 0x00FF00},
        // The fourth byte plays no part.
        {"32 bits, default key", 32, 0x00FF00, [](uint32_t v) { return (v & 0xFFFFFF) == 0x00FF00; },
         0x7F00FF00},
    };
}

}  // namespace

TEST(SpriteKeyedBlit, DrawsAsTheModelAtEveryDepthPlacementAndRasterOp)
{
    uint32_t seed = 1;
    for (const KeyCase& k : KeyCases()) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Sprite> sprite = NewSprite(9, 7, k.depth);
        std::mt19937 random(seed);
        Scatter(*sprite, random, k.keyPixel, 0.4);
        if (k.depth == 32)
            SetPixelAt(*sprite, 1, 1, 0x0100FF00);  // key colour bytes with another fourth byte
        sprite->SetTransparentColor(k.colorKey);
        // One sprite goes through five raster operations, and counting the seed up gives each
        // drawing a background of its own.
        for (int op = 0; op <= 4; ++op)
            for (const Placement& p : Placements())
                ExpectModel(*sprite, k.depth, p, k.transparent, op, ++seed);
    }
}

TEST(SpriteKeyedBlit, PlacesTrimmedSpritesByTheirOffsets)
{
    std::unique_ptr<Sprite> sprite = NewSprite(9, 7, 16);
    std::mt19937 random(7);
    Scatter(*sprite, random, 0x07E0, 0.4);
    sprite->SetTransparentColor(0x00FF00);
    // Only the offsets are set. Nothing is mirrored here, so the size of the untrimmed frame plays
    // no part.
    sprite->GetHeader()->xOffset = 3;
    sprite->GetHeader()->yOffset = 2;
    const auto transparent = [](uint32_t v) { return v == 0x07E0; };
    for (const Placement& p : Placements())
        ExpectModel(*sprite, 16, p, transparent, 0, 11);
}

TEST(SpriteKeyedBlit, XorTwiceRestoresTheBackground)
{
    std::unique_ptr<Sprite> sprite = NewSprite(9, 7, 24);
    std::mt19937 random(3);
    Scatter(*sprite, random, 0x00FF00, 0.4);
    sprite->SetTransparentColor(0x00FF00);
    sprite->SetRasterOp(3);
    std::unique_ptr<PLImage> canvas = NewCanvas(24, random);
    const std::vector<unsigned char> before = Buffer(*canvas);
    // The same placement serves both draws. XOR undoes itself only when the same source pixels
    // meet the same destination pixels: 0x55 ^ 0x0F = 0x5A, and 0x5A ^ 0x0F = 0x55.
    const Placement p = Placements()[1];
    BlitWith(*sprite, *canvas, p);
    // The first draw must change something; otherwise a blit that does nothing would pass the
    // final comparison.
    EXPECT_NE(Buffer(*canvas), before);
    BlitWith(*sprite, *canvas, p);
    EXPECT_EQ(Buffer(*canvas), before);
}

TEST(SpriteKeyedBlit, DrawsNothingAcrossPixelSizesOrOntoRunLengthImages)
{
    std::unique_ptr<Sprite> sprite = NewSprite(9, 7, 16);
    std::mt19937 random(5);
    Scatter(*sprite, random, 0x07E0, 0.2);
    std::unique_ptr<PLImage> wide = NewCanvas(24, random);
    const std::vector<unsigned char> before = Buffer(*wide);
    BlitWith(*sprite, *wide, Placements()[0]);
    EXPECT_EQ(Buffer(*wide), before);

    // Here the destination is a run-length image of the same depth, so the pixel size alone
    // doesn't rule the blit out. Pixels written into it by position would overwrite control bytes,
    // hence the comparison of its whole buffer.
    std::unique_ptr<PLImage> stream(sprite->Convert(PL_IMAGE_RLE, 16, 0));
    const std::vector<unsigned char> streamBefore = Buffer(*stream);
    BlitWith(*sprite, *stream, Placements()[0]);
    EXPECT_EQ(Buffer(*stream), streamBefore);
}

namespace {

// A kind of run-length stream: the flags given to Convert and the depth its pixels end up with.
// InForm builds it from a 16-bit sprite.
struct StreamForm {
    const char* name;
    unsigned long flags;
    int depth;
};

const StreamForm kForms[] = {
    {"plain, 16 bits", PL_IMAGE_RLE, 16},
    {"colour table, 16 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16},
    {"plain, 15 bits", PL_IMAGE_RLE, 15},
    {"colour table, 15 bits", PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 15},
};

// A 16-bit sprite of 40 colours and the default key, with a fully
// transparent row, a row that ends in transparent pixels and an opaque run
// longer than one packet.
std::unique_ptr<Sprite> KeyedSprite(int width, int height, uint32_t seed)
{
    // Needs at least 2 columns and 3 rows, as rows 1 and 2 are overwritten below. Opaque values
    // run from 0x1000 to 0x1000 + 37 * 39 = 5539, so none equals the key 0x07E0 (2016).
    std::unique_ptr<Sprite> sprite = NewSprite(width, height, 16);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> colour(0, 39);
    std::bernoulli_distribution transparent(0.4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixelAt(*sprite, x, y, transparent(random) ? 0x07E0 : 0x1000 + 37u * colour(random));
    // Written after the random fill, so these transparent pixels are there whatever the seed gave.
    for (int x = 0; x < width; ++x)
        SetPixelAt(*sprite, x, 1, 0x07E0);
    SetPixelAt(*sprite, width - 1, 2, 0x07E0);
    SetPixelAt(*sprite, width - 2, 2, 0x07E0);
    sprite->SetTransparentColor(0x00FF00);
    return sprite;
}

// A 16-bit sprite of long opaque runs: a transparent top row, then rows of
// nine opaque pixels but for one that ends and one that starts with a
// transparent pixel.
std::unique_ptr<Sprite> LongRunSprite()
{
    std::unique_ptr<Sprite> sprite = NewSprite(9, 7, 16);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool transparent = y == 0 || (y == 3 && x == 8) || (y == 5 && x == 0);
            // From one column to the next the number moves on by 7 modulo 40, so the nine pixels
            // of a row all differ. A run copied one pixel too far left or right therefore shows.
            SetPixelAt(*sprite, x, y, transparent ? 0x07E0 : 0x1000 + 37u * ((x * 7 + y * 3) % 40));
        }
    sprite->SetTransparentColor(0x00FF00);
    return sprite;
}

// Speckled sprites draw through a mask once prepared, sprites of long runs
// through spans: each test runs both.
struct Pattern {
    const char* name;
    // Builds a new sprite on each call, so a test may change what it gets without touching the
    // next one's.
    std::function<std::unique_ptr<Sprite>()> make;
};

std::vector<Pattern> Patterns()
{
    return {{"speckled", [] { return KeyedSprite(9, 7, 21); }}, {"long runs", [] { return LongRunSprite(); }}};
}

// The sprite in the form, and the uncompressed sprite at the form's depth.
std::unique_ptr<Sprite> InForm(Sprite& rows, const StreamForm& form)
{
    std::unique_ptr<Sprite> stream(static_cast<Sprite*>(rows.Convert(form.flags, 16, 0)));
    // The 15-bit stream is made in two steps: encoded at 16 bits, then converted in place, which
    // is why the result of this second call is not needed.
    if (form.depth == 15)
        stream->Convert(form.flags, 15, 1);
    return stream;
}

// The uncompressed sprite at a depth: itself at 16 bits, converted at 15.
std::unique_ptr<Sprite> RowsAt(Sprite& rows, int depth)
{
    if (depth == 15)
        return std::unique_ptr<Sprite>(static_cast<Sprite*>(rows.Convert(PL_IMAGE_UNCOMPRESSED, 15, 0)));
    std::unique_ptr<Sprite> copy = NewSprite(rows.GetWidth(), rows.GetHeight(), 16);
    // The copy has the same width, height and depth, so the header's size fits both buffers.
    std::memcpy(copy->GetPixelBuffer(), rows.GetPixelBuffer(), rows.GetHeader()->size);
    // Copying the pixels doesn't bring the key along, so it is set here. The trim offsets are not
    // copied; a test that uses them sets them on both images.
    copy->SetTransparentColor(rows.GetHeader()->colorKey);
    return copy;
}

}  // namespace

TEST(SpriteRunLengthBlit, DrawsAsTheKeyedBlitOfTheRowsWhereverItIsClipped)
{
    // Each stream is drawn again and again: from itself, then prepared.
    for (const StreamForm& form : kForms) {
        for (const Pattern& pattern : Patterns()) {
            SCOPED_TRACE(std::string(form.name) + ", " + pattern.name);
            std::unique_ptr<Sprite> source = pattern.make();
            std::unique_ptr<Sprite> stream = InForm(*source, form);
            std::unique_ptr<Sprite> rows = RowsAt(*source, form.depth);
            // The casts in InForm and RowsAt are unchecked, so this stops the test before
            // SetRasterOp is called on an object of another class.
            ASSERT_EQ(stream->GetRuntimeClass(), PL_RUNTIME_CLASS(Sprite));
            const uint32_t key = form.depth == 15 ? 0x03E0 : 0x07E0;
            const auto transparent = [key](uint32_t v) { return v == key; };
            // The offsets change on a stream that has already been drawn many times, and the
            // raster operation changes inside that loop. What the stream keeps from earlier draws
            // must not hold on to either.
            for (int trim = 0; trim < 2; ++trim) {
                stream->GetHeader()->xOffset = rows->GetHeader()->xOffset = static_cast<uint16_t>(trim * 2);
                stream->GetHeader()->yOffset = rows->GetHeader()->yOffset = static_cast<uint16_t>(trim);
                for (int op = 0; op <= 3; ++op) {
                    for (const Placement& p : Placements()) {
                        // All three canvases are seeded with the operation's number, so they start
                        // equal and any difference comes from the drawing.
                        std::mt19937 random(op);
                        std::unique_ptr<PLImage> fromStream = NewCanvas(form.depth, random);
                        random.seed(op);
                        std::unique_ptr<PLImage> fromRows = NewCanvas(form.depth, random);
                        random.seed(op);
                        std::unique_ptr<PLImage> model = NewCanvas(form.depth, random);
                        stream->SetRasterOp(static_cast<uint32_t>(op));
                        rows->SetRasterOp(static_cast<uint32_t>(op));
                        BlitWith(*stream, *fromStream, p);
                        BlitWith(*rows, *fromRows, p);
                        ModelBlit(*rows, *model, p, transparent, op);
                        EXPECT_EQ(Buffer(*fromStream), Buffer(*model)) << p.name << ", op " << op;
                        // The stream is compared with the model and also with the keyed blit. If
                        // only this second check fails, the keyed rows are at fault rather than
                        // the stream.
                        EXPECT_EQ(Buffer(*fromStream), Buffer(*fromRows)) << p.name << ", op " << op;
                    }
                }
            }
        }
    }
}

TEST(SpriteRunLengthBlit, DrawsWideSpritesWhoseRunsTakeSeveralPackets)
{
    // 300 pixels a row: opaque and transparent runs longer than 127 pixels.
    std::unique_ptr<Sprite> source = NewSprite(300, 3, 16);
    // A control byte counts at most 127 pixels, as its top bit marks a skip. Row 0's 200 opaque
    // pixels need at least two packets, and so do row 1's two halves of 150; a skip over the whole
    // of row 2 would take three (127 + 127 + 46).
    for (int x = 0; x < 300; ++x) {
        SetPixelAt(*source, x, 0, x < 200 ? 0x1234 + x : 0x07E0);
        SetPixelAt(*source, x, 1, x < 150 ? 0x07E0 : 0x4321);
        SetPixelAt(*source, x, 2, 0x07E0);
    }
    source->SetTransparentColor(0x00FF00);
    const auto transparent = [](uint32_t v) { return v == 0x07E0; };
    for (const StreamForm& form : kForms) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<Sprite> stream = InForm(*source, form);
        std::unique_ptr<Sprite> rows = RowsAt(*source, form.depth);
        // With x = -130 the canvas shows source columns 130 to 169: drawing starts after the first
        // 127 pixels, and row 1 turns opaque at canvas column 20. With x = -140 that change is at
        // column 10. The third takes source columns 190 to 209, where row 0 ends its opaque run
        // after ten pixels.
        const Placement cuts[] = {
            {"cut at both ends", -130, 0, -1, -1, 0, 0, CRect(0, 0, 40, 3), 0, 0},
            {"cut inside the long runs", -140, 0, -1, -1, 0, 0, CRect(0, 0, 40, 3), 0, 0},
            {"from inside the source", 0, 0, 20, 3, 190, 0, CRect(0, 0, 40, 3), 0, 0},
        };
        for (const Placement& p : cuts) {
            PLImage drawn, model;
            drawn.Create(PL_IMAGE_UNCOMPRESSED, 40, 3, form.depth, -1, nullptr);
            model.Create(PL_IMAGE_UNCOMPRESSED, 40, 3, form.depth, -1, nullptr);
            std::memset(drawn.GetPixelBuffer(), 0x5A, drawn.GetHeader()->size);
            std::memset(model.GetPixelBuffer(), 0x5A, model.GetHeader()->size);
            BlitWith(*stream, drawn, p);
            // The key pixel is 0x03E0 once converted to 15 bits, so the predicate depends on the
            // form. The two lambdas have different types, and wrapping one in std::function gives
            // the conditional a common type.
            ModelBlit(*rows, model, p, form.depth == 15 ? std::function<bool(uint32_t)>(
                                                              [](uint32_t v) { return v == 0x03E0; })
                                                        : transparent,
                      0);
            EXPECT_EQ(Buffer(drawn), Buffer(model)) << p.name;
        }
    }
}

TEST(SpriteRunLengthDecoder, GivesThePixelsAndWhichAreOpaque)
{
    std::unique_ptr<Sprite> source = KeyedSprite(13, 6, 4);
    for (const StreamForm& form : kForms) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<Sprite> stream = InForm(*source, form);
        std::unique_ptr<Sprite> rows = RowsAt(*source, form.depth);
        // The buffers are filled beforehand so that the decoder's silence can be checked: where a
        // pixel is transparent, 0xAAAA must still be there. No sprite colour has that value, as
        // they end at 5539.
        std::vector<uint16_t> pixels(13 * 6, 0xAAAA);
        std::vector<unsigned char> opaque(13 * 6, 0);
        ASSERT_EQ(PLSpriteImage::DecodeRunLength(*stream, pixels.data(), opaque.data()), PL_SPRITE_DECODED);
        const uint32_t key = form.depth == 15 ? 0x03E0 : 0x07E0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 13; ++x) {
                const uint32_t value = PixelAt(*rows, x, y);
                // The decoder writes rows from the top, one right after the other, 13 values each
                // with no padding.
                const size_t at = static_cast<size_t>(y * 13 + x);
                EXPECT_EQ(opaque[at], value != key ? 1 : 0) << x << "," << y;
                EXPECT_EQ(pixels[at], value != key ? value : 0xAAAA) << x << "," << y;
            }
        }
    }
    std::vector<uint16_t> pixels(13 * 6);
    // An image of plain rows is reported as such by the return value. The opacity array may be
    // left out, as the nullptr here and in the damage tests shows.
    EXPECT_EQ(PLSpriteImage::DecodeRunLength(*source, pixels.data(), nullptr), PL_SPRITE_NOT_RUN_LENGTH);
}

namespace {

// A run-length image over exactly the given stream bytes, so that the
// sanitizers catch any read past them.
struct StreamImage {
    StreamImage(int width, int height, unsigned long flags, std::vector<unsigned char> bytes)
        : stream(std::move(bytes))
    {
        image.Create(flags, width, height, 16, -1, nullptr);
        image.Attach(stream.empty() ? nullptr : stream.data());
        // The header's size is set to the exact number of bytes, so it marks the same end as the
        // vector does. A reader that trusts width and height alone would run past the allocation.
        image.GetHeader()->size = static_cast<uint32_t>(stream.size());
    }
    // Must stay declared before `image`: it is then filled before the constructor attaches its
    // bytes, and destroyed after the image that points into it.
    std::vector<unsigned char> stream;
    PLSpriteImage image;
};

// Draws the image at (0, 0) onto a 4 x 3 16-bit canvas of 0x5555 pixels
// and gives the canvas as pixel values, rows from the top.
std::vector<uint32_t> DrawnOnCanvas(PLImage& image)
{
    PLImage canvas;
    canvas.Create(PL_IMAGE_UNCOMPRESSED, 4, 3, 16, -1, nullptr);
    // Filling bytes with 0x55 makes each 16-bit pixel 0x5555, the background value that the
    // expected canvases are written with.
    std::memset(canvas.GetPixelBuffer(), 0x55, canvas.GetHeader()->size);
    CRect all(0, 0, 4, 3);
    image.Blit(&canvas, 0, 0, -1, -1, 0, 0, all, 0, 0, 0, 0);
    std::vector<uint32_t> out;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            out.push_back(PixelAt(canvas, x, y));
    return out;
}

const uint32_t B = 0x5555;  // the background

}  // namespace

TEST(SpriteDamagedStreams, DrawNothingFromTheDamageOn)
{
    // `canvas` lists the 12 pixels of the 4 x 3 canvas row by row, and `decoded` is what
    // DecodeRunLength must return for the same bytes.
    struct Case {
        const char* name;
        unsigned long flags;
        std::vector<unsigned char> stream;
        std::vector<uint32_t> canvas;
        int decoded;
    };
    const unsigned long plain = PL_IMAGE_RLE, table = PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE;
    // A control byte with the top bit set skips that many pixels, another non-zero one is followed
    // by that many pixels, and 0 ends the row. The first stream skips 1, gives 0x1111 and 0x2222
    // (low byte first), has an empty row, then four pixels. With a colour table the pixels are
    // one-byte indices, and the table follows the last row. A packet that doesn't fit is left out
    // whole: after a skip of 3, a literal of 2 would need 5 columns.
    const Case cases[] = {
        {"intact plain stream", plain,
         {0x81, 0x02, 0x11, 0x11, 0x22, 0x22, 0x00, 0x00, 0x04, 1, 0, 2, 0, 3, 0, 4, 0, 0x00},
         {B, 0x1111, 0x2222, B, B, B, B, B, 1, 2, 3, 4}, PL_SPRITE_DECODED},
        {"literal runs past its row", plain,
         {0x02, 0x11, 0x11, 0x22, 0x22, 0x00, 0x83, 0x02, 9, 9, 9, 9, 0x00, 0x01, 7, 0, 0x00},
         {0x1111, 0x2222, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
        {"skip runs past its row", plain,
         {0x01, 0x11, 0x11, 0x00, 0x85, 0x01, 9, 9, 0x00, 0x01, 7, 0, 0x00},
         {0x1111, B, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
        {"stream ends inside a literal", plain,
         {0x01, 0x11, 0x11, 0x00, 0x00, 0x02, 7, 0, 8},
         {0x1111, B, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
        {"stream ends before its last row", plain,
         {0x01, 0x11, 0x11, 0x00, 0x01, 0x22, 0x22},
         {0x1111, B, B, B, 0x2222, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
        {"empty stream", plain, {}, {B, B, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_NOT_RUN_LENGTH},
        {"intact colour table", table,
         {0x81, 0x02, 0x00, 0x01, 0x00, 0x00, 0x04, 1, 1, 0, 0, 0x00, 0x11, 0x11, 0x22, 0x22},
         {B, 0x1111, 0x2222, B, B, B, B, B, 0x2222, 0x2222, 0x1111, 0x1111}, PL_SPRITE_DECODED},
        {"index past the table", table,
         {0x02, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0x11, 0x11, 0x22, 0x22},
         {0x1111, 0x2222, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
        {"table rows that never end", table,
         {0x02, 0x00, 0x01, 0x00, 0x01, 0x01},
         {B, B, B, B, B, B, B, B, B, B, B, B}, PL_SPRITE_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamImage s(4, 3, c.flags, c.stream);
        EXPECT_EQ(DrawnOnCanvas(s.image), c.canvas);
        // Prefilled with the background, so that transparent and undecoded pixels compare equal to
        // the untouched canvas. The decoder must give the same pixels before the damage as the
        // blit draws.
        std::vector<uint16_t> pixels(12, B);
        EXPECT_EQ(PLSpriteImage::DecodeRunLength(s.image, pixels.data(), nullptr), c.decoded);
        if (c.decoded != PL_SPRITE_NOT_RUN_LENGTH) {
            EXPECT_EQ(std::vector<uint32_t>(pixels.begin(), pixels.end()), c.canvas);
        }
    }
}

TEST(SpriteDamagedStreams, EveryCutOfARealStreamDrawsAPartOfTheSprite)
{
    std::unique_ptr<Sprite> source = KeyedSprite(9, 7, 30);
    for (const StreamForm& form : kForms) {
        // StreamImage creates 16-bit images only, so the 15-bit forms are passed over.
        if (form.depth != 16)
            continue;
        SCOPED_TRACE(form.name);
        std::unique_ptr<Sprite> whole = InForm(*source, form);
        const unsigned char* bytes = whole->GetPixelBuffer();
        const uint32_t size = whole->GetHeader()->size;
        for (uint32_t length = 0; length < size; ++length) {
            // Copies the first `length` bytes into an allocation of just that size. Length 0 is
            // included; the full length is not, as that is the intact stream.
            StreamImage cut(9, 7, form.flags, std::vector<unsigned char>(bytes, bytes + length));
            for (const Placement& p : Placements()) {
                std::mt19937 random(1);
                std::unique_ptr<PLImage> canvas = NewCanvas(16, random);
                random.seed(1);
                std::unique_ptr<PLImage> full = NewCanvas(16, random);
                random.seed(1);
                // A third canvas stays as it was, because a pixel alone doesn't tell whether it is
                // background. Accepting either value lets a cut stream draw less than the whole,
                // but no pixel that belongs to neither picture.
                std::unique_ptr<PLImage> untouched = NewCanvas(16, random);
                BlitWith(cut.image, *canvas, p);
                BlitWith(*whole, *full, p);
                // Each pixel is either the background or what the intact
                // stream draws there.
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 20; ++x) {
                        const uint32_t v = PixelAt(*canvas, x, y);
                        ASSERT_TRUE(v == PixelAt(*untouched, x, y) || v == PixelAt(*full, x, y))
                            << "length " << length << ", " << p.name << " at " << x << "," << y;
                    }
            }
        }
    }
}

namespace {

// BlitScaled one pixel at a time: the library's sampling (numerator 65535),
// key pixels left out, only pixels inside both images.
void ModelScaled(const PLImage& source, PLImage& destination, int x, int y, int srcW, int srcH,
                 int srcX, int srcY, unsigned long dstW, unsigned long dstH,
                 const std::function<bool(uint32_t)>& transparent)
{
    // The step is a 16.16 fixed-point number made with 65535 instead of 65536, so it falls
    // slightly short. At equal size, 9 * 65535 / 9 = 65535: column 1 samples 65535 >> 16 = 0,
    // column 8 samples 7, and the last source column is never reached. Drawing at equal size is
    // thus not a plain copy. dstW and dstH must not be 0.
    const uint64_t stepX = static_cast<uint64_t>(srcW) * 65535 / dstW;
    const uint64_t stepY = static_cast<uint64_t>(srcH) * 65535 / dstH;
    for (uint64_t r = 0; r < dstH; ++r)
        for (uint64_t k = 0; k < dstW; ++k) {
            const int64_t dx = x + static_cast<int64_t>(k), dy = y + static_cast<int64_t>(r);
            const int64_t sx = srcX + static_cast<int64_t>((k * stepX) >> 16);
            const int64_t sy = srcY + static_cast<int64_t>((r * stepY) >> 16);
            // Positions are signed 64-bit numbers, so a rectangle that starts left of or above
            // either image gives negative values that are caught here instead of wrapping round.
            if (dx < 0 || dy < 0 || dx >= destination.GetWidth() || dy >= destination.GetHeight() ||
                sx < 0 || sy < 0 || sx >= source.GetWidth() || sy >= source.GetHeight())
                continue;
            const uint32_t v = PixelAt(source, static_cast<int>(sx), static_cast<int>(sy));
            if (!transparent(v))
                SetPixelAt(destination, static_cast<int>(dx), static_cast<int>(dy), v);
        }
}

}  // namespace

TEST(SpriteScaledBlit, SamplesAsTheLibraryAndLeavesOutTheKey)
{
    struct Scale {
        const char* name;
        int x, y, srcW, srcH, srcX, srcY;
        unsigned long dstW, dstH;
    };
    // A source size of -1 stands for the whole sprite. The last entry asks for columns -2 to 9 and
    // rows -1 to 8 of a 9 x 7 sprite, so it passes the source on all four sides.
    const Scale scales[] = {
        {"twice the size", 1, 1, -1, -1, 0, 0, 18, 14},
        {"equal size", 3, 2, -1, -1, 0, 0, 9, 7},
        {"shrunk", 0, 0, -1, -1, 0, 0, 5, 3},
        {"part of the source", 2, 2, 4, 3, 3, 2, 12, 9},
        {"cut at the top left of the destination", -5, -4, -1, -1, 0, 0, 18, 14},
        {"cut at the bottom right of the destination", 10, 9, -1, -1, 0, 0, 27, 21},
        {"wholly outside the destination", 25, 2, -1, -1, 0, 0, 9, 7},
        {"source rectangle past the source", 0, 0, 12, 10, -2, -1, 20, 16},
    };
    const struct {
        int depth;
        uint32_t key;
    } depths[] = {{16, 0x07E0}, {15, 0x03E0}, {24, 0x00FF00}};
    for (const auto& d : depths) {
        std::unique_ptr<Sprite> sprite = NewSprite(9, 7, d.depth);
        std::mt19937 random(static_cast<uint32_t>(d.depth));
        Scatter(*sprite, random, d.key, 0.4);
        sprite->SetTransparentColor(0x00FF00);
        const uint32_t key = d.key;
        for (const Scale& s : scales) {
            SCOPED_TRACE(std::to_string(d.depth) + " bits, " + s.name);
            random.seed(9);
            std::unique_ptr<PLImage> drawn = NewCanvas(d.depth, random);
            random.seed(9);
            std::unique_ptr<PLImage> model = NewCanvas(d.depth, random);
            // The return value is 1 even for the scale that lies wholly outside, so it doesn't
            // tell whether anything was drawn; only the buffers do.
            EXPECT_EQ(sprite->BlitScaled(drawn.get(), s.x, s.y, s.srcW, s.srcH, s.srcX, s.srcY, s.dstW, s.dstH), 1);
            // ModelScaled has no notion of -1, so the sprite's real size is put in here.
            ModelScaled(*sprite, *model, s.x, s.y, s.srcW == -1 ? 9 : s.srcW, s.srcH == -1 ? 7 : s.srcH,
                        s.srcX, s.srcY, s.dstW, s.dstH, [key](uint32_t v) { return v == key; });
            EXPECT_EQ(Buffer(*drawn), Buffer(*model));
        }
    }
}

TEST(SpriteScaledBlit, DrawsNothingAtOtherDepthsOrFromRunLengthImages)
{
    std::mt19937 random(2);
    for (int depth : {8, 32}) {
        std::unique_ptr<Sprite> sprite = NewSprite(9, 7, depth);
        Scatter(*sprite, random, 0, 0.0);
        std::unique_ptr<PLImage> canvas = NewCanvas(depth, random);
        const std::vector<unsigned char> before = Buffer(*canvas);
        // At these depths nothing is drawn and the call still returns 1, so the buffer must be
        // compared to notice it.
        EXPECT_EQ(sprite->BlitScaled(canvas.get(), 0, 0, -1, -1, 0, 0, 18, 14), 1);
        EXPECT_EQ(Buffer(*canvas), before) << depth;
    }
    std::unique_ptr<Sprite> rows = KeyedSprite(9, 7, 1);
    std::unique_ptr<PLImage> stream(rows->Convert(PL_IMAGE_RLE, 16, 0));
    std::unique_ptr<PLImage> canvas = NewCanvas(16, random);
    const std::vector<unsigned char> before = Buffer(*canvas);
    EXPECT_EQ(stream->BlitScaled(canvas.get(), 0, 0, -1, -1, 0, 0, 18, 14), 1);
    EXPECT_EQ(Buffer(*canvas), before);
}

namespace {

// Where row `row` of a clean stream begins.
size_t RowStart(const PLImage& stream, int row, bool table)
{
    const unsigned char* bytes = stream.GetPixelBuffer();
    size_t at = 0;
    // Walks the packets of the rows before the wanted one. A skip has no data, a literal of h
    // pixels has h index bytes or 2h colour bytes, and 0 ends the row. For 81 02 11 11 22 22 00 in
    // the plain form, row 1 begins at 7. Nothing is checked against the size, so it may only be
    // used while the packet layout is intact.
    for (int y = 0; y < row; ++y)
        for (unsigned int h = bytes[at++]; h != 0; h = bytes[at++])
            if ((h & 0x80) == 0)
                at += table ? h : h * 2u;
    return at;
}

}  // namespace

TEST(SpriteRunLengthBlit, DrawsAStreamRewrittenBetweenBlitsAsItNowIs)
{
    // Later blits draw from a prepared form; whatever is rewritten in the
    // stream, a blit draws what the stream now says, damage included.
    const Placement p = Placements()[0];
    for (const StreamForm& form : kForms) {
        for (const Pattern& pattern : Patterns()) {
            if (form.depth != 16)
                continue;
            SCOPED_TRACE(std::string(form.name) + ", " + pattern.name);
            std::unique_ptr<Sprite> rows = pattern.make();
            std::unique_ptr<Sprite> stream = InForm(*rows, form);
            const bool table = (form.flags & PL_IMAGE_RLE_TABLE) != 0;
            // Draws the stream, and the model of what the decoder reads in it now.
            auto expectDrawn = [&](const char* after) {
                SCOPED_TRACE(after);
                std::vector<uint16_t> pixels(9 * 7, 0);
                std::vector<unsigned char> opaque(9 * 7, 0);
                const int decoded = PLSpriteImage::DecodeRunLength(*stream, pixels.data(), opaque.data());
                // Damage is an accepted answer, as the rewrites below may cause it. The model is
                // then built from the pixels decoded before it.
                EXPECT_TRUE(decoded == PL_SPRITE_DECODED || decoded == PL_SPRITE_DAMAGED);
                std::unique_ptr<Sprite> now = NewSprite(9, 7, 16);
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 9; ++x) {
                        const size_t i = static_cast<size_t>(y * 9 + x);
                        // Pixels not marked opaque, those after the damage included, become the
                        // key, which the model leaves out. The blit must therefore stop exactly
                        // where the decoder does.
                        SetPixelAt(*now, x, y, opaque[i] != 0 ? pixels[i] : 0x07E0u);
                    }
                std::mt19937 random(2);
                std::unique_ptr<PLImage> drawn = NewCanvas(16, random);
                random.seed(2);
                std::unique_ptr<PLImage> model = NewCanvas(16, random);
                BlitWith(*stream, *drawn, p);
                ModelBlit(*now, *model, p, [](uint32_t v) { return v == 0x07E0; }, 0);
                EXPECT_EQ(Buffer(*drawn), Buffer(*model));
            };
            expectDrawn("first blit");
            expectDrawn("second blit");
            // The bytes are changed through this pointer without any call that would tell the
            // image, so the blit itself has to notice that its prepared form no longer matches.
            unsigned char* bytes = stream->GetPixelBuffer();
            // A colour: the high byte of the last table colour, or the first
            // pixel of row 2 in the plain form.
            const size_t row2 = RowStart(*stream, 2, table);
            // The colour table stands at the end of the stream, low byte first, so the last byte
            // is the high half of its last colour. Rewriting it leaves the rows' layout as it was.
            size_t colour = stream->GetHeader()->size - 1;
            if (!table) {
                colour = row2;
                // Steps over the skips at the start of row 2 to its first literal packet; one step
                // more leads past the control byte to the first pixel's low byte. The row must
                // have an opaque pixel.
                while ((bytes[colour] & 0x80) != 0)
                    ++colour;
                ++colour;
            }
            // XOR with a non-zero number changes the byte whatever it held, so the stream surely
            // differs from the prepared one.
            bytes[colour] ^= 0x5A;
            expectDrawn("a colour rewritten");
            expectDrawn("a colour rewritten, drawn again");
            // The rows' layout: row 4's first control byte, then the stream's.
            const size_t row4 = RowStart(*stream, 4, table);
            // The value is picked to differ from the present one. Row 4 now begins with a skip of
            // 1 or 2, and if a literal stood there, its pixel data is read as control bytes from
            // here on. The stream keeps its length in either case.
            bytes[row4] = bytes[row4] == 0x81 ? 0x82 : 0x81;
            expectDrawn("row 4 begun with another skip");
            // Changes the first byte on top of the earlier rewrites, which are not undone, so the
            // damage can now begin in the top row.
            bytes[0] = bytes[0] == 0x01 ? 0x02 : 0x01;
            expectDrawn("the stream begun with another literal packet");
            expectDrawn("drawn again");
        }
    }
}

TEST(SpriteRunLengthBlit, CopiesOpaqueRunsOfEveryLength)
{
    // Row 0: opaque runs of 1 to 70 pixels, each after one transparent
    // pixel; row 1 the same runs from the longest down, row 2 transparent.
    const int width = 70 + 70 * 71 / 2;
    std::unique_ptr<Sprite> source = NewSprite(width, 3, 16);
    for (int row = 0; row < 2; ++row) {
        int x = 0;
        for (int i = 1; i <= 70; ++i) {
            // Row 0 has runs of 1, 2, up to 70 pixels and row 1 of 70 down to 1. Each row is thus
            // 70 transparent pixels and 70 * 71 / 2 = 2485 opaque ones, 2555 in all, and x ends
            // exactly at the width.
            const int run = row == 0 ? i : 71 - i;
            SetPixelAt(*source, x++, row, 0x07E0);
            // The value is taken from the column, so all opaque pixels of a row differ and a run
            // copied from the wrong place shows. The largest is 4096 + 2554 = 6650, and none is
            // the key.
            for (int k = 0; k < run; ++k, ++x)
                SetPixelAt(*source, x, row, static_cast<uint32_t>(0x1000 + x));
        }
    }
    for (int x = 0; x < width; ++x)
        SetPixelAt(*source, x, 2, 0x07E0);
    source->SetTransparentColor(0x00FF00);
    std::unique_ptr<Sprite> stream(static_cast<Sprite*>(source->Convert(PL_IMAGE_RLE, 16, 0)));
    // Draws at x = 0, 1 and 2, so each run length also begins at other positions in the
    // destination row. The canvas is two columns wider and one row higher than the sprite, so
    // nothing is clipped.
    for (int at = 0; at < 3; ++at) {
        PLImage drawn, model;
        drawn.Create(PL_IMAGE_UNCOMPRESSED, width + 2, 4, 16, -1, nullptr);
        model.Create(PL_IMAGE_UNCOMPRESSED, width + 2, 4, 16, -1, nullptr);
        std::memset(drawn.GetPixelBuffer(), 0x5A, drawn.GetHeader()->size);
        std::memset(model.GetPixelBuffer(), 0x5A, model.GetHeader()->size);
        const Placement p{"whole", at, at % 2, -1, -1, 0, 0, CRect(0, 0, width + 2, 4), 0, 0};
        BlitWith(*stream, drawn, p);
        ModelBlit(*source, model, p, [](uint32_t v) { return v == 0x07E0; }, 0);
        EXPECT_EQ(Buffer(drawn), Buffer(model)) << at;
    }
}
