// Tests of the bitmap font: loading through the host manager, glyph lookup,
// measuring and drawing.
#include "font/PLBitmapFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "anim/PLAnimation.h"
#include "core/PLManager.h"
#include "image/PLImage.h"

namespace {

// Checks how a bitmap font loads, measures and draws, using animations built in memory. A test
// puts an animation into the fixture's manager under a name, and Load fetches it from there; the
// frame number in layer 0 is the character code, and the frame names the image record that holds
// the glyph. The loaded font owns the animation, while the glyph images stay with the test and
// must outlive it. Most drawing checks read the blits that the glyph images record; the last test
// compares real pixels.
static_assert(!std::is_copy_constructible<PLBitmapFont>::value, "fonts own their animation");
// Two fonts holding one animation would both release it.
static_assert(!std::is_copy_assignable<PLBitmapFont>::value, "fonts own their animation");

// A glyph image that records the blits it is asked for instead of drawing.
struct BlitCall {
    PLImage* destination;
    int x, y, width, height, srcX, srcY;
    // Only the address is kept, so tests can check that the caller's own rectangle was passed on;
    // it is valid no longer than that rectangle.
    CRect* clip;
    int originX, originY, first, second;
};

// Relies on the font drawing through the virtual Blit of the glyph image, so an empty list means
// that the glyph was not drawn.
class RecordingImage : public PLImage {
public:
    void Blit(PLImage* destination, int x, int y, int width, int height, int srcX, int srcY, CRect& clip,
              int originX, int originY, int first, int second) override
    {
        calls.push_back({destination, x, y, width, height, srcX, srcY, &clip, originX, originY, first, second});
    }
    std::vector<BlitCall> calls;
};

// Counts destroyed animations, to see that the font releases the ones it
// owns exactly once.
int destroyedAnimations = 0;

// The base destructor is virtual, so deleting through a PLAnimation pointer counts too. The
// counter is shared by the whole program, and a test that reads it must reset it first.
class CountedAnimation : public PLAnimation {
public:
    ~CountedAnimation() override { ++destroyedAnimations; }
};

// Hands out the animations the test prepared, by name, once each.
class FontManager : public PLManager {
public:
    using PLManager::LoadAnimation;
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override
    {
        // Noted before the lookup, so requests for unknown names are recorded as well.
        requests.push_back(name);
        imageManagers.push_back(images);
        auto found = animations.find(name);
        if (found == animations.end())
            return nullptr;
        PLAnimation* animation = found->second;
        // Taking the entry out hands ownership to the caller; left in, the destructor below would
        // delete the animation a second time. The pointer is copied first because erasing
        // invalidates the iterator.
        animations.erase(found);
        return animation;
    }
    ~FontManager() override
    {
        for (auto& entry : animations)
            delete entry.second;
    }
    // Owns the animations not yet handed out. Storing over an entry that is still waiting would
    // leak it.
    std::map<std::string, PLAnimation*> animations;
    std::vector<std::string> requests;
    std::vector<PLImageManager*> imageManagers;
};

// The code is also the frame number, so it must be below the number of frames of the animation.
// Only the width has a trimmed form here; images are created at their full height.
struct GlyphSpec {
    int code;
    int width;       // after trimming
    int origWidth;   // before trimming
    int origHeight;
};

class PLBitmapFontTest : public testing::Test {
protected:
    // An animation of `frames` frames in one layer, with the given glyphs;
    // the glyph images belong to the fixture.
    PLAnimation* MakeAnimation(int frames, const std::vector<GlyphSpec>& glyphs, int width = 12, int height = 16)
    {
        // Ownership passes to the caller, which puts the animation into the manager's map.
        PLAnimation* animation = new CountedAnimation;
        animation->SetSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        animation->SetNumberOfFrames(frames);
        // The new layer must be number 0, since the frames below are set in layer 0.
        EXPECT_EQ(animation->LayerAdd(0, -1), 0);
        for (const GlyphSpec& spec : glyphs) {
            // Position -1 appends the record; the index returned is what the frame must name to
            // reach this image.
            const int index = animation->ImageNameAdd(("glyph" + std::to_string(spec.code)).c_str(), -1);
            animation->ImageNameGet_s(index)->image = NewGlyph(spec);
            animation->FrameGet(0, spec.code)->image = static_cast<int16_t>(index);
        }
        return animation;
    }

    RecordingImage* NewGlyph(const GlyphSpec& spec)
    {
        // The list owns the image and glyphOf only points to it. When a code is made again, as by
        // a second LoadStandardFont, glyphOf turns to the newer image while the older one stays
        // alive.
        images.push_back(std::make_unique<RecordingImage>());
        RecordingImage* image = images.back().get();
        image->Create(PL_IMAGE_UNCOMPRESSED, spec.width, spec.origHeight, 16, -1, nullptr);
        // Create was given the trimmed width only, so the untrimmed size is written to the header
        // separately. The font reads it for the space's advance and for text heights.
        image->GetHeader()->origWidth = static_cast<uint16_t>(spec.origWidth);
        image->GetHeader()->origHeight = static_cast<uint16_t>(spec.origHeight);
        glyphOf[spec.code] = image;
        return image;
    }

    // A font loaded from an animation with the standard glyph set.
    void LoadStandardFont(PLBitmapFont& font)
    {
        // 201 frames cover codes 0 to 200, so 200 is the last code with a frame. The entry is
        // refilled on each call because loading takes it out.
        manager.animations["standard"] = MakeAnimation(201, standardGlyphs);
        ASSERT_EQ(font.Load("standard"), 1);
    }

    // A 5, B 7, space 2 (6 before trimming), code 200 9; C and the other
    // codes below 201 have frames without images.
    const std::vector<GlyphSpec> standardGlyphs = {
        {'A', 5, 8, 14}, {'B', 7, 7, 11}, {' ', 2, 6, 3}, {200, 9, 9, 20}};

    // Declared before the manager, so the glyph images outlive the
    // animations the manager still holds.
    std::vector<std::unique_ptr<RecordingImage>> images;
    std::map<int, RecordingImage*> glyphOf;
    // Its construction registers it as the PLManager instance, which is how Load reaches it
    // without being given a manager.
    FontManager manager;
};

}  // namespace

TEST_F(PLBitmapFontTest, NewFontHasDefaultsAndNoGlyphs)
{
    PLBitmapFont font;
    // A font never loaded has a null name, not an empty one.
    EXPECT_EQ(font.GetFontName(), nullptr);
    EXPECT_EQ(font.GetTextSpacing(), 1);
    EXPECT_EQ(font.GetLineSpacing(), 1);
    EXPECT_EQ(font.GetAnimation(), nullptr);
    // Negative spacing is kept as given, not raised to zero.
    font.SetTextSpacing(-4);
    font.SetLineSpacing(9);
    EXPECT_EQ(font.GetTextSpacing(), -4);
    EXPECT_EQ(font.GetLineSpacing(), 9);
}

TEST_F(PLBitmapFontTest, LoadAsksTheHostManagerByName)
{
    PLBitmapFont font;
    manager.animations["Title Font"] = MakeAnimation(128, {});
    // Fetched before Load, which removes the map entry.
    PLAnimation* given = manager.animations["Title Font"];
    std::string name = "Title Font";
    EXPECT_EQ(font.Load(name.c_str()), 1);
    // Changing the caller's string shows that the font keeps a copy of the name.
    name = "changed";
    EXPECT_STREQ(font.GetFontName(), "Title Font");
    EXPECT_EQ(font.GetAnimation(), given);
    EXPECT_EQ(manager.requests, std::vector<std::string>{"Title Font"});
    EXPECT_EQ(manager.imageManagers, std::vector<PLImageManager*>{nullptr});
}

TEST_F(PLBitmapFontTest, FailedReloadKeepsTheNewNameAndDropsTheGlyphs)
{
    // Earlier tests have raised the shared counter, so it starts again from zero.
    destroyedAnimations = 0;
    {
        PLBitmapFont font;
        LoadStandardFont(font);
        EXPECT_EQ(font.GetStringWidth("A"), 5);

        EXPECT_EQ(font.Load("unknown"), 0);
        // The old animation is released even though nothing takes its place.
        EXPECT_EQ(destroyedAnimations, 1);
        EXPECT_STREQ(font.GetFontName(), "unknown");
        EXPECT_EQ(font.GetAnimation(), nullptr);
        EXPECT_EQ(font.GetStringWidth("A"), 0);

        LoadStandardFont(font);
        // The font held no animation after the failed load, so this load has nothing to release.
        EXPECT_EQ(destroyedAnimations, 1);
    }
    EXPECT_EQ(destroyedAnimations, 2);
}

TEST_F(PLBitmapFontTest, LoadWithoutHostManagerFails)
{
    PLManager* registered = PLManager::GetInstance();
    // The fixture's manager must be the registered one at first, or the null check below would
    // prove nothing.
    ASSERT_EQ(registered, &manager);
    {
        // A manager that is destroyed leaves none registered.
        FontManager gone;
    }
    ASSERT_EQ(PLManager::GetInstance(), nullptr);
    PLBitmapFont font;
    EXPECT_EQ(font.Load("standard"), 0);
    // The name is stored although no manager could be asked.
    EXPECT_STREQ(font.GetFontName(), "standard");
    EXPECT_EQ(font.GetAnimation(), nullptr);
    EXPECT_TRUE(manager.requests.empty());
}

// Each glyph adds its trimmed width plus the spacing, the space its untrimmed width, and one
// spacing comes off at the end: A B with spacing 2 gives 5 + 2 + 6 + 2 + 7 + 2 - 2 = 22. Codes
// without a glyph add nothing, so CC leaves just minus the spacing, while an empty text is 0
// whatever the spacing. Codes above 127 must be read as unsigned, or \xC8 would be -56 instead of
// 200.
TEST_F(PLBitmapFontTest, StringWidthSumsAdvancesLessOneSpacing)
{
    struct Case {
        const char* text;
        int spacing;
        int width;
    } cases[] = {
        {"", 1, 0},
        {"", 5, 0},
        {"A", 1, 5},
        {"AB", 1, 13},
        {"AB", 0, 12},
        {"A B", 0, 18},       // the space advances by its untrimmed width
        {"A B", 2, 22},
        {"CC", 1, -1},        // no glyphs: minus the spacing
        {"CC", 3, -3},
        {"ACB", 1, 13},       // C is skipped
        {"A\xC8", 2, 16},     // code 200
        {"\xFA", 1, -1},      // code 250 is beyond the 201 frames
        {"\n", 1, -1},
        {"AA", -2, 8},
    };
    PLBitmapFont font;
    LoadStandardFont(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" spacing " << c.spacing);
        font.SetTextSpacing(c.spacing);
        EXPECT_EQ(font.GetStringWidth(c.text), c.width);
    }
}

// The maximum starts at 0, so a text without glyphs gives 0 here and not a negative value as the
// width does. The space counts with its own height of 3.
TEST_F(PLBitmapFontTest, StringHeightIsTheTallestGlyphBeforeTrimming)
{
    struct Case {
        const char* text;
        int height;
    } cases[] = {{"", 0}, {"CC", 0}, {" ", 3}, {"AB", 14}, {"B A", 14}, {"B\xC8", 20}, {"\xFA", 0}};
    PLBitmapFont font;
    LoadStandardFont(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(font.GetStringHeight(c.text), c.height);
    }
}

TEST_F(PLBitmapFontTest, DisplayStringBlitsEachGlyphThroughItsOwnImage)
{
    PLBitmapFont font;
    LoadStandardFont(font);
    font.SetTextSpacing(2);
    PLImage destination;
    CRect clip(1, 2, 300, 400);

    // C moves the pen by neither a width nor a spacing, so B follows the space directly.
    font.DisplayString(&destination, "A CB\xC8", 10, 20, clip, 5, 6, 0xABCD);

    // A at 10; the space at 17 (5 + 2); C has no glyph; B at 25 (17 + 6 + 2);
    // code 200 at 34 (25 + 7 + 2).
    const std::vector<std::pair<int, int>> expected = {{'A', 10}, {' ', 17}, {'B', 25}, {200, 34}};
    for (const auto& [code, x] : expected) {
        SCOPED_TRACE(code);
        const std::vector<BlitCall>& calls = glyphOf[code]->calls;
        // Has to stop the test on failure, as the next line reads the first call.
        ASSERT_EQ(calls.size(), 1u);
        const BlitCall& call = calls[0];
        EXPECT_EQ(call.destination, &destination);
        EXPECT_EQ(call.x, x);
        EXPECT_EQ(call.y, 20);
        // The font passes -1 for both sizes instead of the glyph's own; the pixel test at the end
        // shows that the library blit then draws the whole glyph.
        EXPECT_EQ(call.width, -1);
        EXPECT_EQ(call.height, -1);
        EXPECT_EQ(call.srcX, 0);
        EXPECT_EQ(call.srcY, 0);
        EXPECT_EQ(call.clip, &clip);
        EXPECT_EQ(call.originX, 5);
        EXPECT_EQ(call.originY, 6);
        // The last argument of DisplayString arrives as the first of the two trailing values, and
        // the second is 0.
        EXPECT_EQ(call.first, 0xABCD);
        EXPECT_EQ(call.second, 0);
    }
    // The width reaches from the first pen position to the end of the last glyph.
    EXPECT_EQ(font.GetStringWidth("A CB\xC8"), 34 - 10 + 9);
}

TEST_F(PLBitmapFontTest, TextWithoutGlyphsDrawsNothing)
{
    PLBitmapFont loaded;
    LoadStandardFont(loaded);
    PLBitmapFont empty;
    PLImage destination;
    CRect clip(0, 0, 100, 100);
    for (const char* text : {"", "CCC", "\xFA\xFF", "AB"}) {
        // The empty font has no glyph for anything.
        empty.DisplayString(&destination, text, 0, 0, clip, 0, 0, 0);
        // The loaded font would draw AB, so only the empty font is given it.
        if (std::string(text) != "AB")
            loaded.DisplayString(&destination, text, 0, 0, clip, 0, 0, 0);
    }
    // A null destination or a null text is accepted and draws nothing, even where the font has the
    // glyphs.
    loaded.DisplayString(nullptr, "AB", 0, 0, clip, 0, 0, 0);
    loaded.DisplayString(&destination, nullptr, 0, 0, clip, 0, 0, 0);
    for (const auto& image : images)
        EXPECT_TRUE(image->calls.empty());
}

TEST_F(PLBitmapFontTest, FontWithoutAnimationMeasuresZero)
{
    PLBitmapFont font;
    // Starts nonzero to show that GetSize writes zeros instead of leaving the size alone.
    CSize size(3, 4);
    font.GetSize(size);
    EXPECT_EQ(size, CSize(0, 0));
    EXPECT_EQ(font.GetStringWidth("AB"), 0);
    EXPECT_EQ(font.GetStringHeight("AB"), 0);
    EXPECT_EQ(font.GetGlyph('A'), nullptr);
}

TEST_F(PLBitmapFontTest, FramesThatNameNoImageHaveNoGlyph)
{
    PLAnimation* animation = MakeAnimation(100, {{'A', 5, 5, 10}});
    // Only record 0 exists at this point, and record 1 is added below, so 5 stays out of range.
    animation->FrameGet(0, 'B')->image = 5;       // beyond the records
    animation->FrameGet(0, 'C')->image = -7;      // negative but not -1
    animation->ImageNameAdd("unbound", -1);         // record 1, no image
    animation->FrameGet(0, 'D')->image = 1;
    manager.animations["broken"] = animation;
    // Frames but no layer at all.
    PLAnimation* layerless = new CountedAnimation;
    layerless->SetNumberOfFrames(100);
    manager.animations["layerless"] = layerless;

    PLBitmapFont font;
    ASSERT_EQ(font.Load("broken"), 1);
    // Only A counts: 5 + 1 - 1 with the default spacing of 1.
    EXPECT_EQ(font.GetStringWidth("ABCD"), 5);
    EXPECT_EQ(font.GetStringHeight("BCD"), 0);
    PLBitmapFont bare;
    ASSERT_EQ(bare.Load("layerless"), 1);
    // An animation without a glyph gives minus the spacing, unlike a font without an animation,
    // which gives 0.
    EXPECT_EQ(bare.GetStringWidth("AB"), -1);
    EXPECT_EQ(bare.GetStringHeight("AB"), 0);

    PLImage destination;
    CRect clip(0, 0, 10, 10);
    font.DisplayString(&destination, "BCD", 0, 0, clip, 0, 0, 0);
    bare.DisplayString(&destination, "A", 0, 0, clip, 0, 0, 0);
    EXPECT_TRUE(glyphOf['A']->calls.empty());
}

// The height is the cell's 16 plus the untrimmed height of glyph 128 less that of A: 16 + 10 - 14
// = 12, or 16 + 30 - 14 = 32. With either glyph missing it stays 16, and the width is the cell's
// in each case.
TEST_F(PLBitmapFontTest, SizeIsTheCellCorrectedByGlyph128AgainstA)
{
    struct Case {
        const char* label;
        int frames;
        std::vector<GlyphSpec> glyphs;
        int height;
    } cases[] = {
        {"128 frames keep the cell height", 128, {{'A', 5, 5, 14}, {127, 5, 5, 10}}, 16},
        {"a shorter glyph 128 lowers it", 129, {{'A', 5, 5, 14}, {128, 5, 5, 10}}, 12},
        {"a taller glyph 128 raises it", 200, {{'A', 5, 5, 14}, {128, 5, 5, 30}}, 32},
        {"no glyph 128", 129, {{'A', 5, 5, 14}}, 16},
        {"no A", 129, {{128, 5, 5, 10}}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The name can be used again each round because a successful Load has taken the previous
        // entry out.
        manager.animations["sized"] = MakeAnimation(c.frames, c.glyphs, 12, 16);
        PLBitmapFont font;
        ASSERT_EQ(font.Load("sized"), 1);
        CSize size;
        font.GetSize(size);
        EXPECT_EQ(size, CSize(12, c.height));
    }
}

TEST_F(PLBitmapFontTest, GlyphsDrawThroughTheLibraryBlitAtTheirTrimOffsets)
{
    // Two real 16-bit glyphs: "A" is 2 x 1 trimmed from 4 x 1 at offset 1,
    // "B" is 1 x 1 untrimmed.
    auto glyphA = std::make_unique<PLImage>();
    glyphA->Create(PL_IMAGE_UNCOMPRESSED, 2, 1, 16, -1, nullptr);
    glyphA->GetHeader()->xOffset = 1;
    glyphA->GetHeader()->origWidth = 4;
    auto glyphB = std::make_unique<PLImage>();
    glyphB->Create(PL_IMAGE_UNCOMPRESSED, 1, 1, 16, -1, nullptr);
    for (PLImage* glyph : {glyphA.get(), glyphB.get()}) {
        for (int x = 0; x < glyph->GetWidth(); ++x) {
            // The two pixels of A differ, so a swapped or shifted column would show.
            const uint16_t value = glyph == glyphA.get() ? 0xAAA0 + x : 0xBBBB;
            std::memcpy(glyph->GetPixelAddress(x, 0), &value, 2);
        }
    }
    PLAnimation* animation = new CountedAnimation;
    animation->SetNumberOfFrames(128);
    animation->LayerAdd(0, -1);
    animation->ImageNameAdd("A", -1);
    animation->ImageNameAdd("B", -1);
    // Records 0 and 1 follow the order of the two ImageNameAdd calls. The images stay owned by the
    // local pointers, which are declared before the font and so outlive it.
    animation->ImageNameGet_s(0)->image = glyphA.get();
    animation->ImageNameGet_s(1)->image = glyphB.get();
    animation->FrameGet(0, 'A')->image = 0;
    animation->FrameGet(0, 'B')->image = 1;
    manager.animations["real"] = animation;

    PLImage destination;
    destination.Create(PL_IMAGE_UNCOMPRESSED, 10, 3, 16, -1, nullptr);
    // Cleared so that untouched pixels can be checked as 0.
    std::memset(destination.GetPixelBuffer(), 0, destination.GetHeader()->size);
    PLBitmapFont font;
    ASSERT_EQ(font.Load("real"), 1);
    // Without spacing A starts right where B ends, at pen 101 + 1 = 102.
    font.SetTextSpacing(0);
    // The clip rectangle's corner (100, 50) lies at (1, 1) of the destination.
    CRect clip(100, 50, 109, 52);
    font.DisplayString(&destination, "BA", 101, 50, clip, 1, 1, 7);

    // B lands at column 1 + 1; A follows B's width at pen 102 and is moved
    // by its offset 1 to column 4.
    uint16_t row[10];
    std::memcpy(row, destination.GetPixelAddress(0, 1), sizeof row);
    // B is at 101 - 100 + 1 = 2, and A at 102 - 100 + 1 + 1 = 4 and 5; column 3 is the part
    // trimmed off A's left side.
    const uint16_t expected[10] = {0, 0, 0xBBBB, 0, 0xAAA0, 0xAAA1, 0, 0, 0, 0};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(row[x], expected[x]) << "column " << x;
    // The row above the clip rectangle's corner must stay untouched.
    uint16_t other[10];
    std::memcpy(other, destination.GetPixelAddress(0, 0), sizeof other);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(other[x], 0) << "row 0 column " << x;
}
