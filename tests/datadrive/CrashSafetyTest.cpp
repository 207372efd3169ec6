// Archives survive whatever happens while they are written: a process that
// stops after any byte or any write call, a disk that fills, a killed writer
// process, a second writer, and files that would pass the archive's limit.
// After each, the archive opens to the state before the change or after it,
// every stored file byte-identical.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mount.h>
#endif

#include "core/PLStringUtil.h"
#include "datadrive/PLDataDriveManager.h"
#include "tests/CrossEmulator.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

typedef std::map<std::string, Bytes> Contents;

// A memory stream that stops for good once it has taken `budget` bytes, or
// `budget` write calls, and throws from then on, as if the process had died
// there: what it holds is what a crashed writer leaves on disk. By calls,
// the write that reaches the budget does not land; by bytes, it lands up to
// the budget, cut down to a whole 512-byte sector as disks persist them, so
// that a header inside one sector lands whole or not at all.
class StoppingFile : public CMemFile {
public:
    enum Unit { kBytes, kCalls };

    StoppingFile(const Bytes& start, Unit unit, uint64_t budget) : unit_(unit), budget_(budget)
    {
        if (!start.empty())
            CMemFile::Write(start.data(), static_cast<uint32_t>(start.size()));
        SeekToBegin();
    }

    void Write(const void* buffer, uint32_t count) override
    {
        if (stopped_)
            throw CFileException(CFileException::hardIO);
        const uint64_t cost = unit_ == kBytes ? count : 1;
        if (cost <= budget_) {
            budget_ -= cost;
            CMemFile::Write(buffer, count);
            return;
        }
        if (unit_ == kBytes) {
            const uint64_t position = GetPosition();
            const uint64_t sectorStart = (position + budget_) / kSector * kSector;
            if (sectorStart > position)
                CMemFile::Write(buffer, static_cast<uint32_t>(sectorStart - position));
        }
        stopped_ = true;
        throw CFileException(CFileException::hardIO);
    }

    bool Stopped() const { return stopped_; }
    Bytes Content() const { return Bytes(GetData(), GetData() + GetLength()); }

private:
    static const uint64_t kSector = 512;
    Unit unit_;
    uint64_t budget_;
    bool stopped_ = false;
};

// Every live file of the archive held in `bytes`, by name.
Contents Read(const Bytes& bytes)
{
    CMemFile memory(static_cast<const void*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    PLDataDrive drive;
    EXPECT_EQ(1, drive.Open(&memory, 0)) << "the archive no longer opens";
    Contents contents;
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        const dd_FileEntry* entry = drive.GetEntry(i);
        if (entry->erased == 0)
            contents[entry->name] = LoadFile(drive, entry->name);
    }
    return contents;
}

Bytes Build(const Contents& contents)
{
    CMemFile memory;
    PLDataDrive drive;
    EXPECT_EQ(1, drive.Create(&memory));
    for (const auto& file : contents)
        StoreFile(drive, file.first.c_str(), file.second);
    drive.Close();
    return Bytes(memory.GetData(), memory.GetData() + memory.GetLength());
}

// The files of kBefore in an archive full of dead space: older versions,
// erased files and old directories left by several commits, so that the
// changes under test reuse space.
Bytes BuildWithDeadSpace(const Contents& contents)
{
    CMemFile memory;
    PLDataDrive drive;
    EXPECT_EQ(1, drive.Create(&memory));
    for (int round = 0; round < 3; ++round) {
        for (const auto& file : contents)
            StoreFile(drive, file.first.c_str(),
                      Pattern(3000 + round * 500, static_cast<unsigned char>(round)));
        StoreFile(drive, ("old" + std::to_string(round)).c_str(), Pattern(2500, 0));
        drive.Update();
    }
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(1, drive.FileErase(("old" + std::to_string(round)).c_str()));
    drive.Update();
    for (const auto& file : contents)
        StoreFile(drive, file.first.c_str(), file.second);
    drive.Close();
    return Bytes(memory.GetData(), memory.GetData() + memory.GetLength());
}

// Writes `content` in pieces, so that one file takes several write calls.
void StoreInPieces(PLDataDrive& drive, const char* name, const Bytes& content)
{
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate(name, &file, nullptr)) << name;
    for (size_t done = 0; done < content.size(); done += 700) {
        const size_t piece = std::min<size_t>(700, content.size() - done);
        file.Write(content.data() + done, static_cast<uint32_t>(piece));
    }
    file.Close();
}

const Contents kBefore = {
    {"alpha.dat", Pattern(1800, 1)},
    {"beta.dat", Pattern(10, 2)},
    {"gamma.dat", Pattern(1500, 3)},
    {"Delta.dat", Bytes()},
};

struct Change {
    const char* what;
    std::function<void(PLDataDrive&)> apply;
    Contents after;  // the files once the change is stored
    // States between, each a whole file more, that a drive which goes on
    // after a failed write may store on closing.
    std::vector<Contents> between;

    bool Allows(const Contents& found) const
    {
        if (found == kBefore || found == after)
            return true;
        for (const Contents& state : between)
            if (found == state)
                return true;
        return false;
    }
};


std::vector<Change> Changes()
{
    std::vector<Change> changes;
    Contents added = kBefore;
    added["new.dat"] = Pattern(1600, 4);
    changes.push_back({"add", [](PLDataDrive& d) { StoreInPieces(d, "new.dat", Pattern(1600, 4)); },
                       added, {}});
    Contents replaced = kBefore;
    replaced.erase("gamma.dat");
    replaced["GAMMA.DAT"] = Pattern(1400, 5);  // the entry takes the new spelling
    changes.push_back({"replace",
                       [](PLDataDrive& d) { StoreInPieces(d, "GAMMA.DAT", Pattern(1400, 5)); },
                       replaced, {}});
    Contents erased = kBefore;
    erased.erase("beta.dat");
    changes.push_back({"erase", [](PLDataDrive& d) { ASSERT_EQ(1, d.FileErase("beta.dat")); },
                       erased, {}});
    Contents firstStep = kBefore;
    firstStep["alpha.dat"] = Pattern(100, 6);
    Contents secondStep = firstStep;
    secondStep.erase("Delta.dat");
    Contents several = secondStep;
    several["zeta.dat"] = Pattern(900, 7);
    changes.push_back({"update of several",
                       [](PLDataDrive& d) {
                           StoreInPieces(d, "alpha.dat", Pattern(100, 6));
                           ASSERT_EQ(1, d.FileErase("delta.dat"));
                           StoreInPieces(d, "zeta.dat", Pattern(900, 7));
                       },
                       several, {firstStep, secondStep}});
    return changes;
}

// Runs `change` on the archive `start` through a stream that stops after n
// bytes (or calls), for n = 0, 1, 2, ... until the change goes through
// whole, and checks what each stop leaves.
void StopAtEveryPoint(const Bytes& start, const Change& change, StoppingFile::Unit unit)
{
    for (uint64_t n = 0;; ++n) {
        StoppingFile stream(start, unit, n);
        try {
            PLDataDrive drive;
            ASSERT_EQ(1, drive.Open(&stream, 2));
            change.apply(drive);
            drive.Close();
        } catch (const CFileException&) {
            // The process "died" here; what matters is what it left.
        }
        const Contents found = Read(stream.Content());
        if (!stream.Stopped()) {
            EXPECT_EQ(change.after, found) << change.what << ": the finished change";
            return;
        }
        // Nothing is committed before the drive closes: one step.
        ASSERT_TRUE(found == kBefore || found == change.after)
            << change.what << " stopped after " << n << (unit == StoppingFile::kBytes ? " bytes" : " calls")
            << ": neither the state before nor after";
    }
}

TEST(CrashSafety, StoppingAfterAnyByteLeavesTheStateBeforeOrAfter)
{
    const Bytes start = Build(kBefore);
    for (const Change& change : Changes())
        StopAtEveryPoint(start, change, StoppingFile::kBytes);
}

// The same over an archive whose changes go into dead space: what the
// committed header reaches is never written, whatever is reused.
TEST(CrashSafety, StoppingAnywhereInAnArchiveThatReusesSpaceLeavesTheStateBeforeOrAfter)
{
    const Bytes start = BuildWithDeadSpace(kBefore);
    ASSERT_EQ(kBefore, Read(start));
    for (StoppingFile::Unit unit : {StoppingFile::kBytes, StoppingFile::kCalls})
        for (const Change& change : Changes())
            StopAtEveryPoint(start, change, unit);
    // The replacement did go into dead space below the directory.
    StoppingFile stream(start, StoppingFile::kCalls, UINT64_MAX);
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&stream, 2));
    const uint32_t directory = drive.GetHeader().dirOffset;
    StoreInPieces(drive, "GAMMA.DAT", Pattern(1400, 5));
    ASSERT_EQ(1, drive.Update());
    EXPECT_LT(drive.FindFilename("gamma.dat")->offset + 1400u, directory);
}

TEST(CrashSafety, StoppingAfterAnyWriteCallLeavesTheStateBeforeOrAfter)
{
    const Bytes start = Build(kBefore);
    for (const Change& change : Changes())
        StopAtEveryPoint(start, change, StoppingFile::kCalls);
}

// A disk that fills: the library goes on after the failed write (closing,
// saving what it can), unlike a crash. Whatever room there is, the archive
// holds the state before or after, and the drive reports the failure.
TEST(CrashSafety, FullDiskAtAnyPointKeepsTheStateBeforeOrAfter)
{
    const Bytes start = Build(kBefore);
    for (const Change& change : Changes()) {
        for (size_t room = 0;; ++room) {
            Bytes disk = start;
            disk.resize(start.size() + room, 0);
            CMemFile stream(disk.data(), static_cast<uint32_t>(disk.size()));
            bool failed = false;
            try {
                PLDataDrive drive;
                ASSERT_EQ(1, drive.Open(&stream, 2));
                change.apply(drive);
                drive.Close();
            } catch (const CFileException& e) {
                EXPECT_EQ(CFileException::diskFull, e.m_cause);
                failed = true;
            }
            const Contents found = Read(disk);
            if (!failed) {
                EXPECT_EQ(change.after, found) << change.what << " with " << room << " bytes free";
                break;
            }
            ASSERT_TRUE(change.Allows(found)) << change.what << " with " << room << " bytes free";
        }
    }
}

// A failing write of a replacement leaves the old contents for readers of the
// same drive too, and the drive goes on storing other files.
TEST(CrashSafety, FailedReplacementKeepsTheOldFileInTheOpenDrive)
{
    Bytes disk = Build(kBefore);
    disk.resize(disk.size() + 1000, 0);
    CMemFile stream(disk.data(), static_cast<uint32_t>(disk.size()));
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&stream, 2));
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate("alpha.dat", &file, nullptr));
    EXPECT_THROW(file.Write(Pattern(5000, 9).data(), 5000), CFileException);
    file.Close();
    EXPECT_EQ(kBefore.at("alpha.dat"), LoadFile(drive, "alpha.dat"));
    StoreFile(drive, "small", Bytes(3, 's'));
    EXPECT_EQ(1, drive.Close());
    Contents expected = kBefore;
    expected["small"] = Bytes(3, 's');
    EXPECT_EQ(expected, Read(disk));
}

class DiskArchive : public ::testing::Test {
protected:
    ScratchDirectory dir_;
    std::string path_ = dir_.File("saves.drv");
};

#if !defined(_WIN32)
// A real writer process killed at several points: the parent finds every
// stored file intact, and each file the child was adding whole or absent.
TEST_F(DiskArchive, WriterKilledAtAnyMomentLosesNothingStored)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        for (const auto& file : kBefore)
            StoreFile(drive, file.first.c_str(), file.second);
    }
    const int delaysMs[] = {0, 1, 3, 7, 15, 30, 60};
    for (int delay : delaysMs) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Adds and replaces files until it is killed; each file's bytes
            // follow from its name, so the parent can tell whole from torn.
            PLDataDrive drive;
            if (!drive.Open(path_.c_str(), 2))
                _exit(3);
            for (unsigned round = 0;; ++round) {
                const std::string name = "child" + std::to_string(round % 5);
                PLDataFile file;
                if (!drive.FileCreate(name.c_str(), &file, nullptr))
                    _exit(4);
                const Bytes content = Pattern(20000 + (round % 5) * 1000, static_cast<unsigned char>(round % 5));
                for (size_t done = 0; done < content.size(); done += 4096)
                    file.Write(content.data() + done,
                               static_cast<uint32_t>(std::min<size_t>(4096, content.size() - done)));
                file.Close();
                drive.Update();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

        const Contents found = Read(ReadWholeFile(path_));
        for (const auto& file : kBefore)
            ASSERT_EQ(file.second, found.at(file.first)) << file.first << " after a kill at " << delay << " ms";
        for (const auto& file : found) {
            if (kBefore.count(file.first))
                continue;
            const unsigned k = static_cast<unsigned>(file.first.back() - '0');
            EXPECT_EQ(Pattern(20000 + k * 1000, static_cast<unsigned char>(k)), file.second)
                << file.first << " after a kill at " << delay << " ms";
        }
    }
}

#endif

TEST_F(DiskArchive, SecondWriterIsRefusedAndTheFirstKeepsItsData)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreFile(drive, "old", Bytes(4, 'o'));
    }
    PLDataDrive first;
    PLDataDrive second;
    ASSERT_EQ(1, first.Open(path_.c_str(), 2));
    ASSERT_EQ(1, second.Open(path_.c_str(), 2));  // readers are not refused
    PLDataFile writing;
    ASSERT_EQ(1, first.FileCreate("mine", &writing, nullptr));
    writing.Write("first's", 7);

    PLDataFile refused;
    EXPECT_EQ(0, second.FileCreate("mine", &refused, nullptr));
    EXPECT_EQ(DD_ERROR_LOCKED, second.GetLastError());
    EXPECT_EQ(0, second.FileErase("old"));
    EXPECT_EQ(DD_ERROR_LOCKED, second.GetLastError());
    EXPECT_STRNE("", PLDataDrive::ErrorText(DD_ERROR_LOCKED));
#if !defined(_WIN32)
    // Another process is refused the same way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PLDataDrive other;
        PLDataFile file;
        _exit(other.Open(path_.c_str(), 2) && !other.FileCreate("x", &file, nullptr) &&
                      other.GetLastError() == DD_ERROR_LOCKED
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process was not refused";
#endif
    EXPECT_EQ(Bytes(4, 'o'), LoadFile(second, "old"));  // and still reads

    writing.Close();
    ASSERT_EQ(1, first.Update());
    // Committed, the lock is free again: the second drive reads the new
    // directory before it writes, so the first's file survives its change.
    StoreFile(second, "theirs", Bytes(6, 't'));
    EXPECT_EQ(1, second.Close());
    EXPECT_EQ(1, first.Close());
    const Contents found = Read(ReadWholeFile(path_));
    const Contents expected = {{"old", Bytes(4, 'o')},
                               {"mine", Bytes({'f', 'i', 'r', 's', 't', '\'', 's'})},
                               {"theirs", Bytes(6, 't')}};
    EXPECT_EQ(expected, found);
}

TEST_F(DiskArchive, CreateDoesNotEmptyAnArchiveAnotherWriterHolds)
{
    PLDataDrive first;
    ASSERT_EQ(1, first.Create(path_.c_str()));
    StoreFile(first, "kept", Bytes(5, 'k'));
    PLDataDrive second;
    EXPECT_EQ(0, second.Create(path_.c_str()));
    EXPECT_EQ(DD_ERROR_LOCKED, second.GetLastError());
    EXPECT_EQ(1, first.Close());
    EXPECT_EQ((Contents{{"kept", Bytes(5, 'k')}}), Read(ReadWholeFile(path_)));
}

// The archive's positions are the stream's, signed 32-bit. An archive placed
// just below 2^31 in a sparse file shows the limit without writing gigabytes.
TEST_F(DiskArchive, FilesPastTheLimitAreRefusedBeforeAByteIsWritten)
{
    const uint32_t limit = 0x7FFFFFFFu;
    struct Case {
        uint32_t room;      // bytes from the archive start to the limit
        uint32_t size;      // of the file written
        bool stored;
    };
    const uint32_t directory = 148 + 4;
    const Case cases[] = {
        {12 + 1000 + directory, 1000, true},       // exactly fits
        {12 + 1000 + directory, 1001, false},      // one byte too many
        {12 + directory - 1, 0, false},            // not even the directory fits
    };
    for (const Case& c : cases) {
        CFile file;
        ASSERT_EQ(1, file.Open(path_.c_str(), CFile::modeCreate | CFile::modeReadWrite));
        const uint32_t base = limit - c.room;
        file.Seek(static_cast<int32_t>(base), CFile::begin);
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&file));
        const uint32_t lengthBefore = file.GetLength();
        PLDataFile entry;
        const int created = drive.FileCreate("big", &entry, nullptr);
        bool threw = false;
        if (created) {
            try {
                const Bytes content(c.size, 'b');
                if (!content.empty())
                    entry.Write(content.data(), static_cast<uint32_t>(content.size()));
            } catch (const CFileException& e) {
                threw = true;
                EXPECT_EQ(CFileException::diskFull, e.m_cause);
            }
            entry.Close();
        } else {
            EXPECT_EQ(DD_ERROR_FULL, drive.GetLastError());
        }
        EXPECT_EQ(c.stored, created && !threw) << "room " << c.room << ", size " << c.size;
        drive.Close();
        if (!c.stored) {
            EXPECT_EQ(lengthBefore, file.GetLength()) << "a refused file wrote bytes";
        }
        file.Seek(static_cast<int32_t>(base), CFile::begin);
        ASSERT_EQ(1, drive.Open(&file, 0));
        const dd_FileEntry* big = drive.FindFilename("big");
        EXPECT_EQ(c.stored, big != nullptr);
        if (big != nullptr) {
            EXPECT_EQ(c.size, big->size);
        }
        drive.Close();
        file.Close();
        std::filesystem::remove(path_);
    }
}

// Where the tests run as root on Linux, a small tmpfs is a real full disk.
TEST(CrashSafetyOnDisk, FullTmpfsKeepsEveryStoredFile)
{
#if defined(__linux__)
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    const std::string mountPoint = dir.File("small");
    std::filesystem::create_directory(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::string path = mountPoint + "/full.drv";
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path.c_str()));
        for (const auto& file : kBefore)
            StoreFile(drive, file.first.c_str(), file.second);
    }
    Contents expected = kBefore;
    bool full = false;
    for (int i = 0; i < 100 && !full; ++i) {
        const std::string name = "fill" + std::to_string(i);
        try {
            PLDataDrive drive;
            ASSERT_EQ(1, drive.Open(path.c_str(), 2));
            StoreFile(drive, name.c_str(), Pattern(7000, static_cast<unsigned char>(i)));
            drive.Close();
            expected[name] = Pattern(7000, static_cast<unsigned char>(i));
        } catch (const CFileException& e) {
            EXPECT_EQ(CFileException::diskFull, e.m_cause);
            full = true;
        }
        const Contents found = Read(ReadWholeFile(path));
        ASSERT_EQ(expected, found) << "after storing " << name;
    }
    EXPECT_TRUE(full) << "64 KiB never filled";
    umount(mountPoint.c_str());
#else
    GTEST_SKIP() << "tmpfs is a Linux file system";
#endif
}

// A drive that commits as each stream closes, as the drives of a manager do:
// stopped after any byte or any write call, the archive holds exactly the
// state after the last change that returned, or after the change that was
// under way (an erase commits by flipping one stored flag, before the
// header is rewritten), never less and never a torn one; on a fresh archive
// and on one whose changes reuse dead space.
TEST(CrashSafety, CommittingAtCloseKeepsEveryClosedChangeAtAnyStop)
{
    struct Step {
        std::function<void(PLDataDrive&)> apply;
        Contents after;
    };
    std::vector<Step> steps;
    Contents state = kBefore;
    state["new.dat"] = Pattern(1600, 4);
    steps.push_back({[](PLDataDrive& d) { StoreInPieces(d, "new.dat", Pattern(1600, 4)); }, state});
    state.erase("gamma.dat");
    state["GAMMA.DAT"] = Pattern(1400, 5);
    steps.push_back({[](PLDataDrive& d) { StoreInPieces(d, "GAMMA.DAT", Pattern(1400, 5)); }, state});
    state.erase("beta.dat");
    steps.push_back({[](PLDataDrive& d) { ASSERT_EQ(1, d.FileErase("beta.dat")); }, state});
    state["alpha.dat"] = Pattern(700, 6);
    steps.push_back({[](PLDataDrive& d) { StoreInPieces(d, "alpha.dat", Pattern(700, 6)); }, state});

    for (const Bytes& start : {Build(kBefore), BuildWithDeadSpace(kBefore)})
        for (StoppingFile::Unit unit : {StoppingFile::kBytes, StoppingFile::kCalls}) {
            for (uint64_t n = 0;; ++n) {
                StoppingFile stream(start, unit, n);
                size_t done = 0;
                try {
                    PLDataDrive drive;
                    ASSERT_EQ(1, drive.Open(&stream, 2));
                    drive.SetCommitOnClose(1);
                    for (const Step& step : steps) {
                        step.apply(drive);
                        ++done;
                    }
                    drive.Discard();  // nothing may be left for Close to write
                } catch (const CFileException&) {
                }
                const Contents found = Read(stream.Content());
                const Contents& returned = done == 0 ? kBefore : steps[done - 1].after;
                ASSERT_TRUE(found == returned || (done < steps.size() && found == steps[done].after))
                    << "stopped after " << n << (unit == StoppingFile::kBytes ? " bytes" : " calls") << ", "
                    << done << " changes returned";
                if (!stream.Stopped())
                    break;
            }
        }
}

// A game saves through the manager and is killed the moment Close returns:
// no Update, no unload. Every save is whole and byte-identical in the
// archive, a new name and a replaced one, beside everything stored before.
// The saver is a program of its own, so this runs under Windows as well.
TEST_F(DiskArchive, SaveThroughTheManagerIsKeptWhenTheGameIsKilledRightAfterClose)
{
    // Ends in '/': a backslash before a closing quote would escape it on Windows.
    const std::string folder = dir_.Prefix();
    struct Save {
        const char* name;
        size_t size;
        unsigned seed;
    };
    const Save saves[] = {
        {"slot1.sav", 1 << 20, 1},    // creates the archive
        {"slot2.sav", 300000, 2},     // a new name beside the older files
        {"slot1.sav", 500000, 3},     // replaces
        {"SLOT2.SAV", 70000, 4},      // replaces, spelled otherwise
        {"slot3.sav", 1, 5},
    };
    Contents expected;
    bool first = true;
    for (const Save& save : saves) {
#if defined(_WIN32)
        const std::string command = "\"\"" + std::string(PL_TEST_SAVER) + "\" \"" + folder + "\" " +
                                    save.name + " " + std::to_string(save.size) + " " +
                                    std::to_string(save.seed) + "\"";
        EXPECT_EQ(137, std::system(command.c_str())) << save.name;
#else
        const std::string command = CrossEmulator::ShellPrefix() + "'" + PL_TEST_SAVER + "' '" + folder +
                                    "' " + save.name + " " + std::to_string(save.size) + " " +
                                    std::to_string(save.seed);
        const int status = std::system(command.c_str());
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
            << save.name << ": the saver did not die after saving, status " << status;
#endif
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (PLStricmp(it->first.c_str(), save.name) == 0) {
                expected.erase(it);
                break;
            }
        expected[save.name] = Pattern(save.size, static_cast<unsigned char>(save.seed));
        if (first) {
            // Older files beside the saves, stored the direct way.
            first = false;
            PLDataDrive drive;
            ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
            for (int i = 0; i < 200; ++i) {
                const std::string name = "old" + std::to_string(i);
                StoreFile(drive, name.c_str(), Pattern(static_cast<size_t>(i) * 13, static_cast<unsigned char>(i)));
                expected[name] = Pattern(static_cast<size_t>(i) * 13, static_cast<unsigned char>(i));
            }
            ASSERT_EQ(1, drive.Close());
        }
        ASSERT_EQ(expected, Read(ReadWholeFile(path_))) << "after saving " << save.name;
    }
}

#if !defined(_WIN32)
// Two processes save into the same missing archive at once through the
// create flag: one archive is made, never emptied under the other, and each
// save is either in it or refused with a failed Open.
TEST_F(DiskArchive, TwoProcessesCreatingTheSameArchiveLoseNothing)
{
    const std::string folder = path_.substr(0, path_.size() - std::strlen("saves.drv"));
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove(path_);
        int start[2];
        ASSERT_EQ(0, pipe(start));
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = fork();
            ASSERT_GE(children[k], 0);
            if (children[k] == 0) {
                close(start[1]);
                char go;
                if (read(start[0], &go, 1) != 1)
                    _exit(3);
                // The child never returns into the test program.
                try {
                    PLDataDriveManager manager;
                    manager.AddPath(folder.c_str());
                    PLDataFile file;
                    file.AttachDataDriveManager(&manager);
                    const std::string name = "saves.drv>child" + std::to_string(k);
                    if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite))
                        _exit(2);
                    const Bytes content = Pattern(5000 + k, static_cast<unsigned char>(k + round));
                    file.Write(content.data(), static_cast<uint32_t>(content.size()));
                    file.Close();
                    _exit(0);
                } catch (...) {
                    _exit(5);
                }
            }
        }
        close(start[0]);
        ASSERT_EQ(2, write(start[1], "gg", 2));
        close(start[1]);
        Contents expected;
        int saved = 0;
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            waitpid(children[k], &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == 2) << "child " << k << " exit " << code;
            if (code == 0) {
                ++saved;
                expected["child" + std::to_string(k)] = Pattern(5000 + k, static_cast<unsigned char>(k + round));
            }
        }
        EXPECT_GE(saved, 1) << "round " << round;
        ASSERT_EQ(expected, Read(ReadWholeFile(path_))) << "round " << round;
    }
}
#endif

}  // namespace
