// Archives changed over and over stay bounded: replaced data and old
// directories are dead space that later changes reuse, while nothing the
// committed header reaches is written (the crash tests prove that part on
// archives with dead space too).
#include <gtest/gtest.h>

#include <map>

#include "core/CMemFile.h"
#include "datadrive/PLDataDriveManager.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

typedef std::map<std::string, Bytes> Contents;

uint64_t DirectoryBytes(size_t entries)
{
    return entries * 148 + 4;
}

uint64_t LiveBytes(const Contents& contents)
{
    uint64_t live = 0;
    for (const auto& file : contents)
        live += file.second.size();
    return live;
}

void ExpectContents(PLDataDrive& drive, const Contents& expected)
{
    for (const auto& file : expected)
        ASSERT_EQ(file.second, LoadFile(drive, file.first.c_str())) << file.first;
}

// A game that saves one of ten slots at a time, each save committed as it
// closes; slot sizes vary (6,000 to 15,000 bytes), so saves outgrow the dead
// space they were put in and move. The archive stays under twice its live
// bytes plus a fixed slack.
TEST(SpaceReuse, ReplacingSavesOverAndOverStaysBounded)
{
    CMemFile memory;
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(&memory));
    drive.SetCommitOnClose(1);
    Contents slots;
    uint64_t largest = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        const std::string name = "slot" + std::to_string(step % 10) + ".sav";
        const size_t size = 6000 + (step * 7919) % 9000;
        slots[name] = Pattern(size, static_cast<unsigned char>(step));
        StoreFile(drive, name.c_str(), slots[name]);
        const uint64_t length = memory.GetLength();
        largest = std::max<uint64_t>(largest, length);
        // Twice the live bytes, plus the largest save, two directories and
        // the 4 KiB a directory leaves for new files.
        ASSERT_LE(length, 2 * LiveBytes(slots) + 15000 + 2 * DirectoryBytes(slots.size()) + 4096)
            << "step " << step;
    }
    ExpectContents(drive, slots);
    std::printf("[   info   ] 3000 saves: archive %llu bytes for %llu live bytes\n",
                static_cast<unsigned long long>(largest), static_cast<unsigned long long>(LiveBytes(slots)));
}

// Files added one at a time, each in a session of its own as the tool adds
// them: the archive stays under twice the live bytes (files and directory)
// plus the directory and 8 KiB. Every commit needs a new directory beside
// the live one, so two directories are the least it can hold.
TEST(SpaceReuse, AddingFilesOneByOneStaysBounded)
{
    CMemFile memory;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&memory));
    }
    Contents files;
    for (unsigned step = 0; step < 1000; ++step) {
        const std::string name = "file" + std::to_string(step);
        files[name] = Pattern(1 + step % 9, static_cast<unsigned char>(step));
        memory.SeekToBegin();
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Open(&memory, 2));
        StoreFile(drive, name.c_str(), files[name]);
        ASSERT_EQ(1, drive.Close());
    }
    const uint64_t length = memory.GetLength();
    EXPECT_LE(length,
              2 * (LiveBytes(files) + DirectoryBytes(files.size())) + DirectoryBytes(files.size()) + 8192);
    memory.SeekToBegin();
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&memory, 0));
    EXPECT_EQ(0, drive.GetNumberOfDamagedEntries());
    ExpectContents(drive, files);
}

// The same through the manager, on disk, as a game saves: replacing saves
// reuse the space of the ones before, and every save reads back.
TEST(SpaceReuse, SavingThroughTheManagerReusesSpace)
{
    ScratchDirectory dir;
    PLDataDriveManager manager;
    manager.AddPath(dir.Prefix().c_str());
    Contents slots;
    for (unsigned step = 0; step < 200; ++step) {
        const std::string name = "slot" + std::to_string(step % 4) + ".sav";
        slots[name] = Pattern(20000, static_cast<unsigned char>(step));
        PLDataFile file;
        file.AttachDataDriveManager(&manager);
        ASSERT_EQ(1, file.Open(("saves.drv>" + name).c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write(slots[name].data(), 20000);
        file.Close();
    }
    EXPECT_LE(ReadWholeFile(dir.File("saves.drv")).size(), 2 * LiveBytes(slots) + 2 * DirectoryBytes(4) + 12);
    manager.CloseAll();
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(dir.File("saves.drv").c_str(), 0));
    ExpectContents(drive, slots);
}

}  // namespace
