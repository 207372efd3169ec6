// web-player-frame: the native library's rendering of what the web player
// shows, for the page's browser test.
//
//   web-player-frame DRIVE ENTRY FRAME SCALE OUT.rgba [OPTIONS]
//
// Draws frame FRAME of ENTRY at whole step SCALE with the same PlayerView as
// the page (OPTIONS: its render options, 4 turning an animation round) and
// writes its RGBA bytes, row after row; prints "WIDTH HEIGHT". A drive or
// entry the page would report as damaged gives the page's text on standard
// error and status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "PlayerView.h"

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: web-player-frame DRIVE ENTRY FRAME SCALE OUT.rgba [OPTIONS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "web-player-frame: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PlayerView view;
    if (!view.OpenDrive(std::move(bytes)) || !view.Select(argv[2]) ||
        !view.Render(std::atoi(argv[3]), std::atoi(argv[4]), argc == 7 ? std::atoi(argv[6]) : 0)) {
        std::fprintf(stderr, "web-player-frame: %s\n", view.Error().c_str());
        return 1;
    }
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(view.Pixels().data()), static_cast<std::streamsize>(view.Pixels().size()));
    if (!out.flush()) {
        std::fprintf(stderr, "web-player-frame: cannot write %s\n", argv[5]);
        return 1;
    }
    std::printf("%d %d\n", view.Width(), view.Height());
    return 0;
}
