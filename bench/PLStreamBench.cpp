// Benchmarks of the read paths that loaders take: the token reader over a
// disk file (it reads one byte at a time, so the stream's read buffer is what
// keeps it fast), and reading every entry of a data drive.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "PallasCore.h"

namespace {

std::string ScratchName(const char* stem)
{
    // The process id keeps two runs on the same machine from overwriting each other's scratch
    // file.
    return std::string("/tmp/pallas-bench-") + stem + "-" + std::to_string(getpid());
}

void BM_TokenizeDiskFile(benchmark::State& state)
{
    const std::string name = ScratchName("tokens");
    {
        // Each step writes two lines, 40,000 in all; for i = 70 the first reads "  Frame 6 22
        // walk:I6 // step".
        FILE* f = std::fopen(name.c_str(), "wb");
        for (int i = 0; i < 20000; ++i)
            std::fprintf(f, "  Frame %d %d walk:I%d // step\n      Flags 0\n", i % 64, i % 48, i % 8);
        std::fclose(f);
    }
    char token[TOKEN_BUFFER_SIZE];
    for (auto _ : state) {
        // A new reader every iteration, so opening and closing the file are timed together with
        // the tokens.
        tokenFile tokens;
        tokens.open(name.c_str());
        int count = 0;
        while (!tokens.eof()) {
            tokens.getToken(token);
            ++count;
        }
        tokens.close();
        benchmark::DoNotOptimize(count);
    }
    // Only the file's length is needed here, and it must be asked for before the file is removed.
    CFile file;
    file.Open(name.c_str(), CFile::modeRead);
    state.SetBytesProcessed(state.iterations() * file.GetLength());
    file.Close();
    std::remove(name.c_str());
}
BENCHMARK(BM_TokenizeDiskFile)->Unit(benchmark::kMillisecond);

void BM_ReadDriveEntries(benchmark::State& state)
{
    const std::string name = ScratchName("drive");
    const int entries = static_cast<int>(state.range(0));
    std::string payload(4096, 'p');
    {
        // The scope ends the writing drive's life before the same file is opened for reading.
        PLDataDrive drive;
        drive.Create(name.c_str());
        for (int i = 0; i < entries; ++i) {
            PLDataFile file;
            drive.FileCreate(("gfx/sprite" + std::to_string(i) + ".pli").c_str(), &file, nullptr);
            file.Write(payload.data(), static_cast<uint32_t>(payload.size()));
            file.Close();
        }
    }
    PLDataDrive drive;
    drive.Open(name.c_str(), 0);
    for (auto _ : state) {
        for (int i = 0; i < entries; ++i) {
            PLDataFile file;
            // The entries were stored as gfx/sprite0.pli and so on but are asked for in upper
            // case, so the lookup has to match names without regard to case. Building the name is
            // part of the timed work.
            drive.FileOpen(("GFX/SPRITE" + std::to_string(i) + ".PLI").c_str(), &file);
            file.Read(payload.data(), static_cast<uint32_t>(payload.size()));
            file.Close();
        }
    }
    // With 300 entries of 4096 bytes, one iteration counts 1,228,800 bytes.
    state.SetBytesProcessed(state.iterations() * entries * static_cast<int64_t>(payload.size()));
    drive.Close();
    std::remove(name.c_str());
}
BENCHMARK(BM_ReadDriveEntries)->Arg(10)->Arg(300);

}  // namespace
