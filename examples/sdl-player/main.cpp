// sdl-player: plays the animations of a data drive in a window. The library
// draws every frame into a 16-bit (5-6-5) image, which is uploaded to an SDL
// texture of the same pixel layout and shown; SDL does nothing else.
//
//   sdl-player DRIVE [--start NAME] [--scale N] [--hold FRAME] [--frames N] [--mirror] [--watch]
//   sdl-player DRIVE [--start NAME] [--mirror] [--watch] --hold FRAME --offscreen OUT.bmp
//
// Left and Right (or Up and Down) switch between the drive's animations,
// Escape or closing the window quits. --hold shows one frame instead of
// playing, --frames quits after that many frames, and --offscreen draws the
// frame --hold names into a BMP without opening a window (tests compare the
// two). Each time an animation is first on screen, "showing NAME" goes to
// standard output. Without a display (SDL finds only its offscreen or dummy
// driver, and SDL_VIDEODRIVER does not ask for it) the player says so and
// exits instead of running where nobody sees it.
//
// --watch looks at the drive's header every 100 ms and, when another program
// committed to it (`pallas drive add` while the player runs), loads the
// animation on screen again, by name (the first one when it is gone), with
// fresh images; when the new version cannot be played the old one stays.
// With --offscreen it writes the frame, says "watching DRIVE", waits for the
// drive to change and writes the frame again from what it holds then.
//
// The library does the rest: PLAssetManager loads an animation with its
// images (as sprite images, which draw the frames' mirroring, alpha and
// opacity), PLAnimationPlayer says which frame the clock shows (each frame
// for as long as its record says, else at the animation's fps), and
// PLDrawFrame draws it. --mirror turns the animation round.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "PallasCore.h"
#include "sprites/PLSpriteImage.h"

namespace {

const int kWidth = 160, kHeight = 120;  // the library's screen, in pixels

// The names of the drive's animations, in order.
std::vector<std::string> AnimationsIn(const char* drivePath)
{
    std::vector<std::string> names;
    PLDataDrive drive;
    if (!drive.Open(drivePath, CFile::modeRead))
        return names;
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        const dd_FileEntry* entry = drive.GetEntry(i);
        const size_t n = std::strlen(entry->name);
        if (entry->erased == 0 && n > 4 && strcasecmp(entry->name + n - 4, ".anm") == 0)
            names.push_back(entry->name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True when the animation loaded and has a frame and a layer to draw.
bool Playable(const PLAnimation* animation)
{
    return animation != nullptr && animation->GetNumberOfFrames() > 0 && animation->GetNumberOfLayers() > 0;
}

// Draws frame `frame` of every layer, centred, over a plain background.
void DrawFrame(PLAnimation& animation, int frame, int flags, PLImage& screen)
{
    CRect all(0, 0, kWidth, kHeight);
    screen.SetColor(0x503820);  // 16 bits: the low byte goes to the top field (red)
    screen.FillRect(all, all);
    const int left = (kWidth - static_cast<int>(animation.GetWidth())) / 2;
    const int top = (kHeight - static_cast<int>(animation.GetHeight())) / 2;
    PLDrawFrame(animation, frame, &screen, left, top, all, flags);
}

struct Options {
    const char* drive = nullptr;
    std::string start = "hero.anm";
    int scale = 3;
    int hold = -1;
    long frames = -1;
    const char* offscreen = nullptr;
    int flags = 0;  // PL_BLIT_FLIP_X with --mirror
    bool watch = false;
};

// False with a message when the command line cannot be used.
bool Parse(int argc, char** argv, Options& o, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--start" && hasValue)
            o.start = std::string(argv[++i]) + ".anm";
        else if (arg == "--scale" && hasValue)
            o.scale = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--hold" && hasValue)
            o.hold = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--frames" && hasValue)
            o.frames = std::atol(argv[++i]);
        else if (arg == "--mirror")
            o.flags = PL_BLIT_FLIP_X;
        else if (arg == "--watch")
            o.watch = true;
        else if (arg == "--offscreen" && hasValue)
            o.offscreen = argv[++i];
        else if (o.drive == nullptr && arg[0] != '-')
            o.drive = argv[i];
        else {
            problem = hasValue || arg[0] != '-' ? "unexpected argument " + arg : arg + " needs a value";
            return false;
        }
    }
    if (o.drive == nullptr)
        problem = "no DRIVE given";
    else if (o.offscreen != nullptr && o.hold < 0)
        problem = "--offscreen draws one frame: say which with --hold FRAME";
    return problem.empty();
}

// True when SDL's video driver shows windows to someone: not the offscreen
// or dummy driver, unless SDL_VIDEODRIVER asked for it.
bool HasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr)
        return false;
    const bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    return !invisible || (asked != nullptr && strcasecmp(asked, driver) == 0);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string problem;
    if (!Parse(argc, argv, options, problem)) {
        std::fprintf(stderr, "sdl-player: %s\n", problem.c_str());
        std::fprintf(stderr, "usage: sdl-player DRIVE [--start NAME] [--scale N] [--hold FRAME] "
                             "[--frames N] [--mirror] [--watch] [--offscreen OUT.bmp]\n");
        return 2;
    }
    // Opened before anything is read, so that no commit after it goes unseen.
    PLDataDrive watched;
    if (options.watch && !watched.Open(options.drive, CFile::modeRead)) {
        std::fprintf(stderr, "sdl-player: cannot open %s to watch it\n", options.drive);
        return 1;
    }
    std::vector<std::string> names = AnimationsIn(options.drive);
    if (names.empty()) {
        std::fprintf(stderr, "sdl-player: %s holds no animations\n", options.drive);
        return 1;
    }
    size_t current = std::find(names.begin(), names.end(), options.start) - names.begin();
    if (current == names.size())
        current = 0;

    PLAssetManager manager(options.drive, PL_RUNTIME_CLASS(PLSpriteImage));
    auto images = std::make_unique<PLImageManager>();
    std::unique_ptr<PLAnimation> animation;
    PLAnimationPlayer player;
    auto load = [&] {
        animation.reset(manager.LoadAnimation(names[current].c_str(), images.get()));
        player.Play(animation.get());
        return Playable(animation.get());
    };
    auto cannotPlay = [&](const std::string& name) {
        const char* why = manager.GetLastError();
        std::fprintf(stderr, "sdl-player: cannot play %s%s%s\n", name.c_str(), *why ? ": " : "", why);
    };
    if (!load()) {
        cannotPlay(names[current]);
        return 1;
    }
    // After the drive changed: its animations again, and the one on screen
    // (by name) with a fresh image manager, so that no image is the old one.
    auto reload = [&] {
        std::vector<std::string> now = AnimationsIn(options.drive);
        if (now.empty()) {
            std::fprintf(stderr, "sdl-player: %s holds no animations now; keeping %s\n", options.drive,
                         names[current].c_str());
            return false;
        }
        size_t at = std::find(now.begin(), now.end(), names[current]) - now.begin();
        if (at == now.size())
            at = 0;  // gone: the first one
        auto fresh = std::make_unique<PLImageManager>();
        std::unique_ptr<PLAnimation> next(manager.LoadAnimation(now[at].c_str(), fresh.get()));
        if (!Playable(next.get())) {
            cannotPlay(now[at]);
            return false;
        }
        animation = std::move(next);  // the old animation goes before its images
        images = std::move(fresh);
        names = std::move(now);
        current = at;
        player.Play(animation.get());
        return true;
    };
    PLImage screen;
    screen.Create(PL_IMAGE_UNCOMPRESSED, kWidth, kHeight, 16, -1, nullptr);

    if (options.offscreen != nullptr) {
        auto write = [&] {
            DrawFrame(*animation, options.hold % animation->GetNumberOfFrames(), options.flags, screen);
            PLImageHeader* h = screen.GetHeader();  // a 16-bit BMP names its 5-6-5 layout
            h->redMask = 0xF800, h->greenMask = 0x07E0, h->blueMask = 0x001F;
            return screen.SaveBMP(options.offscreen) == 0;
        };
        if (!write())
            return 1;
        if (!options.watch)
            return 0;
        std::printf("watching %s\n", options.drive);
        std::fflush(stdout);
        while (watched.CheckForChanges() != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return reload() && write() ? 0 : 1;
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl-player: %s\n", SDL_GetError());
        return 1;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "sdl-player: no display to show a window on (SDL found only its %s video driver); "
                     "set DISPLAY, or draw a frame into a file with --hold FRAME --offscreen OUT.bmp\n",
                     SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no");
        SDL_Quit();
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole pixels when scaled
    SDL_Window* window = SDL_CreateWindow("sdl-player", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth * options.scale, kHeight * options.scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "sdl-player: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetWindowTitle(window, ("sdl-player: " + names[current]).c_str());

    Uint32 before = SDL_GetTicks();
    Uint32 looked = before;  // when --watch last looked at the drive
    bool running = true;
    bool announce = true;  // say on standard output when an animation is first on screen
    for (long shown = 0; running && shown != options.frames; ++shown) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                running = false;
            if (event.type != SDL_KEYDOWN)
                continue;
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE)
                running = false;
            const int step = key == SDLK_RIGHT || key == SDLK_DOWN  ? 1
                             : key == SDLK_LEFT || key == SDLK_UP ? -1
                                                                   : 0;
            if (step == 0)
                continue;
            current = (current + names.size() + step) % names.size();
            if (!load()) {
                cannotPlay(names[current]);
                running = false;
            }
            SDL_SetWindowTitle(window, ("sdl-player: " + names[current]).c_str());
            announce = true;
        }
        if (!running)
            break;
        const Uint32 now = SDL_GetTicks();
        if (options.watch && now - looked >= 100) {
            looked = now;
            if (watched.CheckForChanges() == 1 && reload()) {
                SDL_SetWindowTitle(window, ("sdl-player: " + names[current]).c_str());
                announce = true;
            }
        }
        // The frame the animation's clock shows now.
        player.Advance(now - before);
        before = now;
        const int frame =
            options.hold >= 0 ? options.hold % animation->GetNumberOfFrames() : player.GetFrame();
        DrawFrame(*animation, frame, options.flags, screen);
        SDL_UpdateTexture(texture, nullptr, screen.GetPixelBuffer(), static_cast<int>(screen.GetPitch()));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (announce) {
            std::printf("showing %s\n", names[current].c_str());
            std::fflush(stdout);
            announce = false;
        }
        SDL_Delay(1000 / 60);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
