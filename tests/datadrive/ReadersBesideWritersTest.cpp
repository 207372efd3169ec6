// Readers get whole versions while writers replace and commit beside them:
// in another process, in other threads through one manager, and through a
// second drive on the same file. Space that readers hold is never reused,
// so the archive's growth is bounded by what they hold; a drive opened for
// reading takes other writers' commits at its next open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datadrive/PLDataDriveManager.h"
#include "tests/CrossEmulator.h"
#include "tests/datadrive/DataDriveTestSupport.h"
#include "tests/datadrive/DriveVersions.h"

namespace {

using DriveVersions::NameOf;

struct Tally {
    long whole = 0;
    long wrong = 0;
    long refused = 0;
};

// Opens `entry` through `drive`, reads it in 4 KiB pieces and tells what it
// read: the version, or -1 for bytes that are no whole version. -2: refused.
long ReadInPieces(PLDataDrive& drive, uint32_t entry, size_t size)
{
    PLDataFile file;
    if (!drive.FileOpen(NameOf(entry).data(), &file))
        return -2;
    Bytes bytes;
    unsigned char piece[4096];
    for (;;) {
        const uint32_t got = file.Read(piece, sizeof piece);
        if (got == 0)
            break;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return DriveVersions::VersionOf(bytes, entry, size);
}

void Count(Tally& tally, long version)
{
    if (version == -2)
        ++tally.refused;
    else if (version < 0)
        ++tally.wrong;
    else
        ++tally.whole;
}

void StoreVersion(PLDataDrive& drive, uint32_t entry, uint32_t version, size_t size)
{
    StoreFile(drive, NameOf(entry).data(), DriveVersions::Make(entry, version, size));
}

// A game reads its 10 entries of 100 KB over and over through a drive it
// keeps open while another process replaces one entry at a time and commits,
// 150 times: every read is a whole version, and once the writer is done the
// game's next opens return the last versions.
TEST(ReadersBesideWriters, AnotherProcessReplacingEntries)
{
    ScratchDirectory dir;
    const std::string path = dir.File("game.drv");
    const uint32_t kEntries = 10;
    const size_t kSize = 100000;
    const unsigned kRounds = 150;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path.c_str()));
        for (uint32_t e = 0; e < kEntries; ++e)
            StoreVersion(drive, e, 0, kSize);
        ASSERT_EQ(1, drive.Close());
    }
    PLDataDrive game;
    ASSERT_EQ(1, game.Open(path.c_str(), 0));
    const uint32_t generation = game.GetGeneration();

    std::atomic<bool> done(false);
    int status = -1;
    std::thread writer([&] {
#if defined(_WIN32)
        const std::string command = "\"\"" + std::string(PL_TEST_REPLACER) + "\" \"" + path + "\" " +
                                    std::to_string(kRounds) + " " + std::to_string(kEntries) + " " +
                                    std::to_string(kSize) + "\"";
#else
        const std::string command = CrossEmulator::ShellPrefix() + "'" + PL_TEST_REPLACER + "' '" + path + "' " +
                                    std::to_string(kRounds) + " " + std::to_string(kEntries) + " " +
                                    std::to_string(kSize);
#endif
        status = std::system(command.c_str());
        done = true;
    });
    Tally tally;
    long newest = 0;
    while (!done)
        for (uint32_t e = 0; e < kEntries; ++e) {
            const long version = ReadInPieces(game, e, kSize);
            Count(tally, version);
            newest = std::max(newest, version);
        }
    writer.join();
    ASSERT_EQ(0, status);
    std::printf("[   info   ] %ld whole reads, %ld refused, newest version seen %ld\n", tally.whole, tally.refused,
                newest);
    EXPECT_EQ(0, tally.wrong);
    EXPECT_GT(tally.whole, 0);
    for (uint32_t e = 0; e < kEntries; ++e) {
        const unsigned last = kRounds - (kRounds + kEntries - e) % kEntries;
        EXPECT_EQ(static_cast<long>(last), ReadInPieces(game, e, kSize)) << "entry " << e;
    }
    EXPECT_GT(game.GetGeneration(), generation);
}

// One thread saves through the manager (a commit at every close) while two
// threads read the same names in 4 KiB pieces: no read returns bytes of
// another version. Run under ThreadSanitizer by scripts/tsan.sh.
TEST(ReadersBesideWriters, ThreadsThroughOneManager)
{
    ScratchDirectory dir;
    PLDataDriveManager manager;
    manager.AddPath(dir.Prefix().c_str());
    const uint32_t kEntries = 4;
    const size_t kSize = 20000;
    auto open = [&](PLDataFile& file, uint32_t entry, unsigned flags) {
        file.AttachDataDriveManager(&manager);
        return file.Open(("r.drv>" + std::string(NameOf(entry).data())).c_str(), flags);
    };
    for (uint32_t e = 0; e < kEntries; ++e) {
        PLDataFile file;
        ASSERT_EQ(1, open(file, e, CFile::modeCreate | CFile::modeWrite));
        file.Write(DriveVersions::Make(e, 0, kSize).data(), static_cast<uint32_t>(kSize));
        file.Close();
    }
    std::atomic<bool> done(false);
    std::thread saver([&] {
        for (uint32_t version = 1; version <= 120; ++version) {
            PLDataFile file;
            if (!open(file, version % kEntries, CFile::modeCreate | CFile::modeWrite))
                continue;
            const Bytes bytes = DriveVersions::Make(version % kEntries, version, kSize);
            for (size_t done = 0; done < kSize; done += 3000)
                file.Write(bytes.data() + done, static_cast<uint32_t>(std::min<size_t>(3000, kSize - done)));
            file.Close();
        }
        done = true;
    });
    Tally tallies[2];
    std::vector<std::thread> readers;
    for (Tally& tally : tallies)
        readers.emplace_back([&] {
            while (!done)
                for (uint32_t e = 0; e < kEntries; ++e) {
                    PLDataFile file;
                    if (!open(file, e, CFile::modeRead)) {
                        ++tally.refused;
                        continue;
                    }
                    Bytes bytes;
                    unsigned char piece[4096];
                    while (const uint32_t got = file.Read(piece, sizeof piece))
                        bytes.insert(bytes.end(), piece, piece + got);
                    Count(tally, DriveVersions::VersionOf(bytes, e, kSize));
                }
        });
    saver.join();
    for (std::thread& reader : readers)
        reader.join();
    for (const Tally& tally : tallies) {
        EXPECT_EQ(0, tally.wrong);
        EXPECT_EQ(0, tally.refused);
        EXPECT_GT(tally.whole, 0);
    }
}

// Ten saves replaced over and over through one drive, read through a second
// drive on the same file (another open, as another program's would be). One
// reader stays open on the first version all along: the archive grows by at
// most what it holds (that version and the directory its drive read) plus
// the largest save beyond the bound without readers, and the held version
// still reads whole at the end. Once the reader is gone, the run goes on
// within the same bound.
TEST(ReadersBesideWriters, GrowthWhileAReaderStaysOpen)
{
    ScratchDirectory dir;
    const std::string path = dir.File("saves.drv");
    const uint32_t kEntries = 10;
    PLDataDrive writer;
    ASSERT_EQ(1, writer.Create(path.c_str()));
    writer.SetCommitOnClose(1);
    auto sizeOf = [](unsigned step) { return size_t(6000 + (step * 7919) % 9000); };
    for (uint32_t e = 0; e < kEntries; ++e)
        StoreVersion(writer, e, 0, sizeOf(e));
    uint64_t live = 0;
    for (uint32_t e = 0; e < kEntries; ++e)
        live += sizeOf(e);
    const uint64_t directory = kEntries * 148 + 4;
    // The bound without readers (SpaceReuse.ReplacingSavesOverAndOverStaysBounded):
    // twice the live bytes, the largest save, two directories and 4 KiB.
    auto bound = [&](uint64_t liveBytes) { return 2 * liveBytes + 15000 + 2 * directory + 4096; };

    PLDataDrive game;
    ASSERT_EQ(1, game.Open(path.c_str(), 0));
    PLDataFile held;
    ASSERT_EQ(1, game.FileOpen(NameOf(0).data(), &held));
    // What the reader holds, and a save's worth of room its holes may cost.
    const uint64_t heldBytes = held.GetLength() + directory + 15000;

    auto replace = [&](unsigned from, unsigned to, uint64_t limit) {
        uint64_t largest = 0;
        for (unsigned step = from; step < to; ++step) {
            const uint32_t e = step % kEntries;
            StoreVersion(writer, e, step, sizeOf(step));
            const uint64_t length = std::filesystem::file_size(path);
            largest = std::max(largest, length);
            live = 0;
            for (uint32_t k = 0; k < kEntries; ++k)
                live += writer.FindFilename(NameOf(k).data())->size;
            EXPECT_LE(length, limit == 0 ? bound(live) + heldBytes : limit) << "step " << step;
            if (length > (limit == 0 ? bound(live) + heldBytes : limit))
                break;
        }
        return largest;
    };
    const uint64_t whileHeld = replace(kEntries, 400, 0);
    Bytes bytes(held.GetLength());
    ASSERT_EQ(bytes.size(), held.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(0, DriveVersions::VersionOf(bytes, 0, sizeOf(0)));
    EXPECT_GT(game.GetSpaceSummary().heldBytes, 0u);
    held.Close();
    ASSERT_EQ(1, game.Close());
    const uint64_t after = replace(400, 600, std::max<uint64_t>(whileHeld, bound(15000 * kEntries)));
    std::printf("[   info   ] archive at most %llu bytes with a reader held, %llu after; %llu bytes held\n",
                static_cast<unsigned long long>(whileHeld), static_cast<unsigned long long>(after),
                static_cast<unsigned long long>(heldBytes));
}

// A drive opened for reading takes another open's commit at its next open;
// the manager names the drive that changed, once.
TEST(ReadersBesideWriters, TheManagerNamesDrivesThatChanged)
{
    ScratchDirectory dir;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(dir.File("art.drv").c_str()));
        StoreVersion(drive, 1, 1, 500);
        ASSERT_EQ(1, drive.Close());
    }
    PLDataDriveManager manager;
    manager.AddPath(dir.Prefix().c_str());
    PLDataDrive* art = manager.GetDataDrive("art.drv>e1.bin");
    ASSERT_NE(nullptr, art);
    EXPECT_EQ(1, ReadInPieces(*art, 1, 500));
    std::vector<std::string> named;
    auto collect = [](const char* drive, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(drive); };
    EXPECT_EQ(0, manager.CheckForChanges(collect, &named));

    {
        PLDataDrive artist;
        ASSERT_EQ(1, artist.Open(dir.File("art.drv").c_str(), 2));
        StoreVersion(artist, 1, 2, 700);
        StoreVersion(artist, 2, 1, 300);
        ASSERT_EQ(1, artist.Close());
    }
    EXPECT_EQ(2, ReadInPieces(*art, 1, 700));
    EXPECT_EQ(1, ReadInPieces(*art, 2, 300));
    EXPECT_EQ(1, manager.CheckForChanges(collect, &named));
    EXPECT_EQ(std::vector<std::string>{"art.drv"}, named);
    EXPECT_EQ(0, manager.CheckForChanges(collect, &named));
}

}  // namespace
