// What closed-means-kept costs a game that saves through the drive manager,
// against what a careful game pays without the library, in one run; and
// how large an archive grows over many saves now that dead space is reused.
//
// Usage: bench_saves [FOLDER [SAVES]]
//   FOLDER  where the timed saves go (default: the current folder): a real
//           disk, since the cost is the flushes.
//   SAVES   saves of the size run (default 100000), made in /dev/shm when
//           it exists (flushes cost nothing there; the sizes are the same).
//
// Timed, for 1, 10 and 100 saves of a 4 KiB file (slot names cycling over
// ten), each the median of 5 runs in alternation, per save:
//   floor   write a temporary file, fsync it, rename it over the save
//   floor+  the same and an fsync of the folder (so that the rename lasts)
//   kept    PLDataFile::Open("saves.drv>slotN", create) / Write / Close
//           through a manager: the save is committed when Close returns
//   before  the same into a drive without commits at close, and one Update
//           after the last save (what the manager did before: nothing was
//           kept until the drive was closed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PallasCore.h"

namespace {

typedef std::chrono::steady_clock Clock;

const size_t kSaveSize = 4096;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

std::vector<unsigned char> Payload(size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return bytes;
}

void FsyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || fsync(fd) != 0)
        Fail("fsync folder");
    close(fd);
}

// A careful game without the library: temporary file, fsync, rename.
double Floor(const std::string& folder, int saves, bool syncFolder)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < saves; ++i) {
        const std::vector<unsigned char> bytes = Payload(kSaveSize, static_cast<unsigned>(i));
        const std::string target = folder + "/plain" + std::to_string(i % 10) + ".sav";
        const std::string temp = target + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), target.c_str()) != 0)
            Fail("plain save");
        if (syncFolder)
            FsyncFolder(folder);
    }
    return Seconds(start) / saves;
}

// Saves through a manager, from a fresh manager (the first save opens the
// drive, as a game's first save does).
double Kept(const std::string& folder, int saves)
{
    const Clock::time_point start = Clock::now();
    PLDataDriveManager manager;
    manager.AddPath((folder + "/").c_str());
    for (int i = 0; i < saves; ++i) {
        const std::vector<unsigned char> bytes = Payload(kSaveSize, static_cast<unsigned>(i));
        const std::string name = "saves.drv>slot" + std::to_string(i % 10) + ".sav";
        PLDataFile file;
        file.AttachDataDriveManager(&manager);
        if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite))
            Fail("manager save");
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        file.Close();
    }
    const double perSave = Seconds(start) / saves;
    manager.CloseAll();
    return perSave;
}

// The same writes into a drive that commits only once, at the end.
double Before(const std::string& folder, int saves)
{
    const Clock::time_point start = Clock::now();
    PLDataDrive drive;
    if (!drive.Open((folder + "/saves.drv").c_str(), 2))
        Fail("open drive");
    for (int i = 0; i < saves; ++i) {
        const std::vector<unsigned char> bytes = Payload(kSaveSize, static_cast<unsigned>(i));
        const std::string name = "slot" + std::to_string(i % 10) + ".sav";
        PLDataFile file;
        if (!drive.FileCreate(name.c_str(), &file, nullptr))
            Fail("drive save");
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        file.Close();
    }
    drive.Update();
    const double perSave = Seconds(start) / saves;
    drive.Close();
    return perSave;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void TimeSaves(const std::string& folder)
{
    std::printf("per save of %zu bytes, median of 5 runs (alternating); ratios to floor\n", kSaveSize);
    std::printf("%6s %12s %12s %12s %12s %8s %8s\n", "saves", "floor", "floor+dir", "kept", "before",
                "kept/fl", "kept/fl+");
    for (int saves : {1, 10, 100}) {
        std::vector<double> floor, floorDir, kept, before;
        for (int run = 0; run < 5; ++run) {
            floor.push_back(Floor(folder, saves, false));
            floorDir.push_back(Floor(folder, saves, true));
            kept.push_back(Kept(folder, saves));
            before.push_back(Before(folder, saves));
        }
        const double f = Median(floor), fd = Median(floorDir), k = Median(kept), b = Median(before);
        std::printf("%6d %10.1f us %10.1f us %10.1f us %10.1f us %8.2f %8.2f\n", saves, f * 1e6, fd * 1e6,
                    k * 1e6, b * 1e6, k / f, k / fd);
    }
}

void SizeRun(int saves)
{
    struct stat info;
    const std::string folder = stat("/dev/shm", &info) == 0 ? "/dev/shm" : ".";
    const std::string work = folder + "/pallas-saves-" + std::to_string(getpid());
    if (mkdir(work.c_str(), 0700) != 0)
        Fail("mkdir");
    const size_t entrySize = 100 * 1024;
    const int slots = 10;
    PLDataDriveManager manager;
    manager.AddPath((work + "/").c_str());
    const std::string archive = work + "/saves.drv";
    uint64_t largest = 0;
    const Clock::time_point start = Clock::now();
    std::vector<unsigned char> bytes = Payload(entrySize, 0);
    for (int i = 0; i < saves; ++i) {
        bytes[0] = static_cast<unsigned char>(i);
        PLDataFile file;
        file.AttachDataDriveManager(&manager);
        const std::string name = "saves.drv>slot" + std::to_string(i % slots) + ".sav";
        if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite))
            Fail("size run save");
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        file.Close();
        if (stat(archive.c_str(), &info) == 0)
            largest = std::max<uint64_t>(largest, static_cast<uint64_t>(info.st_size));
        if ((i + 1) % (saves / 10 > 0 ? saves / 10 : 1) == 0)
            std::printf("  after %7d saves: archive %llu bytes\n", i + 1,
                        static_cast<unsigned long long>(info.st_size));
    }
    manager.CloseAll();
    const uint64_t live = entrySize * slots;
    std::printf("%d saves replacing one of %d entries of %zu bytes (%s, %.1f s):\n", saves, slots, entrySize,
                folder.c_str(), Seconds(start));
    std::printf("  live %llu bytes, largest archive %llu bytes = %.3f x live, = 2 x live %+lld bytes\n",
                static_cast<unsigned long long>(live), static_cast<unsigned long long>(largest),
                static_cast<double>(largest) / live,
                static_cast<long long>(largest) - static_cast<long long>(2 * live));
    unlink(archive.c_str());
    rmdir(work.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    const int saves = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string work = folder + "/pallas-bench-saves-" + std::to_string(getpid());
    if (mkdir(work.c_str(), 0700) != 0)
        Fail("mkdir");
    TimeSaves(work);
    std::string command = "rm -rf '" + work + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", work.c_str());
    SizeRun(saves);
    return 0;
}
