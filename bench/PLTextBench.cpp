// Text benchmark (Google Benchmark): 1,000 strings of 20 characters (Latin,
// Cyrillic and Greek) drawn onto a 640 x 360 32-bit frame with DejaVu Sans
// at 16 pixels, imported smooth.
//  - floor: a memcpy of every glyph image's rows to where the font draws it;
//  - the Unicode font (DrawUtf8, kerned, glyphs blended by their alpha);
//  - SDL_ttf rendering each string with TTF_RenderUTF8_Blended and blitting
//    it, and SDL_ttf blitting surfaces rendered once beforehand.
// Then importing 500 glyphs at 16 pixels (FreeType rendering, HarfBuzz
// kerning, the images and the glyph map) against FreeType rendering the same
// glyphs alone. After the runs, each time is printed as a ratio to its floor
// and to its peer, all measured in this run.
//
// Usage: bench_text [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "PallasCore.h"
#include "import/FreeTypeImport.h"
#include "output/SavedBytes.h"
#include "sprites/PLSpriteImage.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kPixels = 16;
const int kWidth = 640;
const int kHeight = 360;
const int kStrings = 1000;
const int kLength = 20;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The imported font, held in memory: the animation and its glyph images come
// through the host manager from the import's outputs.
class MemoryFontManager : public PLManager {
public:
    using PLManager::LoadAnimation;
    // Builds the animation from the bytes stored under name + ".anm", then gives each of its image
    // records the sprite stored under the record's own name. Returns null when the animation does
    // not load; an image that does not load is skipped and its record left as it was.
    PLAnimation* LoadAnimation(const char* name, PLImageManager* images) override
    {
        if (images == nullptr)
            images = &glyphs_;
        auto* animation = new PLAnimation(images);
        // Indexing the map with an unknown name adds an empty entry, so a missing output shows up
        // as a stream of no bytes. The reference stays good while the loop below adds entries,
        // because std::map does not move its elements.
        const std::vector<unsigned char>& bytes = files[std::string(name) + ".anm"];
        CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!animation->Load(&file)) {
            delete animation;
            return nullptr;
        }
        for (int i = 0; i < animation->GetNumberOfImages(); ++i) {
            PLAnimationImage* record = animation->ImageNameGet_s(i);
            const std::vector<unsigned char>& image = files[record->name];
            CMemFile entry(image.data(), static_cast<uint32_t>(image.size()));
            auto* glyph = new PLSpriteImage;
            if (glyph->Load(&entry, 0) != 0) {
                delete glyph;
                continue;
            }
            images->lock(images->add(record->name, glyph, -1));
            record->image = glyph;
        }
        return animation;
    }
    std::map<std::string, std::vector<unsigned char>> files;

private:
    PLImageManager glyphs_;
};

// One string and the place where both the font and SDL_ttf are asked to draw it.
struct Placed {
    std::string text;
    int x, y;
};

// Everything the runs share, made once.
struct Scene {
    // Kept after the constructor is done, because the import and FreeType benchmarks rasterize
    // from these same bytes.
    std::vector<unsigned char> fontBytes = FileBytes(kFontPath);
    // Declared before font, so it is built first and destroyed last; the glyph images it loads by
    // default live in its own image manager.
    MemoryFontManager manager;
    PLUnicodeFont font;
    std::vector<Placed> strings;
    PLImage frame;
    CRect clip{0, 0, kWidth, kHeight};

    Scene()
    {
        // The whole import runs in memory: the font file is rasterized, MakeUnicodeFont fills the
        // animation and the outputs and returns the glyph map, and the manager's file table then
        // takes the place of a disk.
        pallas::RasterFont raster = pallas::RasterizeFont(fontBytes, kFontPath, kPixels, false,
                                                          pallas::DefaultCodeRanges());
        PLAnimation animation;
        std::vector<pallas::NamedBytes> outputs;
        const std::vector<unsigned char> map =
            pallas::MakeUnicodeFont(raster, "sans", 0xFFFFFF, 1, animation, outputs, "");
        for (auto& output : outputs)
            manager.files[output.name] = std::move(output.bytes);
        // Must be stored before font.Load, since LoadAnimation looks for "sans" under the key
        // "sans.anm".
        manager.files["sans.anm"] = pallas::SavedAnimation(animation);
        font.Load("sans");
        font.GetGlyphMap().LoadFromMemory(map.data(), map.size());

        // Words of Latin, Cyrillic and Greek letters, 20 characters a string.
        const char* alphabet[] = {"a", "b", "e", "k", "o", "r", "s", "t", "A", "T", "V", "W",
                                  "\xD0\xB4", "\xD0\xB6", "\xD0\xBB", "\xD1\x8F", "\xD0\x9F",
                                  "\xCE\xB1", "\xCE\xB2", "\xCE\xBB", "\xCF\x89", "\xCE\xA3"};
        // The fixed seed gives the same strings and places in every run, so that times can be
        // compared between runs.
        std::mt19937 random(7);
        for (int i = 0; i < kStrings; ++i) {
            Placed placed;
            // Places 5, 11 and 17 become spaces, which leaves 17 letters in each string of 20
            // characters.
            for (int c = 0; c < kLength; ++c)
                placed.text += c % 6 == 5 ? " " : alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
            // x lies between 0 and 459 and y between 0 and 339, which leaves at least 181 pixels
            // to the right of the starting point and 21 rows from it down.
            placed.x = static_cast<int>(random() % (kWidth - 180));
            placed.y = static_cast<int>(random() % (kHeight - 20));
            strings.push_back(placed);
        }
        frame.Create(PL_IMAGE_UNCOMPRESSED, kWidth, kHeight, 32, -1, nullptr);
    }
};

// The scene is built on the first call and kept until the program ends. The benchmarks call this
// before their timed loops, so the import is not part of what they measure.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The floor: the rows of every glyph image the font draws, copied to the
// same places, with nothing looked up, blended or clipped.
struct GlyphCopy {
    const PLImage* image;
    int x, y;
};

// Walks each string as a line of text and notes which image goes where, so that the timed loop has
// nothing left to do but copy.
std::vector<GlyphCopy> GlyphCopies(Scene& scene)
{
    std::vector<GlyphCopy> copies;
    PLUnicodeFont& font = scene.font;
    const PLGlyphMap& map = font.GetGlyphMap();
    for (const Placed& placed : scene.strings) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(placed.text.c_str());
        const unsigned char* end = p + placed.text.size();
        // The pen counts in 64ths of a pixel, so fractions of an advance add up along the string
        // and are rounded only when a glyph is placed.
        int64_t pen = int64_t{placed.x} * 64;
        while (p < end) {
            // Decoding as the font does is not what the floor measures: walk
            // the code points once here.
            uint32_t c = *p++;
            // Takes sequences of one to three bytes, which covers the scene's alphabet. The bytes
            // D0 B4 give one extra byte: D0 & 1F is 10, shifted by six bits it is 400, and with
            // the 34 of the second byte the code point is 434 (all in hexadecimal).
            if (c >= 0x80) {
                const int extra = c >= 0xE0 ? 2 : 1;
                c &= extra == 1 ? 0x1F : 0x0F;
                for (int i = 0; i < extra; ++i)
                    c = c << 6 | (*p++ & 0x3F);
            }
            PLGlyphInfo info{};
            // A character without a map entry adds no copy and does not move the pen.
            if (!map.Find(c, info))
                continue;
            // A negative frame means there is no image to draw; the pen still advances below.
            if (info.frame >= 0) {
                const PLAnimationFrame* frame = font.GetAnimation()->FrameGet(0, info.frame);
                const PLImage* image = font.GetAnimation()->ImageNameGet(frame->image);
                // Adding 32 before dividing by 64 rounds to the nearest pixel: a pen at 6430 gives
                // 100, one at 6432 gives 101. The glyph's own left and yOffset then shift the
                // image from the pen and the line.
                if (image != nullptr)
                    copies.push_back({image, static_cast<int>((pen + 32) / 64) + info.left,
                                      placed.y + image->GetHeader()->yOffset});
            }
            pen += info.advance;
        }
    }
    return copies;
}

void BM_Floor_CopyGlyphRows(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Made outside the timed loop, so decoding and glyph lookups do not count towards the floor.
    const std::vector<GlyphCopy> copies = GlyphCopies(scene);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const GlyphCopy& copy : copies) {
            // Rows and columns are cut at the bottom and right edges to keep the copy inside the
            // frame: a 16-row image at y = 350 copies 10 rows. The factor 4 is the bytes of a
            // 32-bit pixel.
            const int rows = std::min(copy.image->GetHeight(), kHeight - copy.y);
            const size_t rowBytes = static_cast<size_t>(std::min(copy.image->GetWidth(), kWidth - copy.x)) * 4;
            for (int y = 0; y < rows; ++y)
                std::memcpy(scene.frame.GetPixelAddress(copy.x, copy.y + y),
                            copy.image->GetPixelAddress(0, y), rowBytes);
        }
        // Makes the compiler treat the frame as read here, so the copies cannot be dropped as dead
        // stores.
        benchmark::ClobberMemory();
    }
    for (const GlyphCopy& copy : copies)
        bytes += static_cast<size_t>(copy.image->GetWidth()) * copy.image->GetHeight() * 4;
    // Shows how many images one iteration copies, next to the times in the report.
    state.counters["glyphs"] = static_cast<double>(copies.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Pallas_DrawUtf8(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        // The frame is not cleared between iterations, so text is blended over what earlier passes
        // left there; clearing would add time that has nothing to do with text.
        for (const Placed& placed : scene.strings)
            scene.font.DrawUtf8(&scene.frame, placed.text.c_str(), placed.x, placed.y, scene.clip);
        benchmark::ClobberMemory();
    }
}

// Owns the SDL_ttf side of the comparison: the library, one font from the same file at the same
// size, and a frame of the same dimensions as the scene's.
struct SdlTtf {
    TTF_Font* font = nullptr;
    SDL_Surface* frame = nullptr;
    SdlTtf()
    {
        TTF_Init();
        font = TTF_OpenFont(kFontPath, kPixels);
        TTF_SetFontKerning(font, 1);
        // A 32-bit target, like the frame the Pallas font draws on, so both sides write the same
        // number of bytes per pixel.
        frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    ~SdlTtf()
    {
        // Undone in the reverse order of the constructor; the font has to be closed while SDL_ttf
        // is still running.
        SDL_FreeSurface(frame);
        TTF_CloseFont(font);
        TTF_Quit();
    }
};

// Made on first use, before the timed loop of whichever SDL benchmark runs first, and then shared
// by both.
SdlTtf& TheSdlTtf()
{
    static SdlTtf sdl;
    return sdl;
}

void BM_SdlTtf_RenderBlendedAndBlit(benchmark::State& state)
{
    Scene& scene = TheScene();
    SdlTtf& sdl = TheSdlTtf();
    const SDL_Color white{255, 255, 255, 255};
    for (auto _ : state) {
        for (const Placed& placed : scene.strings) {
            // Rendering, blitting and freeing are all timed, as for a program that keeps no text
            // surfaces between frames.
            SDL_Surface* text = TTF_RenderUTF8_Blended(sdl.font, placed.text.c_str(), white);
            // SDL takes only x and y from this rectangle and writes the clipped area back into it,
            // so each blit needs a fresh one.
            SDL_Rect at{placed.x, placed.y, 0, 0};
            SDL_BlitSurface(text, nullptr, sdl.frame, &at);
            SDL_FreeSurface(text);
        }
        benchmark::ClobberMemory();
    }
}

void BM_SdlTtf_BlitCachedSurfaces(benchmark::State& state)
{
    Scene& scene = TheScene();
    SdlTtf& sdl = TheSdlTtf();
    const SDL_Color white{255, 255, 255, 255};
    // Holds one surface per string in the order of scene.strings, since the loop below uses one
    // index for both. Rendering them here leaves only the blits in the timing.
    std::vector<SDL_Surface*> cached;
    for (const Placed& placed : scene.strings)
        cached.push_back(TTF_RenderUTF8_Blended(sdl.font, placed.text.c_str(), white));
    for (auto _ : state) {
        for (size_t i = 0; i < cached.size(); ++i) {
            SDL_Rect at{scene.strings[i].x, scene.strings[i].y, 0, 0};
            SDL_BlitSurface(cached[i], nullptr, sdl.frame, &at);
        }
        benchmark::ClobberMemory();
    }
    // The surfaces belong to this function and are released once timing has ended.
    for (SDL_Surface* surface : cached)
        SDL_FreeSurface(surface);
}

// The first 500 characters of the default set that the font has.
pallas::CodeRanges FiveHundredCharacters(const std::vector<unsigned char>& bytes)
{
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    // FreeType reads from the caller's bytes without copying them, so they must stay alive until
    // the face is done.
    FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    pallas::CodeRanges ranges;
    int count = 0;
    // Once 500 are found the inner condition fails at once, and the remaining ranges pass without
    // any lookup.
    for (const auto& range : pallas::DefaultCodeRanges())
        for (uint32_t c = range.first; c <= range.second && count < 500; ++c)
            if (FT_Get_Char_Index(face, c) != 0) {
                // Each character becomes a range of its own, first and last alike.
                // BM_FreeType_Render500Glyphs depends on this, as it loads only the first
                // character of a range.
                ranges.emplace_back(c, c);
                ++count;
            }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ranges;
}

void BM_Import_500Glyphs(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Choosing the characters stays outside the timing, and both import benchmarks make the same
    // choice from the same bytes.
    const pallas::CodeRanges ranges = FiveHundredCharacters(scene.fontBytes);
    for (auto _ : state) {
        // The raster, animation and outputs are made anew in every iteration, so nothing carries
        // over and their destruction is timed as well.
        pallas::RasterFont raster = pallas::RasterizeFont(scene.fontBytes, kFontPath, kPixels, false, ranges);
        PLAnimation animation;
        std::vector<pallas::NamedBytes> outputs;
        benchmark::DoNotOptimize(
            pallas::MakeUnicodeFont(raster, "sans", 0xFFFFFF, 1, animation, outputs, ""));
    }
}

void BM_FreeType_Render500Glyphs(benchmark::State& state)
{
    Scene& scene = TheScene();
    const pallas::CodeRanges ranges = FiveHundredCharacters(scene.fontBytes);
    for (auto _ : state) {
        // Starting the library and opening the face are inside the loop, so the figure covers a
        // complete pass from font bytes to bitmaps.
        FT_Library library;
        FT_Face face;
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, scene.fontBytes.data(), static_cast<FT_Long>(scene.fontBytes.size()), 0,
                           &face);
        FT_Set_Pixel_Sizes(face, 0, kPixels);
        for (const auto& range : ranges) {
            // Each load renders into the face's single glyph slot and replaces the bitmap before
            // it, so the buffer is marked as used before the next character.
            FT_Load_Char(face, range.first, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

// All six must share one time unit: the reporter stores times in the unit of the run, and main
// divides them without converting. The function names are also the keys main looks up, so renaming
// one means changing the ratio calls too.
BENCHMARK(BM_Floor_CopyGlyphRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pallas_DrawUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlTtf_RenderBlendedAndBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlTtf_BlitCachedSurfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import_500Glyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeType_Render500Glyphs)->Unit(benchmark::kMillisecond);

// Keeps every run's time per iteration, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores plain runs and medians under the function's name, a later one replacing an earlier
    // one. With repetitions the median is reported after the single runs and so is the value that
    // stays.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // Takes the options it knows out of argv, among them the filter that decides which benchmarks
    // run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    auto ratio = [&](const char* a, const char* b) {
        // A filter may have left out either benchmark; the pair is then skipped. Testing with
        // count first keeps the indexing from adding a zero entry for a missing name.
        if (t.count(a) == 0 || t.count(b) == 0 || t[b] == 0)
            return;
        // A value above 1 means the first took longer: 3.0 ms against 1.5 ms prints 2.000.
        std::printf("%-34s / %-34s %8.3f\n", a, b, t[a] / t[b]);
    };
    std::printf("\nratios (same run):\n");
    ratio("BM_Pallas_DrawUtf8", "BM_Floor_CopyGlyphRows");
    ratio("BM_SdlTtf_BlitCachedSurfaces", "BM_Floor_CopyGlyphRows");
    ratio("BM_Pallas_DrawUtf8", "BM_SdlTtf_RenderBlendedAndBlit");
    ratio("BM_Pallas_DrawUtf8", "BM_SdlTtf_BlitCachedSurfaces");
    ratio("BM_Import_500Glyphs", "BM_FreeType_Render500Glyphs");
    benchmark::Shutdown();
    return 0;
}
