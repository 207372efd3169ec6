// Tests of the animation text: the exact Export text and how Import reads
// keywords, layers, frames and image names.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/PLAnimation.h"
#include "text/tokenFile.h"

namespace {

// Shared by all tests here. One test expects 0 without setting it first, so a test that provokes
// reports has to put it back to 0 when it is done.
int reportCount = 0;

// Takes variable arguments to fit the reader's error function. The message is ignored; the tests
// only ask how many reports came.
void CountReport(const char*, ...)
{
    ++reportCount;
}

std::string Export(PLAnimation& animation)
{
    // A tmpfile is opened in binary mode, so line ends come back just as Export wrote them and the
    // text can be compared exactly.
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(animation.Export(file), 1);
    // The length is the file position after Export, so it must be read before the rewind.
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

int Import(PLAnimation& animation, const std::string& text)
{
    tokenFile reader;
    // The memory file gets the length explicitly and needs no terminator. The text belongs to the
    // caller and outlives the reader, which is gone when this function returns.
    reader.open(new CMemFile(static_cast<const void*>(text.data()), static_cast<uint32_t>(text.size())));
    reader.setTokenErrorFunction(CountReport);
    return animation.Import(&reader);
}

// Export starts with this line. To the reader it is a comment, so an exported text can be imported
// without removing it.
const char kRule[] = "//--------------------------------------------------------------------------\n";

TEST(PLAnimationTextTest, ExportsTheExampleText)
{
    PLAnimation animation;
    animation.SetName("walk");
    animation.SetFPS(12);
    animation.SetLoopFlags(1);
    animation.SetSize(32, 48);
    animation.ImageNameAdd("walk:I1", -1);
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(0, -1);
    // 23 zero bytes are one record of the default frame size. Image 0 names the first record,
    // while the frame that is not set keeps -1 and is written as "@".
    std::vector<unsigned char> frame(23, 0);
    animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(frame.data()), 0);

    // The name "walk" does not appear. Two blanks stand between the keyword and Flags, and the
    // comparison is exact, so changing the spacing in Export breaks this test.
    EXPECT_EQ(Export(animation), std::string(kRule) +
                                     "Animation  Flags 1\n"
                                     "  FPS 12\n"
                                     "  FrameSize 32 48\n"
                                     "  Layer 0\n"
                                     "    Frame 0 0 walk:I1\n"
                                     "      Flags 0\n"
                                     "    Frame 0 0 @\n"
                                     "      Flags 0\n"
                                     "  End\n"
                                     "End\n");
}

TEST(PLAnimationTextTest, ExportsSignedValuesBlanksAndMissingImages)
{
    PLAnimation empty;
    empty.SetFPS(5);
    // Without a size and layers, the FrameSize line and the layer blocks are left out, while Flags
    // and FPS are written even when they are 0.
    EXPECT_EQ(Export(empty), std::string(kRule) + "Animation  Flags 0\n  FPS 5\nEnd\n");

    PLAnimation animation;
    animation.ImageNameAdd("my sprite", -1);
    animation.SetNumberOfFrames(2);
    // Layer ids are unsigned in memory but written as signed numbers, so 0xFFFFFFFE comes out as
    // -2.
    animation.LayerAdd(0xFFFFFFFE, -1);
    PLAnimationFrame* frame = animation.FrameGet(0, 0);
    frame->image = 0;
    frame->x = -5;
    frame->y = 300;
    frame->flags = -2;
    // Only one image name exists. An index without a record is written as "@", the same as -1, so
    // the difference is lost in the text.
    animation.FrameGet(0, 1)->image = 7;  // names no record
    EXPECT_EQ(Export(animation), std::string(kRule) +
                                     "Animation  Flags 0\n"
                                     "  FPS 0\n"
                                     "  Layer -2\n"
                                     "    Frame -5 300 my^sprite\n"
                                     "      Flags -2\n"
                                     "    Frame 0 0 @\n"
                                     "      Flags 0\n"
                                     "  End\n"
                                     "End\n");
}

TEST(PLAnimationTextTest, ImportReadsKeywordsInAnyCase)
{
    // The same statements in three spellings must give the same values. The "x" stands where a
    // name may follow the keyword and is dropped.
    for (const char* text : {"ANIMATION x FPS 9 FRAMESIZE 10 20 FLAGS 3 END",
                             "animation x fps 9 framesize 10 20 flags 3 end",
                             "Animation x Fps 9 FrameSize 10 20 Flags 3 End"}) {
        SCOPED_TRACE(text);
        PLAnimation animation;
        EXPECT_EQ(Import(animation, text), 1);
        EXPECT_EQ(animation.GetFPS(), 9);
        EXPECT_EQ(animation.GetWidth(), 10u);
        EXPECT_EQ(animation.GetHeight(), 20u);
        EXPECT_EQ(animation.GetLoopFlags(), 3u);
    }
}

TEST(PLAnimationTextTest, ImportRefusesTextsThatDoNotStartWithAnimation)
{
    for (const char* text : {"", "   // only a comment\n", "ANIMATIONS x FPS 9", "FPS 9 ANIMATION x", "\"\" FPS 9"}) {
        SCOPED_TRACE(text);
        PLAnimation animation;
        animation.SetFPS(4);
        EXPECT_EQ(Import(animation, text), 0);
        // The old rate of 4 remains, so a refused text has changed nothing, even where a valid FPS
        // statement follows the wrong first word.
        EXPECT_EQ(animation.GetFPS(), 4);
    }
    PLAnimation animation;
    EXPECT_EQ(animation.Import(nullptr), 0);
}

TEST(PLAnimationTextTest, ImportSkipsWordsThatAreNoKeywords)
{
    PLAnimation animation;
    // FRAMES and its 7 are passed over, and so is Frame with its numbers, because no layer is
    // open. FPS 8 is taken, and End closes the animation, so FPS 9 is never read.
    EXPECT_EQ(Import(animation, "Animation x FRAMES 7 Frame 1 2 3 FPS 8 End FPS 9"), 1);
    EXPECT_EQ(animation.GetFPS(), 8);
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
    // Unknown words are no errors: they are skipped without a call to the error function.
    EXPECT_EQ(reportCount, 0);
}

TEST(PLAnimationTextTest, ImportBuildsLayersAndFrames)
{
    PLAnimation animation;
    // Larger than the base record by 17 bytes, so the test can also check that imported frames
    // start with cleared caller's bytes.
    animation.SetFrameStructureSize(27);
    EXPECT_EQ(Import(animation,
                     "Animation walk\n"
                     "  Layer 4\n"
                     "    Frame 1 2 A  Flags 5\n"
                     "    Frame -3 4 b  Flags 6 Flags 7\n"
                     "    Frame 5 6 @\n"
                     "  End\n"
                     "  Layer 8 Flags 99 Frame 7 8 a End\n"
                     "End\n"),
              1);
    ASSERT_EQ(animation.GetNumberOfLayers(), 2);
    // The longest layer decides the count. Layer 8 has a single frame in the text and is filled up
    // with cleared ones, which is why its images are {0, -1, -1}.
    EXPECT_EQ(animation.GetNumberOfFrames(), 3);
    EXPECT_EQ(animation.LayerGet(0)->id, 4u);
    EXPECT_EQ(animation.LayerGet(1)->id, 8u);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{0, -1, -1}));
    // "A" and "a" become one record, since names are put in lower case before they are looked up.
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"a", "b"}));
    const PLAnimationFrame* second = animation.FrameGet(0, 1);
    EXPECT_EQ(+second->x, -3);
    EXPECT_EQ(+second->y, 4);
    // Two FLAGS statements follow this frame, and the later one wins: 6, then 7.
    EXPECT_EQ(+second->flags, 7);
    EXPECT_EQ(+animation.FrameGet(0, 0)->flags, 5);
    // FLAGS before the layer's first FRAME takes nothing.
    EXPECT_EQ(+animation.FrameGet(1, 0)->flags, 0);
    EXPECT_EQ(+animation.FrameGet(1, 1)->flags, 0);
    const unsigned char* own = reinterpret_cast<const unsigned char*>(animation.FrameGet(0, 2)) + 10;
    EXPECT_EQ(std::vector<unsigned char>(own, own + 17), std::vector<unsigned char>(17, 0));
}

TEST(PLAnimationTextTest, ImportTurnsNamesIntoImageRecordNames)
{
    struct NameCase {
        const char* token;
        const char* stored;
    };
    // Letters become lower case and "^" becomes "_". The character after the last colon turns into
    // "I" whatever it was, so "WALK:X1" is stored as "walk:I1" and "a:b:c" as "a:b:I". With
    // nothing after the colon, as in "Ends:", nothing is replaced. A quoted token keeps its blank.
    const NameCase cases[] = {
        {"my^sprite:i2", "my_sprite:I2"},
        {"WALK:X1", "walk:I1"},
        {"a:b:c", "a:b:I"},
        {"Plain", "plain"},
        {"Ends:", "ends:"},
        {"\"two words\"", "two words"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.token);
        PLAnimation animation;
        Import(animation, std::string("Animation x Layer 0 Frame 0 0 ") + c.token);
        EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{c.stored}));
    }
}

TEST(PLAnimationTextTest, ImportSharesRecordsWithExistingOnes)
{
    PLAnimation animation;
    animation.ImageNameAdd("hero:I1", -1);
    animation.SetFPS(3);
    animation.LayerAdd(1, -1);
    // Both spellings turn into "hero:I1" before the search, so they find the record already there
    // and add none.
    EXPECT_EQ(Import(animation, "Animation x Layer 2 Frame 0 0 HERO:i1 Frame 0 0 Hero:A1 End"), 1);
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"hero:I1"}));
    EXPECT_EQ(animation.GetFPS(), 3);
    EXPECT_EQ(animation.GetNumberOfLayers(), 2);
    // Import adds to what exists. The old layer stays first, and as the frame count rises from 0
    // to 2 for the new layer, it gets two cleared frames as well.
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{-1, -1}));
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{0, 0}));
}

TEST(PLAnimationTextTest, TextEndingEarlyKeepsWhatWasRead)
{
    PLAnimation animation;
    // The missing End of the layer and of the animation is no failure: the result is 1 and the
    // frame read last is kept.
    EXPECT_EQ(Import(animation, "Animation x FPS 7 Layer 1 Frame 2 3 a"), 1);
    EXPECT_EQ(animation.GetFPS(), 7);
    EXPECT_EQ(animation.GetNumberOfLayers(), 1);
    EXPECT_EQ(animation.GetNumberOfFrames(), 1);
    EXPECT_EQ(+animation.FrameGet(0, 0)->x, 2);

    PLAnimation named;
    EXPECT_EQ(Import(named, "Animation"), 1);
}

TEST(PLAnimationTextTest, MalformedNumbersGoToTheErrorFunction)
{
    reportCount = 0;
    PLAnimation animation;
    EXPECT_EQ(Import(animation, "Animation x FPS 1x2 FrameSize 4 y"), 1);
    // One report for "1x2", whose leading 1 is still used, and one for "y", which counts as 0.
    EXPECT_EQ(reportCount, 2);
    EXPECT_EQ(animation.GetFPS(), 1);
    EXPECT_EQ(animation.GetHeight(), 0u);
    // Leaves the shared counter at 0 for the test that expects no reports without resetting it.
    reportCount = 0;
}

TEST(PLAnimationTextTest, LayersBeyondTheLimitAreReadAndDropped)
{
    std::string text = "Animation x";
    for (int i = 0; i < 256; ++i)
        text += " Layer " + std::to_string(i) + " Frame 0 0 img" + std::to_string(i) + " End";
    // Placed after the layer that is dropped. Unless that layer is read through to its own End,
    // this End would close the animation and the rate would stay 0.
    text += " FPS 6";
    PLAnimation animation;
    EXPECT_EQ(Import(animation, text), 1);
    EXPECT_EQ(animation.GetNumberOfLayers(), 255);
    // The image name of the dropped 256th layer is not added either, so the two counts agree.
    EXPECT_EQ(animation.GetNumberOfImages(), 255);
    EXPECT_EQ(animation.GetFPS(), 6);
}

TEST(PLAnimationTextTest, ExportThenImportRestoresEverythingButTheName)
{
    PLAnimation original;
    original.SetName("run");
    original.SetFPS(24);
    original.SetLoopFlags(1);
    original.SetSize(100, 50);
    original.ImageNameAdd("Run:x1", -1);
    original.ImageNameAdd("run two", -1);
    original.SetNumberOfFrames(3);
    original.LayerAdd(11, -1);
    original.LayerAdd(12, -1);
    // The first frame uses record 1 on purpose, so the order of first use differs from the order
    // of the records and the renumbering becomes visible.
    const int images[2][3] = {{1, 0, -1}, {0, 0, 1}};
    for (int layer = 0; layer < 2; ++layer)
        for (int f = 0; f < 3; ++f) {
            PLAnimationFrame* frame = original.FrameGet(layer, f);
            frame->image = static_cast<int16_t>(images[layer][f]);
            // Each frame gets its own position and flags, so frames or layers that were swapped
            // could not go unnoticed. Negative y values check the sign as well.
            frame->x = static_cast<int16_t>(layer * 10 + f);
            frame->y = static_cast<int16_t>(-f);
            frame->flags = layer * 100 + f;
        }

    PLAnimation loaded;
    EXPECT_EQ(Import(loaded, Export(original)), 1);
    EXPECT_EQ(loaded.GetFPS(), 24);
    EXPECT_EQ(loaded.GetWidth(), 100u);
    EXPECT_EQ(loaded.GetHeight(), 50u);
    EXPECT_EQ(loaded.GetLoopFlags(), 1u);
    EXPECT_STREQ(loaded.GetName(), "");  // the text does not carry it
    ASSERT_EQ(loaded.GetNumberOfLayers(), 2);
    EXPECT_EQ(loaded.LayerGet(1)->id, 12u);
    // Renumbered in order of first use, names as the importer stores them.
    EXPECT_EQ(ImageNames(loaded), (std::vector<std::string>{"run_two", "run:I1"}));
    // Record 1 is met first and becomes 0, and record 0 becomes 1. So {1, 0, -1} turns into {0, 1,
    // -1}, and {0, 0, 1} into {1, 1, 0}.
    EXPECT_EQ(FrameImages(loaded, 0), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(FrameImages(loaded, 1), (std::vector<int>{1, 1, 0}));
    for (int layer = 0; layer < 2; ++layer)
        for (int f = 0; f < 3; ++f) {
            const PLAnimationFrame* frame = loaded.FrameGet(layer, f);
            EXPECT_EQ(+frame->x, layer * 10 + f);
            EXPECT_EQ(+frame->y, -f);
            EXPECT_EQ(+frame->flags, layer * 100 + f);
        }
}

TEST(PLAnimationTextTest, LoopFlagsSurviveExportThenImportWhateverTheName)
{
    // Names that would upset the reader if they stood in the text: blanks, commas, a comment mark,
    // the keyword itself and the longest name a record of this length allows.
    const std::string names[] = {"", "walk", "two words", "a, b,,c", "not//a comment", "Flags",
                                 std::string(127, 'n')};
    for (const std::string& name : names) {
        // Includes both ends of the 8-bit range, so a value cut or given a sign on the way would
        // show.
        for (int flags : {0, 1, 2, 255}) {
            SCOPED_TRACE(name + " / flags " + std::to_string(flags));
            PLAnimation original;
            original.SetName(name.c_str());
            original.SetLoopFlags(static_cast<uint8_t>(flags));
            original.SetFPS(9);
            original.ImageNameAdd("a", -1);
            original.SetNumberOfFrames(1);
            original.LayerAdd(5, -1);
            original.FrameGet(0, 0)->image = 0;
            original.FrameGet(0, 0)->flags = flags;

            PLAnimation loaded;
            // A name set beforehand shows the difference between a name that is left alone and one
            // that is emptied.
            loaded.SetName("before");
            ASSERT_EQ(Import(loaded, Export(original)), 1);
            EXPECT_STREQ(loaded.GetName(), "before");  // the text carries no name
            EXPECT_EQ(loaded.GetLoopFlags(), static_cast<uint32_t>(flags));
            EXPECT_EQ(loaded.GetFPS(), 9);
            ASSERT_EQ(loaded.GetNumberOfLayers(), 1);
            EXPECT_EQ(loaded.LayerGet(0)->id, 5u);
            EXPECT_EQ(+loaded.FrameGet(0, 0)->flags, flags);
            EXPECT_EQ(ImageNames(loaded), (std::vector<std::string>{"a"}));
        }
    }
}

TEST(PLAnimationTextTest, TheTokenAfterAnimationIsANameUnlessItIsFlags)
{
    struct Case {
        const char* text;
        uint32_t loopFlags;
        int fps;
    };
    // A 7 in the flags column means that no Flags statement was read and the earlier value stayed.
    // A rate of 0 likewise means that the text set none.
    const Case cases[] = {
        {"Animation Flags 3 FPS 4", 3, 4},       // as Export writes it
        {"ANIMATION flags 2", 2, 0},             // keywords in any case
        {"Animation hero Flags 5 FPS 4", 5, 4},  // a name, then the statement
        {"Animation FPS 12 FPS 4", 7, 4},        // a name that is another keyword: dropped, 12 skipped
        {"Animation \"Flags x\" FPS 4", 7, 4},   // one token that is not the keyword
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PLAnimation animation;
        animation.SetName("kept");
        animation.SetLoopFlags(7);
        EXPECT_EQ(Import(animation, c.text), 1);
        EXPECT_EQ(animation.GetLoopFlags(), c.loopFlags);
        EXPECT_EQ(animation.GetFPS(), c.fps);
        EXPECT_STREQ(animation.GetName(), "kept");
    }
}

TEST(PLAnimationTextTest, ImportFindsImagesAsAScanInOrderWould)
{
    // Equal names already there: the first one is used.
    PLAnimation animation;
    animation.ImageNameAdd("dup", -1);
    animation.ImageNameAdd("other", -1);
    animation.ImageNameAdd("dup", -1);
    EXPECT_EQ(Import(animation, "Animation x Layer 0 Frame 0 0 DUP Frame 0 0 new Frame 0 0 Other Frame 0 0 NEW"), 1);
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"dup", "other", "dup", "new"}));
    // "DUP" finds the first of the two equal records, 0 and not 2. "new" is missing and is added
    // as 3, and "NEW" then finds that same record.
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{0, 3, 1, 3}));

    // A derived class that puts new names first moves the records under the
    // importer: each frame still gets the index a scan finds at that moment.
    class FrontInserting : public PLAnimation {
    public:
        // Ignores the position asked for, so each new name moves all records already there up by
        // one.
        int ImageNameAdd(const char* name, int) override { return PLAnimation::ImageNameAdd(name, 0); }
    };
    FrontInserting front;
    EXPECT_EQ(Import(front, "Animation x Layer 0 Frame 0 0 a Frame 0 0 b Frame 0 0 a Frame 0 0 b Frame 0 0 c"), 1);
    EXPECT_EQ(ImageNames(front), (std::vector<std::string>{"c", "b", "a"}));
    // Frame by frame: "a" is added at 0, "b" is added at 0 and pushes "a" to 1, "a" is found at 1,
    // "b" at 0, and "c" is added at 0. An importer that remembered "a" at 0 would get the third
    // frame wrong. Frames already written are not renumbered.
    EXPECT_EQ(FrameImages(front, 0), (std::vector<int>{0, 0, 1, 0, 0}));
}

}  // namespace

namespace {

struct Skipped {
    std::string token;
    int line;
    // Lets EXPECT_EQ compare whole vectors, so order, tokens and lines are checked at once.
    bool operator==(const Skipped& o) const { return token == o.token && line == o.line; }
};

void KeepSkipped(void* context, const char* token, int line)
{
    // The context is the vector that the test passed to ImportWithReport. The token is copied into
    // a string, so the list does not depend on the reader's text.
    static_cast<std::vector<Skipped>*>(context)->push_back({token, line});
}

std::string Saved(PLAnimation& animation)
{
    CMemFile file;
    animation.Save(&file);
    // The length is passed because saved data may contain zero bytes, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

}  // namespace

// The report hears of every token the import passes over, in order, and the
// animation stores what Import stores.
TEST(PLAnimationTextTest, ImportWithReportTellsOfEverySkippedToken)
{
    const std::string text = "Animation walk\n"             // 1: the name is the format's, not skipped
                             "  FPS 12 Speed 3\n"           // 2
                             "  Layer 0\n"                  // 3
                             "    Flags 7 Frame 0 0 a:1\n"  // 4: no frame yet for these flags
                             "    Frme 1 1 b:1\n"  // 5: the typo and everything up to the next keyword
                             "    Frame 2 2 c:1 Flags 3\n"  // 6
                             "  End\n"                      // 7
                             "  12 End\n";                  // 8
    // The same text read through plain Import serves as the standard for what the import with a
    // report should store.
    PLAnimation plain;
    ASSERT_EQ(Import(plain, text), 1);

    PLAnimation reported;
    std::vector<Skipped> skipped;
    tokenFile reader;
    reader.open(new CMemFile(static_cast<const void*>(text.data()), static_cast<uint32_t>(text.size())));
    ASSERT_EQ(reported.ImportWithReport(&reader, KeepSkipped, &skipped), 1);
    // The line is the reader's count after the token: a token that ends its
    // line has counted that line end already.
    const std::vector<Skipped> expected = {{"Speed", 2}, {"3", 3}, {"Flags", 4}, {"Frme", 5},
                                           {"1", 5},     {"1", 5}, {"b:1", 6},   {"12", 8}};
    EXPECT_EQ(skipped, expected);
    // Comparing the saved bytes covers everything Save writes, without listing the fields one by
    // one.
    EXPECT_EQ(Saved(reported), Saved(plain));
    // Three frame lines stand in the text, but the misspelt one makes no frame. Flags 3 therefore
    // belongs to frame 1.
    ASSERT_EQ(reported.GetNumberOfFrames(), 2);
    EXPECT_EQ(+reported.FrameGet(0, 1)->flags, 3);

    // An exported text holds nothing to skip.
    PLAnimation again;
    // The callback only appends, so the entries of the first import have to go before the list can
    // show that nothing was skipped.
    skipped.clear();
    const std::string exported = Export(reported);
    tokenFile second;
    second.open(
        new CMemFile(static_cast<const void*>(exported.data()), static_cast<uint32_t>(exported.size())));
    ASSERT_EQ(again.ImportWithReport(&second, KeepSkipped, &skipped), 1);
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(again.ImportWithReport(nullptr, KeepSkipped, &skipped), 0);
}
