// Sprite benchmark: 1,000 sprites of 64 x 64 at 16 bits drawn onto a
// 640 x 480 surface, per transparency pattern, by the sprite module (keyed
// rows, plain and colour-table run-length forms), by SDL2's colour-key blit
// with and without its run-length acceleration (when SDL2 was found), and
// as the floor, by a memcpy of the same rows. Every implementation draws the
// same sprites at the same places in the same run; times are the best of
// repeated, interleaved runs and are printed as ratios to the memcpy floor, and the
// module's as ratios to SDL2's best form.
//
// Before timing, every drawing of the module is compared with a plain
// per-pixel model of the keyed blit; a difference fails the program.
//
// Usage: bench_sprites [repetitions]   (default 41)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/PLImage.h"
#include "sprites/PLSpriteImage.h"

#if defined(PALLAS_BENCH_HAVE_SDL2)
#include <SDL.h>
#endif

namespace {

const int kSurfaceWidth = 640;
const int kSurfaceHeight = 480;
const int kSprite = 64;
const int kSprites = 1000;
const uint16_t kKey = 0x07E0;  // the key pixel of the default colour key

struct Position {
    int x, y;
};

// Disc: the pixels outside a circle of radius 28 (40% of the square).
// Speckle: 40% of the pixels, scattered at random.
bool DiscTransparent(int x, int y, std::mt19937&)
{
    const double dx = x - 31.5, dy = y - 31.5;
    return dx * dx + dy * dy > 28.0 * 28.0;
}

bool SpeckleTransparent(int, int, std::mt19937& random)
{
    return std::uniform_int_distribution<int>(0, 99)(random) < 40;
}

std::unique_ptr<PLSpriteImage> MakeSprite(bool (*transparent)(int, int, std::mt19937&))
{
    std::unique_ptr<PLSpriteImage> sprite(new PLSpriteImage);
    sprite->Create(PL_IMAGE_UNCOMPRESSED, kSprite, kSprite, 16, -1, nullptr);
    sprite->SetTransparentColor(0x00FF00);
    std::mt19937 random(42);
    // 200 colours, so that the colour-table form holds them all.
    std::uniform_int_distribution<int> colour(0, 199);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const uint16_t v = transparent(x, y, random) ? kKey : static_cast<uint16_t>(0x0841 + 97 * colour(random));
            std::memcpy(sprite->GetPixelAddress(x, y), &v, 2);
        }
    return sprite;
}

std::unique_ptr<PLImage> MakeSurface()
{
    std::unique_ptr<PLImage> surface(new PLImage);
    surface->Create(PL_IMAGE_UNCOMPRESSED, kSurfaceWidth, kSurfaceHeight, 16, -1, nullptr);
    std::memset(surface->GetPixelBuffer(), 0x31, surface->GetHeader()->size);
    return surface;
}

std::vector<Position> Positions()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, kSurfaceWidth - kSprite), y(0, kSurfaceHeight - kSprite);
    std::vector<Position> out;
    for (int i = 0; i < kSprites; ++i)
        out.push_back({x(random), y(random)});
    return out;
}

// The key pixels left out, one pixel at a time.
void ModelDraw(const PLImage& sprite, PLImage& surface, const std::vector<Position>& at)
{
    for (const Position& p : at)
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                uint16_t v;
                std::memcpy(&v, sprite.GetPixelAddress(x, y), 2);
                if (v != kKey)
                    std::memcpy(surface.GetPixelAddress(p.x + x, p.y + y), &v, 2);
            }
}

void ModuleDraw(PLImage& sprite, PLImage& surface, const std::vector<Position>& at)
{
    CRect clip(0, 0, kSurfaceWidth, kSurfaceHeight);
    for (const Position& p : at)
        sprite.Blit(&surface, p.x, p.y, -1, -1, 0, 0, clip, 0, 0, 0, 0);
}

void MemcpyDraw(const PLImage& sprite, PLImage& surface, const std::vector<Position>& at)
{
    for (const Position& p : at)
        for (int y = 0; y < kSprite; ++y)
            std::memcpy(surface.GetPixelAddress(p.x, p.y + y), sprite.GetPixelAddress(0, y), kSprite * 2);
}

struct Timed {
    std::string name;
    std::function<void()> draw;
    std::vector<double> seconds;
    // The best run: the one least disturbed by other work on the machine.
    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

// Runs each drawing `repetitions` times, interleaved, so that every
// implementation meets the same machine load.
void TimeAll(std::vector<Timed>& runs, int repetitions)
{
    for (Timed& t : runs)
        t.draw();  // warm caches and lazy set-up (SDL2 encodes its RLE form on the first blit)
    for (int r = 0; r < repetitions; ++r)
        for (Timed& t : runs) {
            const auto start = std::chrono::steady_clock::now();
            t.draw();
            const auto end = std::chrono::steady_clock::now();
            t.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
}

bool SameBuffer(const PLImage& a, const PLImage& b)
{
    return std::memcmp(a.GetPixelBuffer(), b.GetPixelBuffer(), a.GetHeader()->size) == 0;
}

#if defined(PALLAS_BENCH_HAVE_SDL2)
struct SdlSprite {
    SDL_Surface* surface = nullptr;
    ~SdlSprite() { SDL_FreeSurface(surface); }
};

SDL_Surface* WrapForSdl(PLImage& image)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(image.GetPixelBuffer(), image.GetWidth(), image.GetHeight(), 16,
                                              static_cast<int>(image.GetPitch()), SDL_PIXELFORMAT_RGB565);
}

void SdlDraw(SDL_Surface* sprite, SDL_Surface* surface, const std::vector<Position>& at)
{
    for (const Position& p : at) {
        SDL_Rect to{p.x, p.y, kSprite, kSprite};
        SDL_BlitSurface(sprite, nullptr, surface, &to);
    }
}
#endif

int RunWorkload(const char* name, bool (*transparent)(int, int, std::mt19937&), int repetitions)
{
    std::unique_ptr<PLSpriteImage> rows = MakeSprite(transparent);
    std::unique_ptr<PLImage> plain(rows->Convert(PL_IMAGE_RLE, 16, 0));
    std::unique_ptr<PLImage> table(rows->Convert(PL_IMAGE_RLE | PL_IMAGE_RLE_TABLE, 16, 0));
    const std::vector<Position> at = Positions();

    // Set-up check: each of the module's forms draws what the model draws.
    std::unique_ptr<PLImage> model = MakeSurface();
    ModelDraw(*rows, *model, at);
    const struct {
        const char* name;
        PLImage* sprite;
    } forms[] = {{"keyed rows", rows.get()}, {"run-length", plain.get()}, {"run-length, colour table", table.get()}};
    for (const auto& f : forms) {
        std::unique_ptr<PLImage> drawn = MakeSurface();
        ModuleDraw(*f.sprite, *drawn, at);
        if (!SameBuffer(*drawn, *model)) {
            std::printf("%s: the module's %s blit differs from the per-pixel model\n", name, f.name);
            return 1;
        }
    }

    std::unique_ptr<PLImage> surface = MakeSurface();
    std::vector<Timed> runs;
    runs.push_back({"memcpy of the rows (floor)", [&] { MemcpyDraw(*rows, *surface, at); }, {}});
    runs.push_back({"per-pixel loop (model)", [&] { ModelDraw(*rows, *surface, at); }, {}});
    runs.push_back({"module: keyed rows", [&] { ModuleDraw(*rows, *surface, at); }, {}});
    runs.push_back({"module: run-length", [&] { ModuleDraw(*plain, *surface, at); }, {}});
    runs.push_back({"module: run-length, colour table", [&] { ModuleDraw(*table, *surface, at); }, {}});
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SdlSprite sdlKeyed, sdlRle, sdlSurface;
    sdlKeyed.surface = WrapForSdl(*rows);
    sdlRle.surface = WrapForSdl(*rows);
    sdlSurface.surface = WrapForSdl(*surface);
    SDL_SetColorKey(sdlKeyed.surface, SDL_TRUE, kKey);
    SDL_SetColorKey(sdlRle.surface, SDL_TRUE, kKey);
    SDL_SetSurfaceRLE(sdlRle.surface, 1);
    {
        // The peer draws the same pixels too (reported, not required).
        std::unique_ptr<PLImage> peer = MakeSurface();
        SdlSprite peerSurface;
        peerSurface.surface = WrapForSdl(*peer);
        SdlDraw(sdlRle.surface, peerSurface.surface, at);
        if (!SameBuffer(*peer, *model))
            std::printf("%s: note: SDL2 draws other pixels than the model\n", name);
    }
    runs.push_back({"SDL2: colour key", [&] { SdlDraw(sdlKeyed.surface, sdlSurface.surface, at); }, {}});
    runs.push_back({"SDL2: colour key, RLE", [&] { SdlDraw(sdlRle.surface, sdlSurface.surface, at); }, {}});
#endif
    TimeAll(runs, repetitions);

    const double floor = runs[0].Best();
    double peerBest = 0;
    for (Timed& t : runs)
        if (t.name.rfind("SDL2", 0) == 0 && (peerBest == 0 || t.Best() < peerBest))
            peerBest = t.Best();
    std::printf("\n%s: %d sprites of %d x %d at 16 bits on %d x %d, best of %d runs\n", name, kSprites,
                kSprite, kSprite, kSurfaceWidth, kSurfaceHeight, repetitions);
    std::printf("  %-34s %10s %10s %12s\n", "implementation", "time (us)", "x memcpy", "x SDL2 best");
    for (Timed& t : runs) {
        const double m = t.Best();
        if (peerBest > 0)
            std::printf("  %-34s %10.1f %10.2f %12.2f\n", t.name.c_str(), m * 1e6, m / floor, m / peerBest);
        else
            std::printf("  %-34s %10.1f %10.2f %12s\n", t.name.c_str(), m * 1e6, m / floor, "-");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
#if !defined(PALLAS_BENCH_HAVE_SDL2)
    std::printf("SDL2 was not found at build time: no peer figures\n");
#endif
    int failed = RunWorkload("disc, 40% transparent", DiscTransparent, repetitions);
    failed |= RunWorkload("speckle, 40% transparent", SpeckleTransparent, repetitions);
    return failed;
}
