// Tests of blitter plug-ins: a real plug-in library, built beside the tests,
// loaded at run time.
#include "image/PLImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/CMemFile.h"

namespace {

// Loads a library for one test and frees it at the end, whatever happens.
class LoadedLibrary {
public:
    // LoadBlitterDLL fills in the handle through its second argument while the class record is
    // still being initialised, so a single call sets both members.
    explicit LoadedLibrary(const char* name) : record(PLImage::LoadBlitterDLL(name, handle)) {}
    ~LoadedLibrary()
    {
        // A failed load and an earlier Free() both leave a null handle, so nothing is freed in
        // either case.
        if (handle != nullptr)
            PLImage::FreeBlitterDLL(handle);
    }
    // Frees now; the destructor then has nothing left to do.
    int Free()
    {
        // The handle is cleared whatever the result, so the destructor does not try a second time
        // after a failed call.
        const int result = PLImage::FreeBlitterDLL(handle);
        handle = nullptr;
        return result;
    }
    // A copy would hold the same handle, and both destructors would free it.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // This member must stay declared before `record`. Members are initialised in declaration
    // order, so the placeholder 1 is stored first and the load then overwrites it. In the other
    // order the placeholder would replace the loaded handle.
    HINSTANCE handle = reinterpret_cast<HINSTANCE>(1);
    CRuntimeClass* record;
};

// The cast is unchecked, so the record must belong to a class derived from PLImage. The caller
// owns the image and must destroy it before the library that holds its code is unloaded.
std::unique_ptr<PLImage> NewImage(CRuntimeClass* record)
{
    CObject* object = record->CreateObject();
    return std::unique_ptr<PLImage>(static_cast<PLImage*>(object));
}

// An uncompressed image of the class, every pixel's bytes set to `fill`.
std::unique_ptr<PLImage> NewImage(CRuntimeClass* record, int width, int height, int depth, int fill)
{
    std::unique_ptr<PLImage> image = NewImage(record);
    image->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    // The header's size counts the rows plus four more bytes, so the fill covers the whole buffer
    // and not just the pixels.
    std::memset(image->GetPixelBuffer(), fill, image->GetHeader()->size);
    return image;
}

void Put16(PLImage& image, int x, int y, uint16_t value)
{
    // Copying the bytes stores the value in the machine's own order and makes no demand on the
    // pixel's alignment.
    std::memcpy(image.GetPixelAddress(x, y), &value, 2);
}

uint16_t Get16(const PLImage& image, int x, int y)
{
    uint16_t value;
    std::memcpy(&value, image.GetPixelAddress(x, y), 2);
    return value;
}

std::vector<uint16_t> Row16(const PLImage& image, int y)
{
    std::vector<uint16_t> row;
    for (int x = 0; x < image.GetWidth(); ++x)
        row.push_back(Get16(image, x, y));
    return row;
}

// The reference to an array of three makes the compiler reject colours of any other length.
void Put24(PLImage& image, int x, int y, const unsigned char (&bytes)[3])
{
    std::memcpy(image.GetPixelAddress(x, y), bytes, 3);
}

// The plug-in, loaded for each test of its images.
class PluginImages : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a null class record. The library
    // is a fixture member, so it outlives the images that a test body holds in local variables.
    void SetUp() override { ASSERT_NE(plugin.record, nullptr); }
    LoadedLibrary plugin{PL_TEST_BLITTER_PLUGIN};
};

// Green 0xFF keeps its top six bits, 0x3F, and moves up by 5, which gives 0x07E0.
const uint16_t kKey16 = 0x07E0;  // the default colour key 0x00FF00 at 16 bits
const unsigned char kKey24[3] = {0x00, 0xFF, 0x00};
// The last byte is the top channel: 0x56 >> 3 = 10, 0x34 >> 2 = 13 and 0x12 >> 3 = 2, so 10 << 11
// | 13 << 5 | 2 = 0x51A2.
const unsigned char kInk24[3] = {0x12, 0x34, 0x56};  // 0x51A2 at 16 bits

}  // namespace

TEST(PLBlitterPlugin, PluginSuppliesAnImageClassToCreateFrom)
{
    LoadedLibrary plugin(PL_TEST_BLITTER_PLUGIN);
    ASSERT_NE(plugin.handle, nullptr);
    ASSERT_NE(plugin.record, nullptr);
    EXPECT_STREQ(plugin.record->m_lpszClassName, "KeyedBlitterImage");
    EXPECT_TRUE(plugin.record->IsDerivedFrom(PL_RUNTIME_CLASS(PLImage)));

    {
        // The inner block destroys the image before the library is freed below, because the
        // image's destructor may run code from that library.
        std::unique_ptr<PLImage> image = NewImage(plugin.record);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetRuntimeClass(), plugin.record);
        EXPECT_TRUE(image->IsKindOf(PL_RUNTIME_CLASS(PLImage)));
        ASSERT_EQ(image->Create(PL_IMAGE_UNCOMPRESSED, 10, 5, 16, -1, nullptr), 1);
        EXPECT_EQ(image->GetPitch(), 20u);
        // Five rows of 20 bytes plus the four extra bytes make 104.
        EXPECT_EQ(image->GetHeader()->size, 104u);
    }
    EXPECT_NE(plugin.Free(), 0);
}

TEST(PLBlitterPlugin, LibraryThatCannotBeLoadedGivesNullHandleAndClass)
{
    for (const char* name : {"/nonexistent/libnothing.so", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        // Starting from a non-null value shows that the failed load itself cleared the handle.
        HINSTANCE handle = reinterpret_cast<HINSTANCE>(1);
        EXPECT_EQ(PLImage::LoadBlitterDLL(name, handle), nullptr);
        EXPECT_EQ(handle, nullptr);
    }
}

TEST(PLBlitterPlugin, LibraryWithoutTheExportGivesItsHandleAndNoClass)
{
    LoadedLibrary library(PL_TEST_NOT_A_PLUGIN);
    // The load succeeded even though no class came back, so the caller still owns a handle and has
    // to free it.
    EXPECT_NE(library.handle, nullptr);
    EXPECT_EQ(library.record, nullptr);
    EXPECT_NE(library.Free(), 0);
}

TEST(PLBlitterPlugin, FreeingAHandleNotLoadedOrAlreadyFreedGivesZero)
{
    int local = 0;
    EXPECT_EQ(PLImage::FreeBlitterDLL(nullptr), 0);
    // The address of a local variable is a non-null value that no load ever returned.
    EXPECT_EQ(PLImage::FreeBlitterDLL(reinterpret_cast<HINSTANCE>(&local)), 0);

    HINSTANCE handle = nullptr;
    ASSERT_NE(PLImage::LoadBlitterDLL(PL_TEST_BLITTER_PLUGIN, handle), nullptr);
    EXPECT_NE(PLImage::FreeBlitterDLL(handle), 0);
    EXPECT_EQ(PLImage::FreeBlitterDLL(handle), 0);
}

TEST(PLBlitterPlugin, LibraryLoadedTwiceIsFreedTwice)
{
    HINSTANCE first = nullptr;
    HINSTANCE second = nullptr;
    CRuntimeClass* record = PLImage::LoadBlitterDLL(PL_TEST_BLITTER_PLUGIN, first);
    ASSERT_NE(record, nullptr);
    // Both loads give the same class record, yet each needs its own free: the first free leaves
    // the library usable, the second ends it, and a third returns 0.
    EXPECT_EQ(PLImage::LoadBlitterDLL(PL_TEST_BLITTER_PLUGIN, second), record);
    EXPECT_NE(PLImage::FreeBlitterDLL(first), 0);
    // Still loaded once: its class record can still make images.
    delete record->CreateObject();
    EXPECT_NE(PLImage::FreeBlitterDLL(second), 0);
    EXPECT_EQ(PLImage::FreeBlitterDLL(second), 0);
}

TEST_F(PluginImages, ImagesOfThePluginClassDrawThroughIt)
{
    struct Case {
        const char* label;
        CRuntimeClass* record;
        std::vector<uint16_t> drawn;
    } cases[] = {
        {"plug-in: key pixels left out", plugin.record, {0xFFFF, 0x1234, 0xFFFF}},
        {"library: every pixel copied", PL_RUNTIME_CLASS(PLImage), {kKey16, 0x1234, kKey16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<PLImage> source = NewImage(c.record, 3, 1, 16, 0);
        // Both sources get the same key and pixels, so only their class can explain the different
        // results.
        source->SetTransparentColor(0x00FF00);
        Put16(*source, 0, 0, kKey16);
        Put16(*source, 1, 0, 0x1234);
        Put16(*source, 2, 0, kKey16);
        PLImage destination;
        destination.Create(PL_IMAGE_UNCOMPRESSED, 3, 1, 16, -1, nullptr);
        // The destination starts as 0xFFFF, which neither source pixel value equals, so a pixel
        // left out can be told from one copied.
        std::memset(destination.GetPixelBuffer(), 0xFF, destination.GetHeader()->size);
        CRect clip(0, 0, 3, 1);
        source->Blit(&destination, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
        EXPECT_EQ(Row16(destination, 0), c.drawn);
    }
}

TEST_F(PluginImages, ConvertMakesImagesOfThePluginClass)
{
    std::unique_ptr<PLImage> source = NewImage(plugin.record, 2, 1, 24, 0);
    Put24(*source, 0, 0, kInk24);
    Put24(*source, 1, 0, kKey24);

    // With 0 as the last argument the result is a separate image that the caller owns, hence the
    // smart pointer.
    std::unique_ptr<PLImage> converted(source->Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetRuntimeClass(), plugin.record);
    EXPECT_EQ(converted->GetDepth(), 16);
    EXPECT_EQ(Row16(*converted, 0), (std::vector<uint16_t>{0x51A2, kKey16}));
    // The key is converted together with the pixels, from 0x00FF00 to 0x07E0, so key pixels still
    // match it at the new depth.
    EXPECT_EQ(converted->GetTransparentColor(), kKey16);

    std::unique_ptr<PLImage> encoded(converted->Convert(PL_IMAGE_RLE, 16, 0));
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(encoded->GetRuntimeClass(), plugin.record);
    EXPECT_EQ(encoded->GetFlags(), PL_IMAGE_RLE);

    // With 1 as the last argument the image is converted in place and returns itself. Wrapping
    // this result in a second smart pointer would delete the image twice.
    EXPECT_EQ(converted->Convert(PL_IMAGE_UNCOMPRESSED, 15, 1), converted.get());
    EXPECT_EQ(converted->GetHeader()->depth, 15);
    EXPECT_EQ(converted->GetRuntimeClass(), plugin.record);
}

TEST_F(PluginImages, SaveAndLoadKeepHeaderAndPixels)
{
    std::unique_ptr<PLImage> saved = NewImage(plugin.record, 2, 2, 16, 0);
    // A type set by hand lets the header comparison below notice a field that was not carried
    // through the file.
    saved->GetHeader()->type = 5;
    Put16(*saved, 0, 0, 0x1111);
    Put16(*saved, 1, 0, 0x2222);
    Put16(*saved, 0, 1, 0x3333);
    Put16(*saved, 1, 1, 0x4444);
    CMemFile file;
    EXPECT_EQ(saved->Save(&file), 1);

    // Saving leaves the position behind the written data, so loading has to start from the
    // beginning again.
    file.SeekToBegin();
    std::unique_ptr<PLImage> loaded = NewImage(plugin.record);
    ASSERT_EQ(loaded->Load(&file), 0);
    EXPECT_EQ(loaded->GetRuntimeClass(), plugin.record);
    EXPECT_EQ(std::memcmp(loaded->GetHeader(), saved->GetHeader(), sizeof(PLImageHeader)), 0);
    EXPECT_EQ(Row16(*loaded, 0), Row16(*saved, 0));
    EXPECT_EQ(Row16(*loaded, 1), Row16(*saved, 1));
}

TEST_F(PluginImages, ShrunkAndConvertedImageDrawsThroughThePluginAtItsOffsets)
{
    // A 10 x 10 image of the key colour with ink at (3, 4) and (6, 7).
    std::unique_ptr<PLImage> sprite = NewImage(plugin.record, 10, 10, 24, 0);
    // The new image is filled with zeros, which is not the key, so each pixel has to be painted
    // with the key before the ink goes in.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            Put24(*sprite, x, y, kKey24);
    Put24(*sprite, 3, 4, kInk24);
    Put24(*sprite, 6, 7, kInk24);

    // The ink spans columns 3 to 6 and rows 4 to 7, so a 4 x 4 image remains, with offsets 3 and
    // 4. The original width of 10 is still remembered.
    ASSERT_EQ(sprite->Shrink(), 0);
    EXPECT_EQ(sprite->GetWidth(), 4);
    EXPECT_EQ(sprite->GetHeight(), 4);
    EXPECT_EQ(sprite->GetHeader()->xOffset, 3);
    EXPECT_EQ(sprite->GetHeader()->yOffset, 4);
    EXPECT_EQ(sprite->GetOrigWidth(), 10);
    EXPECT_EQ(sprite->GetRuntimeClass(), plugin.record);

    std::unique_ptr<PLImage> converted(sprite->Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
    ASSERT_EQ(converted->GetRuntimeClass(), plugin.record);
    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, 10, 10, 16, -1, nullptr);
    std::memset(screen.GetPixelBuffer(), 0xFF, screen.GetHeader()->size);
    CRect clip(0, 0, 10, 10);
    // The image is drawn at 0, 0, and its stored offsets put the ink back at (3, 4) and (6, 7).
    converted->Blit(&screen, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);

    // The key-coloured pixels inside the trimmed rectangle are left out too.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool ink = (x == 3 && y == 4) || (x == 6 && y == 7);
            EXPECT_EQ(Get16(screen, x, y), ink ? 0x51A2 : 0xFFFF) << x << "," << y;
        }
    }
}
