// Animations and token files read from a data drive exactly as from disk:
// the binary file through a PLDataFile, the text through a tokenFile that
// owns a PLDataFile.
#include <gtest/gtest.h>

#include <string>

#include "anim/PLAnimation.h"
#include "core/CMemFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "text/tokenFile.h"

namespace {

TEST(AnimationInDrive, BinaryAndTextFilesLoadThroughDriveStreams)
{
    CMemFile archive;
    PLDataDrive drive;
    ASSERT_EQ(drive.Create(&archive), 1);

    PLAnimation original;
    original.SetName("walk");
    original.SetFPS(12);
    original.ImageNameAdd("walk:I1", -1);
    original.SetNumberOfFrames(2);
    original.LayerAdd(3, -1);
    original.FrameGet(0, 1)->image = 0;
    {
        PLDataFile out;
        ASSERT_EQ(drive.FileCreate("walk.anm", &out, nullptr), 1);
        original.Save(&out);
    }
    const std::string text = "Animation walk\r\n  FPS 12\r\n  Layer 3 // the only one\r\n"
                             "    Frame 1 2 walk:I1\r\n  End\r\nEnd\r\n";
    {
        PLDataFile out;
        ASSERT_EQ(drive.FileCreate("walk.txt", &out, nullptr), 1);
        out.Write(text.data(), static_cast<uint32_t>(text.size()));
    }

    PLDataFile in;
    ASSERT_EQ(drive.FileOpen("WALK.ANM", &in), 1);
    PLAnimation loaded;
    ASSERT_EQ(loaded.Load(&in), 1);
    EXPECT_STREQ(loaded.GetName(), "walk");
    EXPECT_EQ(loaded.GetFPS(), 12);
    EXPECT_EQ(loaded.LayerGet(0)->id, 3u);
    EXPECT_EQ(+loaded.FrameGet(0, 0)->image, -1);
    EXPECT_EQ(+loaded.FrameGet(0, 1)->image, 0);
    EXPECT_EQ(in.GetPosition(), in.GetLength());
    in.Close();

    PLDataFile* textStream = new PLDataFile;
    ASSERT_EQ(drive.FileOpen("walk.txt", textStream), 1);
    tokenFile reader;
    ASSERT_EQ(reader.open(textStream), 0);
    PLAnimation imported;
    EXPECT_EQ(imported.Import(&reader), 1);
    // Each CR LF counts twice, the one after the comment once; the last LF
    // is left unread.
    EXPECT_EQ(reader.getCurrentLine(), 11);
    EXPECT_EQ(imported.GetFPS(), 12);
    EXPECT_EQ(imported.LayerGet(0)->id, 3u);
    EXPECT_EQ(+imported.FrameGet(0, 0)->x, 1);
    EXPECT_STREQ(imported.ImageNameGet_s(0)->name, "walk:I1");
    reader.close();
}

}  // namespace
