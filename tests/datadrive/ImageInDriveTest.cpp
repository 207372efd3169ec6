// Loaders read from a drive exactly as from disk: an image saved into a drive
// through a PLDataFile loads back through another.
#include <gtest/gtest.h>

#include "datadrive/PLDataDriveManager.h"
#include "image/PLImage.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

TEST(ImageInDrive, ImageSavedIntoADriveLoadsBack)
{
    ScratchDirectory dir;
    PLDataDriveManager manager;
    manager.AddPath(dir.Prefix().c_str());

    PLImage original;
    ASSERT_EQ(1, original.Create(PL_IMAGE_UNCOMPRESSED, 13, 7, 24, 0, nullptr));
    const uint32_t bytes = original.GetHeader()->size;
    for (uint32_t i = 0; i < bytes; ++i)
        original.GetPixelBuffer()[i] = static_cast<unsigned char>(i * 31 + 5);
    {
        PLDataFile out;
        out.AttachDataDriveManager(&manager);
        ASSERT_EQ(1, out.Open("gfx.drv>hero.pli", CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(1, original.Save(&out));
    }
    manager.CloseAll();  // the directory reaches the archive

    PLDataFile in;
    in.AttachDataDriveManager(&manager);
    ASSERT_EQ(1, in.Open("gfx.drv>HERO.PLI", CFile::modeRead));
    PLImage loaded;
    ASSERT_EQ(0, loaded.Load(&in));
    EXPECT_EQ(13, loaded.GetWidth());
    EXPECT_EQ(7, loaded.GetHeight());
    EXPECT_EQ(24, loaded.GetDepth());
    ASSERT_EQ(bytes, loaded.GetHeader()->size);
    EXPECT_EQ(Bytes(original.GetPixelBuffer(), original.GetPixelBuffer() + bytes),
              Bytes(loaded.GetPixelBuffer(), loaded.GetPixelBuffer() + bytes));
    EXPECT_EQ(in.GetLength(), in.GetPosition());  // the loader read the whole file
}

}  // namespace
