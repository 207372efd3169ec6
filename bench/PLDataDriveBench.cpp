// Benchmarks of data drives at scale: creating 100,000 entries one at a time,
// looking one name up among them, and opening a drive that holds them. Each
// reports its time as a ratio to a floor measured in the same run on the same
// bytes: plain write() calls of the same data, a hash look-up of the same
// name, one read() of the same directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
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

}  // namespace
