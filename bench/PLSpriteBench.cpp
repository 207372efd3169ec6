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
// Then the blit flags (alpha onto 32 and 16 bits, additive, keyed at an
// opacity, mirrored against unmirrored), colour-modulated alpha sprites and
// glyphs against the same unmodulated, and a whole game frame at 16 and 32
// bits, each checked against a per-pixel model of the module's documented
// arithmetic and timed against memcpy of the same rows and SDL2.
//
// Last, the nearest-neighbour downscale of a 640 x 480 16-bit picture to
// 200 x 150 (BlitScaled of the library's image and of the sprite module's
// keyed one), against SDL2's nearest scaled blit of the same.
//
// Usage: bench_sprites [repetitions [keyed|blend|colour|frame|scale|all [name]]]   (default 41, all)
// With a name, only the workloads whose title contains it run (for a
// profiler's count of one workload's instructions).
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

// Part of the titles of the workloads to run; empty for all.
std::string onlyTitle;

bool Skipped(const std::string& title)
{
    return title.find(onlyTitle) == std::string::npos;
}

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
    if (Skipped(name))
        return 0;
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

// ------------------------------------------------------------------ blends
//
// Workloads of the blit flags: each is a list of items (an image drawn at a
// place with flags), drawn by the module, by a per-pixel reference of the
// module's documented arithmetic (checked for equality before timing), by a
// memcpy of the rows each item writes (the floor) and by SDL2 where it has
// a counterpart.

struct Item {
    PLImage* image;       // what the module draws (rows, a stream, or a plain PLImage)
    const PLImage* rows;  // its pixels, uncompressed, for the reference
    bool keyed;           // key pixels of `rows` are left out
    int x, y, flags, opacity;  // with PL_BLIT_COLOUR, `opacity` is the colour
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SDL_Surface* sdl;  // SDL2's surface for it (pre-mirrored for mirrored items)
#endif
};

struct Channels {
    int shift[3], bits[3];
    uint32_t spare;
};

Channels ChannelsOf(int depth)
{
    if (depth == 16)
        return {{0, 5, 11}, {5, 6, 5}, 0};
    return {{0, 8, 16}, {8, 8, 8}, depth == 32 ? 0xFF000000u : 0};
}

uint32_t LoadPixel(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

// The module's arithmetic (see sprites/PLSpriteImage.h), with divisions:
// round((s x w + d x (255 - w)) / 255), or min(max, d + round(s x w / 255)).
uint32_t ReferencePixel(const Channels& c, uint32_t d, uint32_t s, uint32_t w, bool add)
{
    uint32_t out = d & c.spare;
    for (int k = 0; k < 3; ++k) {
        const uint32_t max = (1u << c.bits[k]) - 1;
        const uint32_t dc = d >> c.shift[k] & max, sc = s >> c.shift[k] & max;
        const uint32_t v =
            add ? std::min(max, dc + (sc * w + 127) / 255) : (sc * w + dc * (255 - w) + 127) / 255;
        out |= v << c.shift[k];
    }
    return out;
}

void ReferenceDraw(const std::vector<Item>& items, PLImage& surface)
{
    const int depth = surface.GetHeader()->depth, bytes = surface.GetBytesPerPixel();
    const Channels c = ChannelsOf(depth);
    for (const Item& item : items) {
        const PLImage& rows = *item.rows;
        const int w = rows.GetWidth(), h = rows.GetHeight(), srcBytes = rows.GetBytesPerPixel();
        const uint32_t key = item.keyed ? (srcBytes == 2 ? kKey : 0x00FF00u) : 0xFFFFFFFFu;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int sx = (item.flags & PL_BLIT_FLIP_X) != 0 ? w - 1 - i : i;
                const int sy = (item.flags & PL_BLIT_FLIP_Y) != 0 ? h - 1 - j : j;
                const uint32_t s = LoadPixel(rows.GetPixelAddress(sx, sy), srcBytes);
                unsigned char* at = surface.GetPixelAddress(item.x + i, item.y + j);
                const uint32_t d = LoadPixel(at, bytes);
                uint32_t out;
                if ((item.flags & PL_BLIT_ALPHA) != 0) {
                    // The colour modulated, round(c x m / 255), then at the destination's precision.
                    const uint32_t colour =
                        (item.flags & PL_BLIT_COLOUR) != 0 ? static_cast<uint32_t>(item.opacity) : 0xFFFFFF;
                    uint32_t packed = 0;
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t m = ((s >> (8 * k) & 0xFF) * (colour >> (8 * k) & 0xFF) + 127) / 255;
                        packed |= (m >> (8 - c.bits[k])) << c.shift[k];
                    }
                    const uint32_t o = (item.flags & PL_BLIT_OPACITY) != 0 ? item.opacity : 255;
                    out = ReferencePixel(c, d, packed, ((s >> 24) * o + 127) / 255,
                                         (item.flags & PL_BLIT_ADD) != 0);
                } else if ((s & (srcBytes == 2 ? 0xFFFFu : 0xFFFFFFu)) == key) {
                    continue;
                } else if ((item.flags & PL_BLIT_ADD) != 0 || (item.flags & PL_BLIT_OPACITY) != 0) {
                    const uint32_t o = (item.flags & PL_BLIT_OPACITY) != 0 ? item.opacity : 255;
                    out = ReferencePixel(c, d, s, o, (item.flags & PL_BLIT_ADD) != 0);
                } else {
                    out = s;
                }
                std::memcpy(at, &out, static_cast<size_t>(bytes));
            }
    }
}

void ModuleDrawItems(const std::vector<Item>& items, PLImage& surface)
{
    CRect clip(0, 0, surface.GetWidth(), surface.GetHeight());
    for (const Item& item : items)
        item.image->Blit(&surface, item.x, item.y, -1, -1, 0, 0, clip, 0, 0, item.flags, item.opacity);
}

// The floor: each item's rows, as many bytes as the destination's row.
void MemcpyItems(const std::vector<Item>& items, PLImage& surface)
{
    for (const Item& item : items) {
        const size_t bytes = static_cast<size_t>(item.rows->GetWidth()) * surface.GetBytesPerPixel();
        for (int j = 0; j < item.rows->GetHeight(); ++j)
            std::memcpy(surface.GetPixelAddress(item.x, item.y + j), item.rows->GetPixelAddress(0, j), bytes);
    }
}

std::unique_ptr<PLImage> MakeSurfaceOf(int width, int height, int depth)
{
    std::unique_ptr<PLImage> surface(new PLImage);
    surface->Create(PL_IMAGE_UNCOMPRESSED, width, height, depth, -1, nullptr);
    unsigned char* p = surface->GetPixelBuffer();
    for (uint32_t i = 0; i < surface->GetHeader()->size; ++i)
        p[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    return surface;
}

#if defined(PALLAS_BENCH_HAVE_SDL2)
SDL_Surface* WrapAs(PLImage& image, Uint32 format)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(image.GetPixelBuffer(), image.GetWidth(), image.GetHeight(),
                                              image.GetBytesPerPixel() * 8,
                                              static_cast<int>(image.GetPitch()), format);
}

void SdlDrawItems(const std::vector<Item>& items, SDL_Surface* surface)
{
    for (const Item& item : items) {
        SDL_Rect to{item.x, item.y, item.rows->GetWidth(), item.rows->GetHeight()};
        SDL_BlitSurface(item.sdl, nullptr, surface, &to);
    }
}
#endif

// A 32-bit alpha sprite (bytes blue, green, red, alpha): a disc of radius 24
// with an anti-aliased edge over its drop shadow, a softer dark disc 4
// pixels down and right; the corners are transparent.
std::unique_ptr<PLSpriteImage> MakeAlphaSprite(int size)
{
    std::unique_ptr<PLSpriteImage> sprite(new PLSpriteImage);
    sprite->Create(PL_IMAGE_UNCOMPRESSED, size, size, 32, -1, nullptr);
    const double r = size * 0.375, centre = size * 0.47;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            auto cover = [&](double cx, double cy, double soft) {
                const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
                return std::min(1.0, std::max(0.0, (r - d) / soft + 0.5));
            };
            const double disc = cover(centre, centre, 1.5);
            const double shadow = 0.4 * cover(centre + size / 16.0, centre + size / 16.0, 4.0);
            const double a = disc + shadow * (1 - disc);
            // Colour of the disc, darkened where only the shadow shows.
            const double mix = a > 0 ? disc / a : 0;
            const uint32_t red = static_cast<uint32_t>(mix * (120 + 2 * x)),
                           green = static_cast<uint32_t>(mix * (60 + 3 * y)),
                           blue = static_cast<uint32_t>(mix * 200);
            const uint32_t v =
                blue | green << 8 | red << 16 | static_cast<uint32_t>(std::lround(a * 255)) << 24;
            std::memcpy(sprite->GetPixelAddress(x, y), &v, 4);
        }
    return sprite;
}

// `unflagged`, when given, is the same drawing without one flag (`without`
// names it), timed beside the module.
int RunItems(const char* name, std::vector<Item>& items, int width, int height, int depth, int repetitions,
             const char* peerName = nullptr, const std::vector<Item>* unflagged = nullptr,
             const char* without = "unmirrored")
{
    if (Skipped(name))
        return 0;
    std::unique_ptr<PLImage> model = MakeSurfaceOf(width, height, depth);
    std::unique_ptr<PLImage> drawn = MakeSurfaceOf(width, height, depth);
    ReferenceDraw(items, *model);
    ModuleDrawItems(items, *drawn);
    if (!SameBuffer(*drawn, *model)) {
        std::printf("%s: the module's drawing differs from the per-pixel model\n", name);
        return 1;
    }
    std::unique_ptr<PLImage> surface = MakeSurfaceOf(width, height, depth);
    std::vector<Timed> runs;
    runs.push_back({"memcpy of the rows (floor)", [&] { MemcpyItems(items, *surface); }, {}});
    runs.push_back({"module", [&] { ModuleDrawItems(items, *surface); }, {}});
    if (unflagged != nullptr)
        runs.push_back({std::string("module, the same ") + without, [&] { ModuleDrawItems(*unflagged, *surface); },
                        {}});
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SdlSprite sdlSurface;
    if (peerName != nullptr) {
        sdlSurface.surface =
            WrapAs(*surface, depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
        runs.push_back(
            {std::string("SDL2: ") + peerName, [&] { SdlDrawItems(items, sdlSurface.surface); }, {}});
        std::unique_ptr<PLImage> peer = MakeSurfaceOf(width, height, depth);
        SdlSprite peerSurface;
        peerSurface.surface = WrapAs(*peer, depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
        SdlDrawItems(items, peerSurface.surface);
        if (!SameBuffer(*peer, *model))
            std::printf("%s: note: SDL2 draws other pixels than the model\n", name);
    }
#else
    (void)peerName;
#endif
    TimeAll(runs, repetitions);
    const double floor = runs[0].Best();
    const double module = runs[1].Best();
    std::printf("\n%s: %zu items onto %d x %d at %d bits, best of %d runs\n", name, items.size(), width,
                height, depth, repetitions);
    std::printf("  %-34s %10s %10s %12s\n", "implementation", "time (us)", "x memcpy", "x module");
    for (Timed& t : runs)
        std::printf("  %-34s %10.1f %10.2f %12.2f\n", t.name.c_str(), t.Best() * 1e6, t.Best() / floor,
                    t.Best() / module);
    if (runs.back().name.rfind("SDL2", 0) == 0)
        std::printf("  module x SDL2: %.2f\n", module / runs.back().Best());
    if (unflagged != nullptr)
        std::printf("  module x the same %s: %.2f\n", without, module / runs[2].Best());
    return 0;
}

#if defined(PALLAS_BENCH_HAVE_SDL2)
// SDL2's copy of an image: its pixels (mirrored when asked), in SDL's format.
struct SdlCopies {
    std::vector<std::unique_ptr<PLImage>> images;
    std::vector<std::unique_ptr<SdlSprite>> surfaces;  // SdlSprite frees its surface: not copied
    SDL_Surface* Make(const PLImage& rows, Uint32 format, bool mirrored, int key, SDL_BlendMode blend,
                      int alphaMod)
    {
        std::unique_ptr<PLImage> copy(new PLImage);
        copy->Create(PL_IMAGE_UNCOMPRESSED, rows.GetWidth(), rows.GetHeight(), rows.GetHeader()->depth, -1,
                     nullptr);
        const int bytes = rows.GetBytesPerPixel();
        for (int y = 0; y < rows.GetHeight(); ++y)
            for (int x = 0; x < rows.GetWidth(); ++x)
                std::memcpy(copy->GetPixelAddress(mirrored ? rows.GetWidth() - 1 - x : x, y),
                            rows.GetPixelAddress(x, y), static_cast<size_t>(bytes));
        SDL_Surface* s = WrapAs(*copy, format);
        if (key >= 0) {
            SDL_SetColorKey(s, SDL_TRUE, static_cast<Uint32>(key));
            SDL_SetSurfaceRLE(s, 1);
        }
        SDL_SetSurfaceBlendMode(s, blend);
        if (alphaMod >= 0)
            SDL_SetSurfaceAlphaMod(s, static_cast<Uint8>(alphaMod));
        images.push_back(std::move(copy));
        surfaces.emplace_back(new SdlSprite);
        surfaces.back()->surface = s;
        return s;
    }
};
#endif

std::unique_ptr<PLSpriteImage> MakeKeyedSprite(int size, int depth, uint32_t seed)
{
    std::unique_ptr<PLSpriteImage> sprite(new PLSpriteImage);
    sprite->Create(PL_IMAGE_UNCOMPRESSED, size, size, depth, -1, nullptr);
    sprite->SetTransparentColor(0x00FF00);
    std::mt19937 random(seed);
    const uint32_t key = depth == 16 ? kKey : 0x00FF00;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x - size / 2.0 + 0.5, dy = y - size / 2.0 + 0.5;
            const uint32_t v = dx * dx + dy * dy > size * size * 0.19
                                   ? key
                                   : (0x1234567u * (random() % 200 + 1)) & 0xF7DEF7u;
            std::memcpy(sprite->GetPixelAddress(x, y), &v, static_cast<size_t>(sprite->GetBytesPerPixel()));
        }
    return sprite;
}

int RunBlendWorkloads(int repetitions)
{
    int failed = 0;
    const std::vector<Position> at = Positions();
    std::unique_ptr<PLSpriteImage> alpha = MakeAlphaSprite(kSprite);
    std::unique_ptr<PLSpriteImage> keyed16 = MakeKeyedSprite(kSprite, 16, 3);
    std::unique_ptr<PLImage> stream16(keyed16->Convert(PL_IMAGE_RLE, 16, 0));
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SdlCopies sdl;
    SDL_Surface* sdlAlpha = sdl.Make(*alpha, SDL_PIXELFORMAT_ARGB8888, false, -1, SDL_BLENDMODE_BLEND, -1);
    SDL_Surface* sdlAdd = sdl.Make(*alpha, SDL_PIXELFORMAT_ARGB8888, false, -1, SDL_BLENDMODE_ADD, -1);
    SDL_Surface* sdlGhost = sdl.Make(*keyed16, SDL_PIXELFORMAT_RGB565, false, kKey, SDL_BLENDMODE_BLEND, 128);
#  define PL_SDL(x) , x
#else
#  define PL_SDL(x)
#endif
    auto items = [&](PLImage* image, const PLImage* rows, bool keyed, int flags, int opacity
#if defined(PALLAS_BENCH_HAVE_SDL2)
                     ,
                     SDL_Surface* peer
#endif
                 ) {
        std::vector<Item> out;
        for (const Position& p : at)
            out.push_back({image, rows, keyed, p.x, p.y, flags, opacity PL_SDL(peer)});
        return out;
    };
    std::vector<Item> list = items(alpha.get(), alpha.get(), false, PL_BLIT_ALPHA, 0 PL_SDL(sdlAlpha));
    failed |= RunItems("alpha sprites (disc with soft edge and drop shadow)", list, kSurfaceWidth,
                       kSurfaceHeight, 32, repetitions, "SDL_BLENDMODE_BLEND, ARGB8888 -> XRGB8888");
    failed |= RunItems("alpha sprites onto 5-6-5", list, kSurfaceWidth, kSurfaceHeight, 16, repetitions,
                       "SDL_BLENDMODE_BLEND, ARGB8888 -> RGB565");
    list = items(alpha.get(), alpha.get(), false, PL_BLIT_ALPHA | PL_BLIT_ADD, 0 PL_SDL(sdlAdd));
    failed |= RunItems("additive alpha sprites", list, kSurfaceWidth, kSurfaceHeight, 32, repetitions,
                       "SDL_BLENDMODE_ADD, ARGB8888 -> XRGB8888");
    list = items(keyed16.get(), keyed16.get(), true, PL_BLIT_OPACITY, 128 PL_SDL(sdlGhost));
    failed |= RunItems("keyed 16-bit sprites at opacity 128, keyed rows", list, kSurfaceWidth, kSurfaceHeight,
                       16, repetitions, "colour key + SDL_SetSurfaceAlphaMod(128), RLE");
    list = items(stream16.get(), keyed16.get(), true, PL_BLIT_OPACITY, 128 PL_SDL(sdlGhost));
    failed |= RunItems("keyed 16-bit sprites at opacity 128, run-length", list, kSurfaceWidth, kSurfaceHeight,
                       16, repetitions, "colour key + SDL_SetSurfaceAlphaMod(128), RLE");
    // Mirrored against unmirrored, keyed rows and the run-length form.
    const struct {
        const char* name;
        PLImage* image;
    } forms[] = {{"mirrored keyed rows (disc, 16 bits)", keyed16.get()},
                 {"mirrored run-length (disc, 16 bits)", stream16.get()}};
    for (const auto& f : forms) {
        std::vector<Item> plain = items(f.image, keyed16.get(), true, 0, 0 PL_SDL(nullptr));
        std::vector<Item> mirrored =
            items(f.image, keyed16.get(), true, PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y, 0 PL_SDL(nullptr));
        failed |= RunItems(f.name, mirrored, kSurfaceWidth, kSurfaceHeight, 16, repetitions, nullptr, &plain);
    }
    return failed;
}

// A glyph of a smooth font as the text drawing makes them: white, its
// coverage in the fourth byte (a ring with soft edges, clear around it).
std::unique_ptr<PLSpriteImage> MakeGlyph(int width, int height)
{
    std::unique_ptr<PLSpriteImage> glyph(new PLSpriteImage);
    glyph->Create(PL_IMAGE_UNCOMPRESSED, width, height, 32, -1, nullptr);
    const double cx = width / 2.0, cy = height * 0.6, outer = width * 0.4, inner = width * 0.22;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
            const double cover = std::min(1.0, std::max(0.0, std::min(outer - d, d - inner) + 0.5));
            const uint32_t v = 0xFFFFFFu | static_cast<uint32_t>(std::lround(cover * 255)) << 24;
            std::memcpy(glyph->GetPixelAddress(x, y), &v, 4);
        }
    return glyph;
}

// Colour modulation: alpha sprites and glyphs drawn in a colour, against the
// same drawn without it, memcpy of the rows and SDL2's colour mod
// (SDL_SetSurfaceColorMod + SDL_BlitSurface with SDL_BLENDMODE_BLEND).
int RunColourWorkloads(int repetitions)
{
    int failed = 0;
    const uint32_t colour = 0xFF8020;
    std::unique_ptr<PLSpriteImage> alpha = MakeAlphaSprite(kSprite);
    std::unique_ptr<PLSpriteImage> glyph = MakeGlyph(10, 16);
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SdlCopies sdl;
    SDL_Surface* sdlAlpha = sdl.Make(*alpha, SDL_PIXELFORMAT_ARGB8888, false, -1, SDL_BLENDMODE_BLEND, -1);
    SDL_Surface* sdlGlyph = sdl.Make(*glyph, SDL_PIXELFORMAT_ARGB8888, false, -1, SDL_BLENDMODE_BLEND, -1);
    for (SDL_Surface* s : {sdlAlpha, sdlGlyph})
        SDL_SetSurfaceColorMod(s, colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
#endif
    std::vector<Item> tinted, plain;
    for (const Position& p : Positions()) {
        tinted.push_back({alpha.get(), alpha.get(), false, p.x, p.y, PL_BLIT_ALPHA | PL_BLIT_COLOUR,
                          static_cast<int>(colour) PL_SDL(sdlAlpha)});
        plain.push_back({alpha.get(), alpha.get(), false, p.x, p.y, PL_BLIT_ALPHA, 0 PL_SDL(nullptr)});
    }
    failed |= RunItems("alpha sprites in a colour", tinted, kSurfaceWidth, kSurfaceHeight, 32, repetitions,
                       "SDL_SetSurfaceColorMod, ARGB8888 -> XRGB8888", &plain, "without colour");
    failed |= RunItems("alpha sprites in a colour onto 5-6-5", tinted, kSurfaceWidth, kSurfaceHeight, 16,
                       repetitions, "SDL_SetSurfaceColorMod, ARGB8888 -> RGB565", &plain, "without colour");
    // 1,000 lines of 20 glyphs of 10 x 16 on a 640 x 360 frame.
    tinted.clear();
    plain.clear();
    for (int line = 0; line < 1000; ++line)
        for (int i = 0; i < 20; ++i) {
            const int x = (line * 37) % 420 + i * 10, y = (line * 53) % 344;
            tinted.push_back({glyph.get(), glyph.get(), false, x, y, PL_BLIT_ALPHA | PL_BLIT_COLOUR,
                              static_cast<int>(colour) PL_SDL(sdlGlyph)});
            plain.push_back({glyph.get(), glyph.get(), false, x, y, PL_BLIT_ALPHA, 0 PL_SDL(nullptr)});
        }
    failed |= RunItems("glyphs of 10 x 16 in a colour", tinted, 640, 360, 32, repetitions,
                       "SDL_SetSurfaceColorMod, ARGB8888 -> XRGB8888", &plain, "without colour");
    return failed;
}

// A game frame: 640 x 360, 920 tiles of 16 x 16 (the library's plain
// Blit), 300 sprites of 32 x 32 (150 keyed, 75 alpha, 75 keyed mirrored;
// the keyed ones run-length at 16 bits) and 60 glyphs of 8 x 16.
int RunGameFrame(int depth, int repetitions)
{
    const int width = 640, height = 360;
    std::mt19937 random(11);
    std::vector<std::unique_ptr<PLImage>> keep;
    std::vector<Item> items;
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SdlCopies sdl;
    const Uint32 rowFormat = depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
    const int sdlKey = depth == 16 ? kKey : 0x00FF00;
#endif
    std::vector<std::unique_ptr<PLImage>> tiles;
    for (int t = 0; t < 8; ++t) {
        std::unique_ptr<PLImage> tile = MakeSurfaceOf(16, 16, depth);
        for (uint32_t i = 0; i < tile->GetHeader()->size; ++i)
            tile->GetPixelBuffer()[i] = static_cast<unsigned char>(random() & 0xF7);
        tiles.push_back(std::move(tile));
    }
    for (int ty = 0; ty < 23; ++ty)
        for (int tx = 0; tx < 40; ++tx) {
            PLImage* tile = tiles[random() % 8].get();
            items.push_back({tile, tile, false, tx * 16, std::min(ty * 16, height - 16), 0,
                             0 PL_SDL(sdl.Make(*tile, rowFormat, false, -1, SDL_BLENDMODE_NONE, -1))});
        }
    std::unique_ptr<PLSpriteImage> keyed = MakeKeyedSprite(32, depth, 5);
    std::unique_ptr<PLImage> keyedForm(depth == 16 ? keyed->Convert(PL_IMAGE_RLE, 16, 0) : nullptr);
    PLImage* keyedDrawn = keyedForm ? keyedForm.get() : keyed.get();
    std::unique_ptr<PLSpriteImage> alpha = MakeAlphaSprite(32);
    std::unique_ptr<PLSpriteImage> glyph = MakeKeyedSprite(8, depth, 9);
    glyph->Create(PL_IMAGE_UNCOMPRESSED, 8, 16, depth, -1, nullptr);
    glyph->SetTransparentColor(0x00FF00);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t v =
                ((x + y) % 3 == 0 && y > 2 && y < 13) ? 0xFFFF : (depth == 16 ? kKey : 0x00FF00u);
            std::memcpy(glyph->GetPixelAddress(x, y), &v, static_cast<size_t>(glyph->GetBytesPerPixel()));
        }
    std::unique_ptr<PLImage> glyphForm(depth == 16 ? glyph->Convert(PL_IMAGE_RLE, 16, 0) : nullptr);
    PLImage* glyphDrawn = glyphForm ? glyphForm.get() : glyph.get();
#if defined(PALLAS_BENCH_HAVE_SDL2)
    SDL_Surface* sdlKeyed = sdl.Make(*keyed, rowFormat, false, sdlKey, SDL_BLENDMODE_NONE, -1);
    SDL_Surface* sdlMirrored = sdl.Make(*keyed, rowFormat, true, sdlKey, SDL_BLENDMODE_NONE, -1);
    SDL_Surface* sdlAlpha = sdl.Make(*alpha, SDL_PIXELFORMAT_ARGB8888, false, -1, SDL_BLENDMODE_BLEND, -1);
    SDL_Surface* sdlGlyph = sdl.Make(*glyph, rowFormat, false, sdlKey, SDL_BLENDMODE_NONE, -1);
#endif
    std::uniform_int_distribution<int> px(0, width - 32), py(0, height - 32);
    for (int i = 0; i < 300; ++i) {
        const int kind = i % 4;  // 0, 1 keyed; 2 alpha; 3 mirrored
        if (kind == 2)
            items.push_back(
                {alpha.get(), alpha.get(), false, px(random), py(random), PL_BLIT_ALPHA, 0 PL_SDL(sdlAlpha)});
        else
            items.push_back({keyedDrawn, keyed.get(), true, px(random), py(random),
                             kind == 3 ? PL_BLIT_FLIP_X : 0, 0 PL_SDL(kind == 3 ? sdlMirrored : sdlKeyed)});
    }
    for (int i = 0; i < 60; ++i)
        items.push_back(
            {glyphDrawn, glyph.get(), true, 8 + (i % 30) * 9, 8 + (i / 30) * 18, 0, 0 PL_SDL(sdlGlyph)});
    const std::string name = std::string("a game frame at ") + std::to_string(depth) + " bits";
    return RunItems(name.c_str(), items, width, height, depth, repetitions,
                    "SDL_BlitSurface (pre-mirrored copies)");
}

// The nearest-neighbour downscale 640 x 480 -> 200 x 150 at 16 bits: the
// library's BlitScaled (every pixel) and the sprite module's (key pixels
// left out), each against a memcpy of the destination rectangle's rows and
// SDL2's SDL_BlitScaled of the same surface, unkeyed and keyed.
int RunDownscale(int repetitions)
{
    const int srcWidth = 640, srcHeight = 480, dstWidth = 200, dstHeight = 150;
    std::unique_ptr<PLSpriteImage> source(new PLSpriteImage);
    source->Create(PL_IMAGE_UNCOMPRESSED, srcWidth, srcHeight, 16, -1, nullptr);
    source->SetTransparentColor(0x00FF00);
    std::mt19937 random(13);
    for (int y = 0; y < srcHeight; ++y)
        for (int x = 0; x < srcWidth; ++x) {
            const uint16_t v = random() % 5 == 0 ? kKey : static_cast<uint16_t>(random() & 0xF7DE);
            std::memcpy(source->GetPixelAddress(x, y), &v, 2);
        }
    std::unique_ptr<PLImage> surface = MakeSurfaceOf(dstWidth, dstHeight, 16);
    std::vector<unsigned char> copy(static_cast<size_t>(dstWidth) * dstHeight * 2);
    for (const bool keyed : {false, true}) {
        const char* name = keyed ? "downscale 640 x 480 -> 200 x 150, 16 bits, keyed (sprite module)"
                                 : "downscale 640 x 480 -> 200 x 150, 16 bits (library)";
        if (Skipped(name))
            continue;
        std::vector<Timed> runs;
        runs.push_back({"memcpy of the rows (floor)",
                        [&] { std::memcpy(surface->GetPixelBuffer(), copy.data(), copy.size()); },
                        {}});
        runs.push_back({"module",
                        [&] {
                            if (keyed)
                                source->BlitScaled(surface.get(), 0, 0, -1, -1, 0, 0, dstWidth, dstHeight);
                            else
                                source->PLImage::BlitScaled(surface.get(), 0, 0, -1, -1, 0, 0, dstWidth,
                                                            dstHeight);
                        },
                        {}});
#if defined(PALLAS_BENCH_HAVE_SDL2)
        SdlSprite sdlSource, sdlSurface;
        sdlSource.surface = WrapAs(*source, SDL_PIXELFORMAT_RGB565);
        sdlSurface.surface = WrapAs(*surface, SDL_PIXELFORMAT_RGB565);
        SDL_SetSurfaceBlendMode(sdlSource.surface, SDL_BLENDMODE_NONE);
        if (keyed)
            SDL_SetColorKey(sdlSource.surface, SDL_TRUE, kKey);
        runs.push_back({keyed ? "SDL2: SDL_BlitScaled, colour key" : "SDL2: SDL_BlitScaled",
                        [&] {
                            SDL_Rect to{0, 0, dstWidth, dstHeight};
                            SDL_BlitScaled(sdlSource.surface, nullptr, sdlSurface.surface, &to);
                        },
                        {}});
#endif
        TimeAll(runs, repetitions * 20);
        const double floor = runs[0].Best(), module = runs[1].Best();
        std::printf("\n%s, best of %d runs\n", name, repetitions * 20);
        std::printf("  %-34s %10s %10s %12s\n", "implementation", "time (us)", "x memcpy", "x module");
        for (Timed& t : runs)
            std::printf("  %-34s %10.1f %10.2f %12.2f\n", t.name.c_str(), t.Best() * 1e6, t.Best() / floor,
                        t.Best() / module);
        if (runs.back().name.rfind("SDL2", 0) == 0)
            std::printf("  module x SDL2: %.2f\n", module / runs.back().Best());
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
    const std::string group = argc > 2 ? argv[2] : "all";
    onlyTitle = argc > 3 ? argv[3] : "";
    int failed = 0;
    if (group == "all" || group == "keyed") {
        failed |= RunWorkload("disc, 40% transparent", DiscTransparent, repetitions);
        failed |= RunWorkload("speckle, 40% transparent", SpeckleTransparent, repetitions);
    }
    if (group == "all" || group == "blend")
        failed |= RunBlendWorkloads(repetitions);
    if (group == "all" || group == "colour")
        failed |= RunColourWorkloads(repetitions);
    if (group == "all" || group == "frame") {
        failed |= RunGameFrame(16, repetitions);
        failed |= RunGameFrame(32, repetitions);
    }
    if (group == "all" || group == "scale")
        failed |= RunDownscale(repetitions);
    return failed;
}
