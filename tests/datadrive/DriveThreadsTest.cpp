// Data drives used from several threads: reader threads each with their own
// streams, a writer thread beside them, and idle clean-up closing drives,
// through one manager (the library's own or a game's) or on one drive. The
// ThreadSanitizer build (scripts/tsan.sh) runs these to find races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "datadrive/PLDataDriveManager.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

// Forty files meet two different strides below: the manager test steps by 7, the direct test by 5.
const int kFiles = 40;
const int kReaders = 3;
const int kRounds = 60;
const int kWrites = 30;

// Size and bytes both depend on i, so one file's content cannot pass for another's. Content(0) has
// 300 bytes and Content(39) has 300 + 37 * 39 = 1743.
Bytes Content(int i)
{
    return Pattern(static_cast<size_t>(300 + 37 * i), static_cast<unsigned char>(i));
}

std::string FileName(int i)
{
    return "file" + std::to_string(i) + ".dat";
}

// The drive object is local, so it is gone before the caller opens the same archive by name. A
// failed ASSERT returns from this helper only.
void MakeArchive(const std::string& path)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path.c_str()));
    for (int i = 0; i < kFiles; ++i)
        StoreFile(drive, FileName(i).c_str(), Content(i));
}

// Reads a whole stream; what it could read when the stream does not open.
bool ReadThrough(PLDataDriveManager* manager, const std::string& name, Bytes& content)
{
    PLDataFile file;
    // The manager must be attached before Open, which needs it to resolve the drive part of a name
    // such as "game.drv>file0.dat".
    file.AttachDataDriveManager(manager);
    // On failure content still holds the previous round's bytes, so the caller has to test the
    // result before comparing.
    if (!file.Open(name.c_str(), CFile::modeRead))
        return false;
    content.assign(file.GetLength(), 0);
    // An empty vector's data() may be null, so a stream of length 0 skips Read. Trimming to got
    // makes a short read show up as a content mismatch.
    const uint32_t got = content.empty() ? 0 : file.Read(content.data(), static_cast<uint32_t>(content.size()));
    content.resize(got);
    file.Close();
    return true;
}

enum ManagerKind { kLibraryManager, kOwnManager };

class ManagerThreads : public ::testing::TestWithParam<ManagerKind> {
protected:
    void SetUp() override
    {
        MakeArchive(dir_.File("game.drv"));
        MakeArchive(dir_.File("other.drv"));
        if (GetParam() == kOwnManager) {
            // A limit of one drive, while the readers use two archives, keeps this manager at or
            // over its limit.
            own_.reset(new PLDataDriveManager(1));
            manager_ = own_.get();
        } else {
            manager_ = PLDataDriveManager::GetInstance();
            ASSERT_NE(nullptr, manager_);
        }
        // The library's manager is shared by the whole process, so the scratch directory goes in
        // front of whatever paths it already has.
        manager_->AddPathAtPosition(dir_.Prefix().c_str(), 0);
        // Every drive without open streams counts as idle.
        manager_->SetCleanUpTimeDiff(-1);
    }
    void TearDown() override
    {
        // The library's manager outlives this test: its drives must be closed before the directory
        // is removed, and its idle limit and path list put back for later tests.
        manager_->CloseAll();
        manager_->SetCleanUpTimeDiff(300);
        manager_->DelPath(dir_.Prefix().c_str());
    }

    // Declared before own_, so it is destroyed after it: a test's own manager is gone before the
    // directory is.
    ScratchDirectory dir_;
    std::unique_ptr<PLDataDriveManager> own_;
    PLDataDriveManager* manager_ = nullptr;
};

TEST_P(ManagerThreads, ReadersWriterAndCleanUpShareOneManager)
{
    // Threads only count failures. An ASSERT inside a lambda would end that lambda alone, so the
    // count is checked once after the joins.
    std::atomic<int> wrong{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        // r is captured by value because the loop changes it while the thread runs. The locals
        // taken by reference outlive the threads, which are joined below.
        threads.emplace_back([&, r] {
            Bytes content;
            for (int round = 0; round < kRounds; ++round) {
                // 7 and 40 share no factor, so any 40 consecutive rounds visit each file once.
                // Reader 0 goes 0, 7, 14, 21, 28, 35, 2 and so on.
                const int i = (round * 7 + r) % kFiles;
                const char* drive = (round + r) % 3 == 0 ? "other.drv>" : "game.drv>";
                if (!ReadThrough(manager_, drive + FileName(i), content) || content != Content(i))
                    ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int w = 0; w < kWrites; ++w) {
            PLDataFile file;
            file.AttachDataDriveManager(manager_);
            const std::string name = "game.drv>saved" + std::to_string(w);
            if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite)) {
                ++wrong;
                // Going on instead of returning makes sure the flag below is cleared; otherwise
                // the clean-up thread would loop forever and the join would hang.
                continue;
            }
            // The offset of 100 gives sizes from 4000 bytes up, which none of the archive's first
            // 40 files has.
            const Bytes content = Content(w + 100);
            file.Write(content.data(), static_cast<uint32_t>(content.size()));
            file.Close();
        }
        writing = false;
    });
    // Idle clean-up keeps closing drives the others are about to use.
    threads.emplace_back([&] {
        while (writing)
            manager_->CleanUp();
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());

    // Closes the manager's drives first, so that the check below reads what a fresh open finds on
    // disk.
    manager_->CloseAll();
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(dir_.File("game.drv").c_str(), 0));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(Content(i), LoadFile(drive, FileName(i).c_str())) << FileName(i);
    for (int w = 0; w < kWrites; ++w)
        EXPECT_EQ(Content(w + 100), LoadFile(drive, ("saved" + std::to_string(w)).c_str())) << w;
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagerThreads, ::testing::Values(kLibraryManager, kOwnManager),
                         [](const ::testing::TestParamInfo<ManagerKind>& info) {
                             return info.param == kLibraryManager ? "LibraryManager" : "OwnManager";
                         });

// One drive shared directly, on its own disk file (positional reads) or on a
// caller's memory stream (reads take turns): readers never see a torn or
// missing stored file while a writer adds, replaces and commits.
enum StreamKind { kByName, kMemoryStream };

class DriveThreads : public ::testing::TestWithParam<StreamKind> {
protected:
    ScratchDirectory dir_;
};

TEST_P(DriveThreads, ReadersSeeWholeFilesWhileAWriterCommits)
{
    const std::string path = dir_.File("shared.drv");
    MakeArchive(path);
    // Declared before drive, so the stream is still there when the drive is destroyed.
    CMemFile memory;
    PLDataDrive drive;
    if (GetParam() == kByName) {
        ASSERT_EQ(1, drive.Open(path.c_str(), 2));
    } else {
        const Bytes archive = ReadWholeFile(path);
        memory.Write(archive.data(), static_cast<uint32_t>(archive.size()));
        // Writing left the position at the end; the drive is given the stream rewound to its
        // start.
        memory.SeekToBegin();
        ASSERT_EQ(1, drive.Open(&memory, 2));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            for (int round = 0; round < kRounds; ++round) {
                // 5 divides 40, so each reader cycles through 8 files: reader 1 reads 1, 6, 11 up
                // to 36, then 1 again.
                const int i = (round * 5 + r) % kFiles;
                if (LoadFile(drive, FileName(i).c_str()) != Content(i))
                    ++wrong;
                // Looks the name up in the directory itself while the writer is adding entries to
                // it.
                if (drive.FindFilename(FileName(i).c_str()) == nullptr)
                    ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int w = 0; w < kWrites; ++w) {
            PLDataFile file;
            const std::string name = "new" + std::to_string(w);
            if (!drive.FileCreate(name.c_str(), &file, nullptr)) {
                ++wrong;
                continue;
            }
            const Bytes content = Content(w);
            file.Write(content.data(), static_cast<uint32_t>(content.size()));
            file.Close();
            // Commits at w = 0, 5, 10, 15, 20 and 25, in the middle of the readers' work.
            if (w % 5 == 0)
                drive.Update();
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
    // None of the new names exists in the archive beforehand, so each adds an entry: 40 + 30 = 70.
    EXPECT_EQ(kFiles + kWrites, drive.GetNumberOfEntries());
    EXPECT_EQ(1, drive.Close());
}

INSTANTIATE_TEST_SUITE_P(Streams, DriveThreads, ::testing::Values(kByName, kMemoryStream),
                         [](const ::testing::TestParamInfo<StreamKind>& info) {
                             return info.param == kByName ? "ByName" : "MemoryStream";
                         });

}  // namespace
