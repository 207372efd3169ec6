// Loading and scaled blits measured against the floor of the same run.
//
// Every workload is timed as the median of 9 batches and printed as a ratio
// to a floor measured in the same process between its batches: reading the
// same file once with read() into a buffer of the same size, or memcpy of
// the bytes a blit writes. Where SDL2 was found at build time, its BMP
// loader and its nearest-neighbour scaled blit run on the same input and
// the ratio to them is printed too. Where the system lets a process count
// its own instructions, the text workloads also print instructions per byte.
// Every file workload also prints the page faults of one run: memory that a
// load takes fresh from the system costs a fault per page, which on some
// virtual machines is a large share of a load's time.
//
// Inputs are generated deterministically in a scratch folder: a 1 MiB
// animation text (20 layers of 1,123 frames, 240 image names, comments),
// 24-bit BMPs of 2048 x 2048 and 256 x 256, a 16-bit image file of
// 2048 x 2048 and a binary animation of 20 layers x 20,000 frames.
//
// Usage: bench_loaders [group [once [title]]]: runs one group of workloads
// (tokens, bmp, files, blit) or all; "once" runs each file workload of the
// group (or the one whose title holds `title`) a single time without
// measuring. Under callgrind started with --instr-atstart=no,
// "once" counts the instructions of the workloads alone (the bench script's
// --instructions option does this).
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PallasCore.h"

#ifdef PALLAS_BENCH_HAVE_SDL2
#include <SDL.h>
#endif
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

using Clock = std::chrono::steady_clock;

const int kBatches = 9;

std::string scratch;

std::string Scratch(const char* name)
{
    return scratch + "/" + name;
}

// ------------------------------------------------------------ measuring

// Seconds per run: the median over the batches, each batch `runs` runs.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TimeBatch(const std::function<void()>& work, int runs)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// Runs enough times for a batch to take about 30 ms.
int RunsPerBatch(const std::function<void()>& work)
{
    const double once = TimeBatch(work, 1);
    const int runs = static_cast<int>(0.03 / std::max(once, 1e-7));
    return std::max(1, std::min(runs, 100000));
}

// The medians of the workload and of each reference, batches interleaved so
// that all of them see the same state of the machine.
std::vector<double> Measure(const std::vector<std::function<void()>>& works)
{
    std::vector<int> runs;
    for (const auto& w : works)
        runs.push_back(RunsPerBatch(w));
    std::vector<std::vector<double>> times(works.size());
    for (int b = 0; b < kBatches; ++b)
        for (size_t i = 0; i < works.size(); ++i)
            times[i].push_back(TimeBatch(works[i], runs[i]));
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(Median(t));
    return medians;
}

// The file's pages leave the page cache (written back first), so that the
// next read comes from the disk.
void DropFromCache(const std::string& name)
{
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// As Measure, but every run starts with the file out of the page cache: the
// medians of single runs, the dropping itself not timed.
std::vector<double> MeasureFromDisk(const std::vector<std::function<void()>>& works, const std::string& file)
{
    std::vector<std::vector<double>> times(works.size());
    for (int b = 0; b < kBatches; ++b)
        for (size_t i = 0; i < works.size(); ++i) {
            DropFromCache(file);
            times[i].push_back(TimeBatch(works[i], 1));
        }
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(Median(t));
    return medians;
}

// Instructions of one run in user space, or -1 where they cannot be counted.
long long CountInstructions(const std::function<void()>& work)
{
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    const int fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd < 0)
        return -1;
    ioctl(fd, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    work();
    ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
    long long count = -1;
    if (read(fd, &count, sizeof count) != sizeof count)
        count = -1;
    close(fd);
    return count;
}

// Page faults (minor and major) of one run.
long CountFaults(const std::function<void()>& work)
{
    rusage before;
    rusage after;
    getrusage(RUSAGE_SELF, &before);
    work();
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
}

struct Result {
    std::string name;
    double seconds;
    double floor;
    double peer;  // 0 without a peer
    long long instructions;
    uint64_t bytes;
    long faults;  // -1 where not counted
};

std::vector<Result> results;
bool once = false;
std::string onlyTitle;  // when set, only the workloads whose title holds it

void Report(const Result& r)
{
    std::printf("%-44s %9.3f ms  %6.2fx floor", r.name.c_str(), r.seconds * 1e3, r.seconds / r.floor);
    if (r.peer > 0)
        std::printf("  %6.2fx peer (peer %.3f ms)", r.seconds / r.peer, r.peer * 1e3);
    if (r.instructions > 0)
        std::printf("  %5.1f instructions/byte", static_cast<double>(r.instructions) / r.bytes);
    if (r.faults >= 0)
        std::printf("  %ld page faults", r.faults);
    std::printf("\n");
    std::fflush(stdout);
}

// ----------------------------------------------------------- the floors

std::vector<unsigned char> floorBuffer;

// Reads the whole file once with read() into a buffer of its size (the
// floor's, unless another is given), 256 KiB a call: from the disk that is
// faster here than one call for the whole file (the kernel reads ahead while
// the calls go on); from the page cache it makes no difference.
void ReadOnce(const std::string& name, std::vector<unsigned char>& into = floorBuffer)
{
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    const size_t kChunk = 256 * 1024;
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = read(fd, into.data() + done, std::min(kChunk, into.size() - done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

uint64_t FileSize(const std::string& name)
{
    FILE* f = std::fopen(name.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return static_cast<uint64_t>(size);
}

// Times `work` on a file against one read of that file (and a peer).
void FileWorkload(const std::string& title, const std::string& file, const std::function<void()>& work,
                  const std::function<void()>& peer = nullptr, bool countInstructions = false)
{
    if (!onlyTitle.empty() && title.find(onlyTitle) == std::string::npos)
        return;
    if (once) {
        CALLGRIND_START_INSTRUMENTATION;
        work();
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("%s: ran once over %llu bytes\n", title.c_str(),
                    static_cast<unsigned long long>(FileSize(file)));
        return;
    }
    floorBuffer.assign(FileSize(file), 0);
    std::vector<std::function<void()>> works = {work, [&] { ReadOnce(file); }};
    if (peer)
        works.push_back(peer);
    const std::vector<double> m = Measure(works);
    Result r{title, m[0], m[1], peer ? m[2] : 0.0, -1, floorBuffer.size(), CountFaults(work)};
    if (countInstructions)
        r.instructions = CountInstructions(work);
    Report(r);
    results.push_back(r);
    // The same from the disk: what a first load meets.
    const std::vector<double> cold = MeasureFromDisk(works, file);
    Result c{"  from the disk", cold[0], cold[1], peer ? cold[2] : 0.0, -1, floorBuffer.size(), -1};
    Report(c);
    results.push_back(c);
}

// ----------------------------------------------------------- the inputs

// A small deterministic generator (the same numbers on every machine).
struct Lcg {
    uint32_t state = 12345;
    uint32_t Next(uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

void WriteAnimationText(const std::string& name)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    Lcg lcg;
    std::fputs("// An animation made for the loading benchmark\n", f);
    std::fputs("Animation bench\n  Flags 1\n  FPS 30\n  FrameSize 640 480\n", f);
    for (int layer = 0; layer < 20; ++layer) {
        std::fprintf(f, "  Layer %d   // layer %d of 20\n", layer, layer + 1);
        for (int frame = 0; frame < 1123; ++frame) {
            const uint32_t image = lcg.Next(240);
            std::fprintf(f, "    Frame %d %d sprite%03u:i%u", static_cast<int>(lcg.Next(640)) - 64,
                         static_cast<int>(lcg.Next(480)) - 48, image, image % 10);
            if (frame % 8 == 0)
                std::fputs("   // key frame", f);
            std::fprintf(f, "\n      Flags %u\n", lcg.Next(4));
        }
        std::fputs("  End\n", f);
    }
    std::fputs("End\n", f);
    std::fclose(f);
}

void FillImage(PLImage& image, uint32_t seed)
{
    Lcg lcg;
    lcg.state = seed;
    unsigned char* p = image.GetPixelBuffer();
    for (uint32_t i = 0; i < image.GetHeader()->size; ++i)
        p[i] = static_cast<unsigned char>(lcg.Next(256));
}

void WriteImages()
{
    for (int side : {2048, 256}) {
        PLImage image;
        image.Create(PL_IMAGE_UNCOMPRESSED, side, side, 24, -1, nullptr);
        FillImage(image, static_cast<uint32_t>(side));
        image.SaveBMP(Scratch(("rgb" + std::to_string(side) + ".bmp").c_str()).c_str());
    }
    PLImage image;
    image.Create(PL_IMAGE_UNCOMPRESSED, 2048, 2048, 16, -1, nullptr);
    FillImage(image, 16);
    image.Save(Scratch("rgb2048.pli").c_str());
}

void WriteAnimation()
{
    PLAnimation animation;
    animation.SetName("large");
    for (int i = 0; i < 240; ++i)
        animation.ImageNameAdd(("sprite" + std::to_string(i) + ":I0").c_str(), -1);
    animation.SetNumberOfFrames(20000);
    Lcg lcg;
    for (int layer = 0; layer < 20; ++layer) {
        animation.LayerAdd(static_cast<uint32_t>(layer), -1);
        for (int f = 0; f < 20000; ++f) {
            PLAnimationFrame* frame = animation.FrameGet(layer, f);
            frame->image = static_cast<int16_t>(lcg.Next(240));
            frame->x = static_cast<int16_t>(lcg.Next(640));
            frame->y = static_cast<int16_t>(lcg.Next(480));
        }
    }
    CFile file;
    file.Open(Scratch("large.anm").c_str(), CFile::modeCreate | CFile::modeWrite);
    animation.Save(&file);
    file.Close();
}

// ---------------------------------------------------------- workloads

int sink;  // keeps results alive

// A bound for any reader that looks at a text a byte at a time: one read of
// the file and a bare loop over it that passes blanks, counts line ends and
// finds where each token ends, with no reader, no quotes or comments, and no
// token copied out.
int ScanTokens(const std::vector<unsigned char>& bytes, size_t length)
{
    static const struct Classes {
        unsigned char of[256] = {};
        Classes()
        {
            for (unsigned char c : {' ', ',', '\t'})
                of[c] = 1;
            for (unsigned char c : {'\r', '\n'})
                of[c] = 2;
        }
    } classes;
    int tokens = 0;
    int lines = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && classes.of[bytes[i]] != 0)
            lines += classes.of[bytes[i++]] >> 1;
        const size_t first = i;
        while (i < length && classes.of[bytes[i]] == 0)
            ++i;
        tokens += i > first ? 1 : 0;
    }
    return tokens + lines;
}

void TokenWorkloads()
{
    const std::string text = Scratch("bench.txt");
    FileWorkload("read + bare scan, no reader (a bound)", text, [&] {
        static std::vector<unsigned char> bytes(FileSize(text));
        ReadOnce(text, bytes);
        sink += ScanTokens(bytes, bytes.size());
    });
    FileWorkload(
        "tokenize 1 MiB animation text", text,
        [&] {
            tokenFile tokens;
            tokens.open(text.c_str());
            char token[TOKEN_BUFFER_SIZE];
            int count = 0;
            while (!tokens.eof()) {
                tokens.getToken(token);
                ++count;
            }
            sink += count;
        },
        nullptr, true);
    FileWorkload(
        "import 1 MiB animation text", text,
        [&] {
            tokenFile tokens;
            tokens.open(text.c_str());
            PLAnimation animation;
            animation.Import(&tokens);
            sink += animation.GetNumberOfFrames();
        },
        nullptr, true);
}

void BmpWorkloads()
{
    for (int side : {2048, 256}) {
        const std::string bmp = Scratch(("rgb" + std::to_string(side) + ".bmp").c_str());
        std::function<void()> peer;
#ifdef PALLAS_BENCH_HAVE_SDL2
        peer = [&] {
            SDL_Surface* surface = SDL_LoadBMP(bmp.c_str());
            sink += surface->w;
            SDL_FreeSurface(surface);
        };
#endif
        FileWorkload("LoadBMP " + std::to_string(side) + " x " + std::to_string(side) + " 24-bit", bmp,
                     [&] {
                         PLImage image;
                         sink += image.LoadBMP(bmp.c_str());
                     },
                     peer);
    }
}

void FileWorkloads()
{
    const std::string pli = Scratch("rgb2048.pli");
    FileWorkload("PLImage::Load 2048 x 2048 16-bit", pli, [&] {
        PLImage image;
        sink += image.Load(pli.c_str());
    });
    const std::string anm = Scratch("large.anm");
    FileWorkload("PLAnimation::Load 20 x 20000 frames", anm, [&] {
        CFile file;
        file.Open(anm.c_str(), CFile::modeRead);
        PLAnimation animation;
        sink += animation.Load(&file);
        file.Close();
    });
}

void ScaledBlitWorkload(int depth, int srcSide, int dstSide)
{
    PLImage source, destination;
    source.Create(PL_IMAGE_UNCOMPRESSED, srcSide, srcSide, depth, -1, nullptr);
    destination.Create(PL_IMAGE_UNCOMPRESSED, dstSide, dstSide, depth, -1, nullptr);
    FillImage(source, 7);
    const size_t bytes = static_cast<size_t>(destination.GetHeader()->size);
    std::vector<unsigned char> a(bytes), b(bytes);
    std::vector<std::function<void()>> works = {
        [&] { source.BlitScaled(&destination, 0, 0, -1, -1, 0, 0, dstSide, dstSide); },
        [&] { std::memcpy(a.data(), b.data(), bytes); },
    };
#ifdef PALLAS_BENCH_HAVE_SDL2
    const Uint32 format = depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB24;
    SDL_Surface* sdlSource = SDL_CreateRGBSurfaceWithFormatFrom(source.GetPixelBuffer(), srcSide, srcSide, depth,
                                                                source.GetPitch(), format);
    SDL_Surface* sdlDestination = SDL_CreateRGBSurfaceWithFormat(0, dstSide, dstSide, depth, format);
    SDL_SetSurfaceBlendMode(sdlSource, SDL_BLENDMODE_NONE);
    works.push_back([&] {
        SDL_Rect to = {0, 0, dstSide, dstSide};
        SDL_BlitScaled(sdlSource, nullptr, sdlDestination, &to);
    });
#endif
    const std::vector<double> m = Measure(works);
    Result r{"BlitScaled " + std::to_string(depth) + "-bit " + std::to_string(srcSide) + " -> " +
                 std::to_string(dstSide),
             m[0], m[1], works.size() > 2 ? m[2] : 0.0, -1, bytes, -1};
    Report(r);
    results.push_back(r);
#ifdef PALLAS_BENCH_HAVE_SDL2
    SDL_FreeSurface(sdlSource);
    SDL_FreeSurface(sdlDestination);
#endif
}

void BlitWorkloads()
{
    for (int depth : {16, 24}) {
        ScaledBlitWorkload(depth, 320, 1024);
        ScaledBlitWorkload(depth, 1024, 320);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string filter = argc > 1 ? argv[1] : "";
    if (filter == "all")
        filter.clear();
    once = argc > 2 && std::strcmp(argv[2], "once") == 0;
    onlyTitle = argc > 3 ? argv[3] : "";
    char folder[] = "/tmp/pallas-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    scratch = folder;
    WriteAnimationText(Scratch("bench.txt"));
    WriteImages();
    WriteAnimation();
#ifdef PALLAS_BENCH_HAVE_SDL2
    std::printf("peer: SDL2 %d.%d.%d\n", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL);
#else
    std::printf("peer: none (SDL2 not found at build time)\n");
#endif
    std::printf("%-44s %12s  %s\n", "workload (median of 9 batches)", "time", "ratios");
    const std::pair<const char*, void (*)()> groups[] = {
        {"tokens", TokenWorkloads}, {"bmp", BmpWorkloads}, {"files", FileWorkloads}, {"blit", BlitWorkloads}};
    for (const auto& g : groups)
        if (filter.empty() || filter == g.first)
            g.second();
    for (const char* name : {"bench.txt", "rgb2048.bmp", "rgb256.bmp", "rgb2048.pli", "large.anm"})
        std::remove(Scratch(name).c_str());
    rmdir(scratch.c_str());
    return sink == 42 ? 1 : 0;
}
