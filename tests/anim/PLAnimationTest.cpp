// Tests of the animation model: layers, frames, image names, record sizes
// and giving images back to the manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/PLAnimation.h"
#include "anim/PLImageManager.h"

namespace {

// Collects the ids in layer order, so one comparison checks both which layers exist and where each
// of them sits.
std::vector<uint32_t> LayerIds(PLAnimation& animation)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < animation.GetNumberOfLayers(); ++i)
        ids.push_back(animation.LayerGet(i)->id);
    return ids;
}

// A frame record of the animation's frame size.
std::vector<unsigned char> Frame(PLAnimation& animation, int image, int x = 0, int y = 0, int flags = 0)
{
    // Sized from the animation's current frame size because FrameAdd copies a whole record, the
    // caller's bytes included. Build the record after any SetFrameStructureSize call; one made for
    // a smaller size would be read past its end. The zero fill makes the bytes after the base
    // record predictable.
    std::vector<unsigned char> record(animation.GetFrameStructureSize(), 0);
    PLAnimationFrame* frame = reinterpret_cast<PLAnimationFrame*>(record.data());
    frame->image = static_cast<int16_t>(image);
    frame->x = static_cast<int16_t>(x);
    frame->y = static_cast<int16_t>(y);
    frame->flags = flags;
    return record;
}

// Overwrites frames 0 to images.size() - 1 of the layer and neither inserts frames nor changes the
// frame count, so the count must be set and the layer added first.
void SetImages(PLAnimation& animation, int layer, const std::vector<int>& images)
{
    for (size_t f = 0; f < images.size(); ++f) {
        std::vector<unsigned char> record = Frame(animation, images[f]);
        animation.FrameAdd(layer, reinterpret_cast<PLAnimationFrame*>(record.data()), static_cast<int>(f));
    }
}

TEST(PLAnimationTest, NewAnimationIsEmptyWithDefaultRecordSizes)
{
    PLImageManager images;
    PLAnimation animation(&images);
    EXPECT_EQ(animation.GetFrameStructureSize(), 23u);
    // Two sizes describe an image record. The structure size starts at 136, while the record size
    // is what one record takes in memory and follows sizeof, which includes a pointer and so
    // depends on the platform.
    EXPECT_EQ(animation.GetImageStructureSize(), 136u);
    EXPECT_EQ(animation.GetImageRecordSize(), sizeof(PLAnimationImage));
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
    EXPECT_EQ(animation.GetNumberOfFrames(), 0);
    EXPECT_EQ(animation.GetNumberOfImages(), 0);
    EXPECT_EQ(animation.GetImageManager(), &images);
    EXPECT_EQ(animation.GetFPS(), 0);
    EXPECT_EQ(animation.GetLoopFlags(), 0u);
}

TEST(PLAnimationTest, LayersGetClearedFramesAndGoWhereAsked)
{
    PLAnimation animation;
    // The frame count can be set while there is no layer. It is kept, and the next layer is
    // created with that many cleared frames.
    animation.SetNumberOfFrames(3);
    EXPECT_EQ(animation.LayerAdd(7, -1), 0);
    EXPECT_EQ(animation.GetNumberOfLayers(), 1);
    EXPECT_EQ(animation.LayerGet(0)->id, 7u);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{-1, -1, -1}));
    const PLAnimationFrame* frame = animation.FrameGet(0, 2);
    // Unary plus turns the field into a plain value. Without it EXPECT_EQ would bind a reference
    // to a field inside the packed 10-byte base record, which need not be aligned.
    EXPECT_EQ(+frame->x, 0);
    EXPECT_EQ(+frame->y, 0);
    EXPECT_EQ(+frame->flags, 0);

    PLAnimation ordered;
    ordered.LayerAdd(1, -1);
    ordered.LayerAdd(2, -1);
    // Position 0 inserts in front and moves the others up, whereas -1 appends. The return value is
    // the position the new layer got.
    EXPECT_EQ(ordered.LayerAdd(9, 0), 0);
    EXPECT_EQ(LayerIds(ordered), (std::vector<uint32_t>{9, 1, 2}));
    EXPECT_EQ(ordered.LayerAdd(5, 40), 3);  // past the end: appended
    // The argument is a position, not an id. Position 1 holds id 1 at this moment, so {9, 1, 2, 5}
    // becomes {9, 2, 5}.
    ordered.LayerRemove(1);
    EXPECT_EQ(LayerIds(ordered), (std::vector<uint32_t>{9, 2, 5}));
}

TEST(PLAnimationTest, LayerCountStopsAt255)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(2);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(animation.LayerAdd(static_cast<uint32_t>(i), -1), i);
    // The 256th layer is refused with -1, both when appended and when inserted in front. The first
    // id is still 0 afterwards, so the refused insert has moved nothing.
    EXPECT_EQ(animation.LayerAdd(255, -1), -1);
    EXPECT_EQ(animation.LayerAdd(255, 0), -1);
    EXPECT_EQ(animation.GetNumberOfLayers(), 255);
    EXPECT_EQ(animation.LayerGet(0)->id, 0u);
}

// Removing the only layer also drops the frame count from 4 to 0. Code that empties an animation
// and fills it again must therefore set the count anew before it adds a layer, as the second half
// does.
TEST(PLAnimationTest, RemovingTheLastLayerResetsTheFrameCount)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(4);
    animation.LayerAdd(0, -1);
    animation.LayerRemove(0);
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
    EXPECT_EQ(animation.GetNumberOfFrames(), 0);
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(0, -1);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{-1, -1}));
}

TEST(PLAnimationTest, ChangingTheFrameCountKeepsLeadingFrames)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(0, -1);
    animation.LayerAdd(1, -1);
    SetImages(animation, 0, {3, 4});
    SetImages(animation, 1, {5, 6});
    // The count belongs to the whole animation, so both layers grow together. Frames 0 and 1 keep
    // their images, and the new frames 2 and 3 start at -1, which means no image.
    animation.SetNumberOfFrames(4);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{3, 4, -1, -1}));
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{5, 6, -1, -1}));
    animation.SetNumberOfFrames(1);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{3}));
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{5}));
    // Counts the 16-bit field cannot hold change nothing.
    animation.SetNumberOfFrames(70000);
    // Cut down to 16 bits, 70000 would turn into 4464 and -1 into 65535. The count has to stay at
    // the 1 set before.
    animation.SetNumberOfFrames(-1);
    EXPECT_EQ(animation.GetNumberOfFrames(), 1);
}

// Frames of a 16-byte record: the base record, then 6 bytes of the caller's.
struct FrameBytes {
    int image;
    unsigned char fill;  // every byte after the base record
};

// Condenses a record into an image and one fill byte, so that a test can check all 16 bytes with
// two comparisons. Needs a frame size of at least 16, since it reads bytes 10 to 15 without asking
// for the size.
FrameBytes ReadFrame(PLAnimation& animation, int layer, int index)
{
    const unsigned char* record = reinterpret_cast<const unsigned char*>(animation.FrameGet(layer, index));
    const PLAnimationFrame* frame = animation.FrameGet(layer, index);
    FrameBytes bytes{frame->image, record[10]};
    for (int i = 10; i < 16; ++i)
        if (record[i] != bytes.fill)
            bytes.fill = 0xEE;  // the caller's bytes differ from each other
    // A position or flags other than zero also spoil the fill. The markers 0xEE and 0xDD cannot
    // pass for a good value, because the test that uses this expects at most 0x7F.
    if (frame->x != 0 || frame->y != 0 || frame->flags != 0)
        bytes.fill = 0xDD;
    return bytes;
}

TEST(PLAnimationTest, FrameCountsGrownAndShrunkKeepAndClearFrames)
{
    PLAnimation animation;
    animation.SetFrameStructureSize(16);
    animation.LayerAdd(1, -1);
    animation.LayerAdd(2, -1);
    // One frame at a time, as the text import adds them; a layer comes midway.
    for (int count = 1; count <= 300; ++count) {
        // Growing must come first: the loop below writes frame count - 1, which exists only after
        // this call.
        animation.SetNumberOfFrames(count);
        if (count == 150)
            animation.LayerAdd(3, -1);
        // The layer number is checked against the current count, so the layer added at 150 has its
        // frame 149 written in the same pass.
        for (int layer = 0; layer < animation.GetNumberOfLayers(); ++layer) {
            unsigned char* record = reinterpret_cast<unsigned char*>(animation.FrameGet(layer, count - 1));
            // The fill repeats every 128 frames and is 0 at count 128, just like a cleared frame.
            // The image number, which is the count itself, tells such frames apart.
            std::memset(record + 10, count & 0x7F, 6);
            animation.FrameGet(layer, count - 1)->image = static_cast<int16_t>(count);
        }
    }
    ASSERT_EQ(animation.GetNumberOfFrames(), 300);
    for (int layer = 0; layer < 3; ++layer)
        for (int f = 0; f < 300; ++f) {
            SCOPED_TRACE(std::to_string(layer) + " " + std::to_string(f));
            const FrameBytes bytes = ReadFrame(animation, layer, f);
            // The third layer arrived when the count was 150, so its frames 0 to 148 were never
            // written and must still be cleared. Frame 149 is its first filled one, with image
            // 150.
            const bool filled = layer < 2 || f >= 149;
            EXPECT_EQ(bytes.image, filled ? f + 1 : -1);
            EXPECT_EQ(bytes.fill, filled ? ((f + 1) & 0x7F) : 0);
        }

    // Shrunk a little and grown again, and shrunk far and grown again: the
    // frames that come back are cleared, the caller's bytes included.
    const int shrinks[][2] = {{200, 300}, {10, 20}};
    // The second pair starts from what the first one left. Frames 10 to 19 still held images 11 to
    // 20 until the count fell to 10, so leftovers that were not cleared would show up here.
    for (const auto& s : shrinks) {
        animation.SetNumberOfFrames(s[0]);
        animation.SetNumberOfFrames(s[1]);
        // Only the first two layers are compared, because they were filled from frame 0 on and one
        // rule fits both.
        for (int layer = 0; layer < 2; ++layer)
            for (int f = 0; f < s[1]; ++f) {
                SCOPED_TRACE(std::to_string(s[0]) + " " + std::to_string(f));
                const FrameBytes bytes = ReadFrame(animation, layer, f);
                EXPECT_EQ(bytes.image, f < s[0] ? f + 1 : -1);
                EXPECT_EQ(bytes.fill, f < s[0] ? ((f + 1) & 0x7F) : 0);
            }
    }
}

TEST(PLAnimationTest, FrameRemoveShiftsAndKeepsTheLastFrame)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(3);
    animation.LayerAdd(0, -1);
    animation.LayerAdd(1, -1);
    SetImages(animation, 0, {5, 6, 7});
    SetImages(animation, 1, {1, 2, 3});
    // Later frames move down by one and the last is left in place: {5, 6, 7} becomes {6, 7, 7}.
    // The count cannot shrink here, since the other layer shares it and keeps its three frames.
    animation.FrameRemove(0, 0);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{6, 7, 7}));
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(animation.GetNumberOfFrames(), 3);

    animation.FrameMove(1, 0, 2);
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{1, 2, 3}));
    animation.FrameClear(1, 1);
    EXPECT_EQ(FrameImages(animation, 1), (std::vector<int>{1, -1, 3}));
}

TEST(PLAnimationTest, FramesCarryTheCallersBytes)
{
    PLAnimation animation;
    animation.SetFrameStructureSize(16);
    animation.SetNumberOfFrames(1);
    animation.LayerAdd(0, -1);
    std::vector<unsigned char> record = Frame(animation, 2, -3, 4, 0x1234);
    const unsigned char own[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(record.data() + 10, own, 6);
    // The whole 16-byte record is copied, not just the base record, as the memcmp over all 16
    // bytes shows.
    EXPECT_EQ(animation.FrameAdd(0, reinterpret_cast<PLAnimationFrame*>(record.data()), 0), 0);
    EXPECT_EQ(std::memcmp(animation.FrameGet(0, 0), record.data(), 16), 0);

    // FrameClear resets the base record only, so bytes 10 to 15 survive. This differs from frames
    // that return when the count grows, whose caller's bytes are cleared too.
    animation.FrameClear(0, 0);
    const PLAnimationFrame* frame = animation.FrameGet(0, 0);
    EXPECT_EQ(+frame->image, -1);
    EXPECT_EQ(+frame->x, 0);
    EXPECT_EQ(+frame->flags, 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(frame) + 10, own, 6), 0);
}

TEST(PLAnimationTest, FrameSizeChangeWithLayersReLaysTheFrames)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(3);
    animation.LayerAdd(0, -1);
    SetImages(animation, 0, {1, 2, 3});
    animation.SetFrameStructureSize(40);
    EXPECT_EQ(animation.GetFrameStructureSize(), 40u);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{1, 2, 3}));
    const unsigned char* last = reinterpret_cast<const unsigned char*>(animation.FrameGet(0, 2));
    // Growing a record from 23 to 40 bytes adds 17 bytes at its end, and they have to be zero. The
    // last frame is checked because it lies furthest from its old place if the records are moved.
    EXPECT_EQ(std::vector<unsigned char>(last + 23, last + 40), std::vector<unsigned char>(17, 0));
    // Sizes below the base record are raised to it.
    animation.SetFrameStructureSize(4);
    EXPECT_EQ(animation.GetFrameStructureSize(), 10u);
    EXPECT_EQ(FrameImages(animation, 0), (std::vector<int>{1, 2, 3}));
}

TEST(PLAnimationTest, ImageNamesAppendInsertAndRemove)
{
    PLAnimation animation;
    EXPECT_EQ(animation.ImageNameAdd("alpha", -1), 0);
    EXPECT_EQ(animation.ImageNameAdd("beta", -1), 1);
    EXPECT_EQ(animation.ImageNameAdd("gamma", -1), 2);
    const PLAnimationImage* record = animation.ImageNameGet_s(1);
    // A new record is unbound: it has a name, but no image and no index into the manager.
    EXPECT_EQ(+record->image, nullptr);
    EXPECT_EQ(+record->imageIndex, -1);

    animation.ImageNameRemove(1);
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"alpha", "gamma"}));
    EXPECT_EQ(animation.GetNumberOfImages(), 2);

    EXPECT_EQ(animation.ImageNameAdd("first", 0), 0);
    EXPECT_EQ(animation.ImageNameAdd("between", 2), 2);
    // A position past the end appends. The list held four names, so 99 ends up as position 4.
    EXPECT_EQ(animation.ImageNameAdd("last", 99), 4);
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"first", "alpha", "between", "gamma", "last"}));

    EXPECT_EQ(animation.ImageNameAdd("alpha", -1), 5);
    // Names may repeat, and the search returns the lowest match: "alpha" is at 1 and 5, and 1 is
    // found. The comparison respects case.
    EXPECT_EQ(animation.ImageNameFind("alpha"), 1);
    EXPECT_EQ(animation.ImageNameFind("Alpha"), -1);
    // Six names are present, so 6 is the first position outside. Image lookups answer null there,
    // unlike LayerGet and FrameGet, which stop a Debug build.
    EXPECT_EQ(animation.ImageNameGet_s(6), nullptr);
    EXPECT_EQ(animation.ImageNameGet(-1), nullptr);

    const std::string longName(200, 'n');
    const int index = animation.ImageNameAdd(longName.c_str(), -1);
    // A name keeps at most 127 characters; the longer one is cut without an error.
    EXPECT_EQ(std::string(animation.ImageNameGet_s(index)->name), longName.substr(0, 127));
}

TEST(PLAnimationTest, ManyImageNamesStayInPlace)
{
    PLAnimation animation;
    for (int i = 0; i < PL_ANIMATION_MAX_COUNT; ++i)
        ASSERT_EQ(animation.ImageNameAdd(std::to_string(i).c_str(), -1), i);
    EXPECT_EQ(animation.ImageNameAdd("one too many", -1), -1);
    EXPECT_EQ(animation.GetNumberOfImages(), PL_ANIMATION_MAX_COUNT);
    // Steps of 997 sample the list over its full length without comparing every name.
    for (int i = 0; i < PL_ANIMATION_MAX_COUNT; i += 997)
        EXPECT_EQ(std::string(animation.ImageNameGet_s(i)->name), std::to_string(i));
}

TEST(PLAnimationTest, ImageRecordsKeepTheCallersBytesAfterTheBaseRecord)
{
    PLAnimation animation;
    animation.SetImageStructureSize(PL_ANIMATION_IMAGE_STORED_SIZE + 8);
    EXPECT_EQ(animation.GetImageStructureSize(), 144u);
    EXPECT_EQ(animation.GetImageRecordSize(), sizeof(PLAnimationImage) + 8);
    animation.ImageNameAdd("a", -1);
    // The caller's bytes begin after sizeof(PLAnimationImage), not after the stored size. The two
    // extra amounts agree, but the offsets in memory follow the struct.
    unsigned char* own = reinterpret_cast<unsigned char*>(animation.ImageNameGet_s(0)) + sizeof(PLAnimationImage);
    std::memset(own, 0xAB, 8);
    animation.ImageNameAdd("b", 0);  // moves "a" up
    animation.ImageNameAdd("c", -1);
    // The pointer has to be fetched again, because the insert at 0 moved the record to position 1.
    // The 8 bytes must have travelled with it.
    own = reinterpret_cast<unsigned char*>(animation.ImageNameGet_s(1)) + sizeof(PLAnimationImage);
    EXPECT_EQ(std::vector<unsigned char>(own, own + 8), std::vector<unsigned char>(8, 0xAB));
    EXPECT_STREQ(animation.ImageNameGet_s(1)->name, "a");

    // Changing the size keeps every record's leading bytes.
    animation.SetImageStructureSize(PL_ANIMATION_IMAGE_STORED_SIZE + 2);
    own = reinterpret_cast<unsigned char*>(animation.ImageNameGet_s(1)) + sizeof(PLAnimationImage);
    EXPECT_EQ(own[0], 0xAB);
    EXPECT_EQ(own[1], 0xAB);
    EXPECT_EQ(ImageNames(animation), (std::vector<std::string>{"b", "a", "c"}));
    // A size below the stored base record is raised to 136, just as frame sizes are raised to 10.
    animation.SetImageStructureSize(10);
    EXPECT_EQ(animation.GetImageStructureSize(), 136u);
}

class PLAnimationDestroyTest : public testing::Test {
protected:
    // An animation whose `records` image records all show one image that the
    // game locked `locks` times.
    void Bind(PLAnimation& animation, int records, int locks)
    {
        // The manager takes the image over, so the fixture never deletes it. The image gets the
        // address of the counter that the tests read to see whether it was destroyed.
        shared = new CountedImage(&destroyed);
        const int entry = images.add("shared", shared, -1);
        for (int i = 0; i < locks; ++i)
            images.lock(entry);
        // The pointer is written straight into the record, which takes no lock. That lets a test
        // choose the number of records and the number of locks independently.
        for (int i = 0; i < records; ++i)
            animation.ImageNameGet_s(animation.ImageNameAdd("shared", -1))->image = shared;
    }

    // Must stay declared before the manager. Members are destroyed in reverse order, so the
    // counter still exists while the manager goes.
    int destroyed = 0;
    PLImage* shared = nullptr;
    PLImageManager images;
};

TEST_F(PLAnimationDestroyTest, GivesBackOneLockPerRecord)
{
    // With 3 locks each record gives one back and the last one frees the image. With 2 locks the
    // second record already frees it, and the third must find nothing left to give back, so the
    // image is destroyed once, not twice.
    for (int locks : {3, 2}) {
        SCOPED_TRACE(testing::Message() << locks << " locks");
        destroyed = 0;
        PLAnimation animation(&images);
        Bind(animation, 3, locks);
        animation.Destroy();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(images.find("shared"), -1);
        EXPECT_EQ(animation.GetNumberOfImages(), 0);
    }
}

TEST_F(PLAnimationDestroyTest, KeepsImagesThatStillHaveLocks)
{
    {
        PLAnimation animation(&images);
        Bind(animation, 2, 3);
        animation.SetNumberOfFrames(2);
        animation.LayerAdd(4, -1);
        animation.SetName("walk");
        animation.SetFPS(12);
    }  // destruction destroys
    EXPECT_EQ(destroyed, 0);
    // Three locks less one for each of the two records leave one, so the image stays in the
    // manager.
    EXPECT_EQ(images.get_s(0)->lockCount, 1u);
}

TEST_F(PLAnimationDestroyTest, UnboundRecordsTakeNoLock)
{
    // This entry has a null image, the same value an unbound record holds. If Destroy looked up
    // null pointers in the manager, it would hit this entry and free it.
    const int entry = images.add("placeholder", nullptr, -1);
    images.add("busy", new CountedImage(&destroyed), -1);
    PLAnimation animation(&images);
    animation.ImageNameAdd("unbound", -1);
    animation.Destroy();
    EXPECT_EQ(images.get_s(entry)->isFree, 0);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(PLAnimationDestroyTest, EmptiesButKeepsNameSizesAndBinding)
{
    PLAnimation animation(&images);
    animation.SetName("walk");
    animation.SetFPS(12);
    animation.SetSize(32, 48);
    animation.SetFrameStructureSize(30);
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(1, -1);
    animation.LayerAdd(2, -1);
    animation.ImageNameAdd("a", -1);
    animation.Destroy();
    EXPECT_EQ(animation.GetNumberOfLayers(), 0);
    EXPECT_EQ(animation.GetNumberOfFrames(), 0);
    EXPECT_EQ(animation.GetNumberOfImages(), 0);
    // Destroy drops the layers, frames and image names only. What describes the animation stays,
    // so the object can be filled again without being set up anew.
    EXPECT_STREQ(animation.GetName(), "walk");
    EXPECT_EQ(animation.GetFPS(), 12);
    EXPECT_EQ(animation.GetWidth(), 32u);
    EXPECT_EQ(animation.GetFrameStructureSize(), 30u);
    EXPECT_EQ(animation.GetImageManager(), &images);
    animation.Destroy();  // a second time frees nothing twice
}

TEST(PLAnimationTest, DestroyGoesThroughTheVirtualOperations)
{
    PLImageManager images;
    RecordingAnimation animation;
    // Set by call rather than by constructor, and Destroy is called explicitly: once the base
    // destructor runs, virtual calls no longer reach the overrides that do the recording.
    animation.SetImageManager(&images);
    animation.ImageNameAdd("a", -1);
    animation.LayerAdd(1, -1);
    animation.LayerAdd(2, -1);
    // Forgets what the set-up calls recorded, so that the list holds just the calls made by
    // Destroy.
    animation.calls.clear();
    animation.Destroy();
    // Position 0 appears twice because the layers are removed from the front and the second one
    // moves down after the first is gone.
    EXPECT_EQ(animation.calls,
              (std::vector<std::string>{"ImageNameGet 0", "LayerRemove 0", "LayerRemove 0"}));
}

TEST(PLAnimationTest, HeaderDataSizeCountsEveryFrameRecord)
{
    PLAnimation animation;
    animation.SetNumberOfFrames(5);
    animation.LayerAdd(0, -1);
    animation.LayerAdd(0, -1);
    // The header is read right after this call, which brings its data size up to date. Two layers
    // of five 23-byte frames plus 4 make 234.
    animation.UpdateHeader();
    EXPECT_EQ(+animation.GetHeader()->dataSize, 2u * 5u * 23u + 4u);
}

}  // namespace

// Layer and frame numbers are the caller's to keep in range: Debug builds
// stop at one outside the animation.
TEST(PLAnimationDeathTest, DebugBuildsStopAtALayerOrFrameOutside)
{
#ifdef NDEBUG
    // Skipping also returns from the test, so the calls outside the range below are not made in
    // builds without the checks.
    GTEST_SKIP() << "the checks are made in Debug builds";
#endif
    PLAnimation animation;
    animation.SetNumberOfFrames(2);
    animation.LayerAdd(7, -1);
    ASSERT_EQ(animation.GetNumberOfLayers(), 1);
    EXPECT_EQ(animation.LayerGet(0)->id, 7u);
    // Frame 1 is the last valid one of two. The death checks below use the first number outside on
    // either side, where an error by one would show.
    EXPECT_NE(animation.FrameGet(0, 1), nullptr);
    // The statement runs in a child process, so the stop does not end the test program. Where
    // death tests are not supported, the statement is not run.
    EXPECT_DEATH_IF_SUPPORTED(animation.LayerGet(1), "");
    EXPECT_DEATH_IF_SUPPORTED(animation.LayerGet(-1), "");
    EXPECT_DEATH_IF_SUPPORTED(animation.FrameGet(1, 0), "");
    EXPECT_DEATH_IF_SUPPORTED(animation.FrameGet(0, 2), "");
    EXPECT_DEATH_IF_SUPPORTED(animation.FrameGet(0, -1), "");
}
