// Benchmarks of blits, fills, scaled blits and conversions on a 640 x 480
// image, per depth, so that changes to the row routines can be measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "image/PLImage.h"

namespace {

// Shared by every benchmark below. At 640 x 480 an image has 307,200 pixels, the figure the
// throughput counts start from.
const int kWidth = 640;
const int kHeight = 480;

// Fills the whole buffer by the header's size, so any row padding is set too. Since every byte is
// the same, all pixels are equal at each depth, and the buffer has been written once before any
// timing starts.
void Prepare(PLImage& image, int depth, int width = kWidth, int height = kHeight)
{
    image.Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    std::memset(image.GetPixelBuffer(), 0x5A, image.GetHeader()->size);
}

void BM_BlitCopy(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    PLImage source, destination;
    // Placed at (1, 1), a source of 639 x 479 ends exactly at the destination's edge (1 + 639 =
    // 640), so the clip cuts nothing off.
    Prepare(source, depth, kWidth - 1, kHeight - 1);  // rows padded apart: one memcpy per row
    Prepare(destination, depth);
    CRect clip(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        source.Blit(&destination, 1, 1, -1, -1, 0, 0, clip, 0, 0, 0, 0);
        // Makes the compiler treat the pixels as observed, so the writes cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    // Must match the blitted area: at 16 bits, 639 * 479 * 2 = 612,162 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * (kWidth - 1) * (kHeight - 1) * source.GetBytesPerPixel());
}
BENCHMARK(BM_BlitCopy)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

class XorImage : public PLImage {
public:
    // Set on the source alone, before Prepare calls Create, so the value has to survive Create.
    XorImage() { rasterOp = 3; }
};

void BM_BlitXor(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    XorImage source;
    PLImage destination;
    Prepare(source, depth);
    Prepare(destination, depth);
    CRect clip(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        source.Blit(&destination, 0, 0, -1, -1, 0, 0, clip, 0, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * source.GetBytesPerPixel());
}
BENCHMARK(BM_BlitXor)->Arg(16)->Arg(32);

void BM_FillRect(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    PLImage image;
    Prepare(image, depth);
    image.SetColor(0x123456);
    const CRect all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        // Inset by one pixel on each side, giving 638 x 478 pixels, the area counted below.
        image.FillRect(CRect(1, 1, kWidth - 1, kHeight - 1), all);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (kWidth - 2) * (kHeight - 2) * image.GetBytesPerPixel());
}
BENCHMARK(BM_FillRect)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

void BM_BlitScaled(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    PLImage source, destination;
    // Half the size each way, so one source pixel covers 2 x 2 destination pixels. The items
    // counted are destination pixels.
    Prepare(source, depth, kWidth / 2, kHeight / 2);
    Prepare(destination, depth);
    for (auto _ : state) {
        source.BlitScaled(&destination, 0, 0, -1, -1, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlitScaled)->Arg(16)->Arg(24);

void BM_Convert24To16(benchmark::State& state)
{
    PLImage source;
    Prepare(source, 24);
    for (auto _ : state) {
        // The caller owns the result. It is freed in each iteration, so the time includes
        // allocation and release.
        std::unique_ptr<PLImage> result(source.Convert(PL_IMAGE_UNCOMPRESSED, 16, 0));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Convert24To16);

// Sprites: a transparent frame around an opaque middle.
void BM_ConvertToRunLength(benchmark::State& state)
{
    PLImage source;
    Prepare(source, 16);
    source.SetColor(0x00FF00);
    const CRect all(0, 0, kWidth, kHeight);
    source.FillRect(all, all);
    source.SetColor(0x804020);
    // Rows 0-99 and 380-479 stay wholly frame colour; each row between has 100 frame pixels, 440
    // of the middle and 100 frame pixels.
    source.FillRect(CRect(100, 100, 540, 380), all);
    const unsigned long flags = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<PLImage> result(source.Convert(flags, 16, 0));
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
// Running with and without the table flag on the same picture shows what the table adds.
BENCHMARK(BM_ConvertToRunLength)->Arg(PL_IMAGE_RLE)->Arg(PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE);

}  // namespace
