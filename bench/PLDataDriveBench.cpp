// Benchmarks of data drives at scale: creating 100,000 entries one at a time,
// looking one name up among them, opening a drive that holds them, and
// reading 2,000 small files out of one archive. Each reports its time as a
// ratio to a floor measured in the same run on the same bytes: plain write()
// calls of the same data, a hash look-up of the same name, one read() of the
// same directory, the same files read loose with open(), read(), close().
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "PallasCore.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int kEntries = 100000;
const size_t kEntrySize = 64;

std::string ScratchName(const char* stem)
{
    return std::string("/tmp/pallas-bench-") + stem + "-" + std::to_string(getpid());
}

std::string EntryName(int i)
{
    return "saves/slot" + std::to_string(i) + ".dat";
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor: the same bytes written with one write() per entry, then the
// directory's bytes in one write(), into a fresh file.
double PlainWrites(const std::string& name, const std::vector<char>& payload, int entries)
{
    const Clock::time_point start = Clock::now();
    const int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    for (int i = 0; i < entries; ++i)
        benchmark::DoNotOptimize(::write(fd, payload.data(), payload.size()));
    std::vector<char> directory(static_cast<size_t>(entries) * DD_ENTRY_SIZE + 16, 'd');
    benchmark::DoNotOptimize(::write(fd, directory.data(), directory.size()));
    ::close(fd);
    return Seconds(start);
}

double CreateDrive(const std::string& name, const std::vector<char>& payload, int entries)
{
    const Clock::time_point start = Clock::now();
    PLDataDrive drive;
    drive.Create(name.c_str());
    for (int i = 0; i < entries; ++i) {
        PLDataFile file;
        drive.FileCreate(EntryName(i).c_str(), &file, nullptr);
        file.Write(payload.data(), static_cast<uint32_t>(payload.size()));
        file.Close();
    }
    drive.Close();
    return Seconds(start);
}

void BM_CreateEntriesOneByOne(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string name = ScratchName("create");
    const std::vector<char> payload(kEntrySize, 'p');
    double drive = 0, floor = 0;
    for (auto _ : state) {
        floor += PlainWrites(name, payload, entries);
        const double t = CreateDrive(name, payload, entries);
        drive += t;
        state.SetIterationTime(t);
    }
    state.counters["floor_s"] = floor / static_cast<double>(state.iterations());
    state.counters["ratio_to_write"] = drive / floor;
    std::remove(name.c_str());
}
BENCHMARK(BM_CreateEntriesOneByOne)->Arg(1000)->Arg(kEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A drive of 100,000 entries on disk, made once for the look-up and open
// benchmarks.
const std::string& BigDrive()
{
    static const std::string name = [] {
        const std::string path = ScratchName("big");
        CreateDrive(path, std::vector<char>(kEntrySize, 'p'), kEntries);
        return path;
    }();
    return name;
}

void BM_FindOneNameAmong100000(benchmark::State& state)
{
    PLDataDrive drive;
    drive.Open(BigDrive().c_str(), 0);
    std::unordered_map<std::string, int> floorIndex;
    for (int i = 0; i < kEntries; ++i)
        floorIndex.emplace(EntryName(i), i);
    const std::string wanted = "SAVES/SLOT77777.DAT";
    const std::string exact = EntryName(77777);
    const int rounds = 10000;
    double found = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(floorIndex.find(exact));
        floor += Seconds(start);
        start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(drive.FindFilename(wanted.c_str()));
        const double t = Seconds(start);
        found += t;
        state.SetIterationTime(t);
    }
    state.counters["ns_per_lookup"] = found * 1e9 / (rounds * static_cast<double>(state.iterations()));
    state.counters["ratio_to_hash_lookup"] = found / floor;
}
BENCHMARK(BM_FindOneNameAmong100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenDriveOf100000(benchmark::State& state)
{
    const std::string& name = BigDrive();
    PLDataDrive probe;
    probe.Open(name.c_str(), 0);
    const size_t directoryBytes = static_cast<size_t>(probe.GetNumberOfEntries()) * DD_ENTRY_SIZE;
    probe.Close();
    std::vector<char> buffer(directoryBytes);
    double opened = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const int fd = ::open(name.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
        floor += Seconds(start);
        start = Clock::now();
        PLDataDrive drive;
        drive.Open(name.c_str(), 0);
        benchmark::DoNotOptimize(drive.GetNumberOfEntries());
        drive.Close();
        const double t = Seconds(start);
        opened += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio_to_read"] = opened / floor;
}
BENCHMARK(BM_OpenDriveOf100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A game's assets: 2,000 small files (100 bytes to 8 KiB), loose in a folder
// and packed in one archive that the game keeps open through its manager.
// Each round reads every file whole, loose with open(), read() and close(),
// then through the manager by virtual name; the two alternate, so both see
// the same state of the machine.
void BM_ReadSmallFilesFromArchive(benchmark::State& state)
{
    const int files = 2000;
    const std::string folder = ScratchName("small") + "/";
    ::mkdir(folder.c_str(), 0755);
    std::vector<std::string> names;
    {
        PLDataDrive drive;
        drive.Create((folder + "assets.drv").c_str());
        for (int i = 0; i < files; ++i) {
            names.push_back("sprite" + std::to_string(i) + ".bmp");
            const std::vector<char> bytes(100 + static_cast<size_t>(i * 7919) % 8092, static_cast<char>(i));
            const int fd = ::open((folder + names.back()).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
            ::close(fd);
            PLDataFile file;
            drive.FileCreate(names.back().c_str(), &file, nullptr);
            file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            file.Close();
        }
        drive.Close();
    }
    PLDataDriveManager manager;
    manager.AddPath(folder.c_str());
    std::vector<std::string> virtualNames;
    for (const std::string& name : names)
        virtualNames.push_back("assets.drv>" + name);
    std::vector<char> buffer(16384);
    double archive = 0, loose = 0;
    size_t bytesRead = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const std::string& name : names) {
            const int fd = ::open((folder + name).c_str(), O_RDONLY);
            ssize_t got;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                benchmark::DoNotOptimize(got);
            ::close(fd);
        }
        loose += Seconds(start);
        start = Clock::now();
        for (const std::string& name : virtualNames) {
            PLDataFile file;
            file.AttachDataDriveManager(&manager);
            if (!file.Open(name.c_str(), CFile::modeRead)) {
                state.SkipWithError("an entry did not open");
                break;
            }
            uint32_t got;
            while ((got = file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0)
                bytesRead += got;
        }
        const double t = Seconds(start);
        archive += t;
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(bytesRead);
    state.counters["us_per_file"] = archive * 1e6 / (files * static_cast<double>(state.iterations()));
    state.counters["ratio_to_loose"] = archive / loose;
    manager.CloseAll();
    for (const std::string& name : names)
        std::remove((folder + name).c_str());
    std::remove((folder + "assets.drv").c_str());
    ::rmdir(folder.c_str());
}
BENCHMARK(BM_ReadSmallFilesFromArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
