// The web player's WebAssembly exports: the page (index.html) calls these
// through Emscripten's ccall. One PlayerView holds the open drive; strings
// handed back stay valid until the next call.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "PlayerView.h"

namespace {

PlayerView& View()
{
    static PlayerView view;
    return view;
}

const char* Keep(std::string text)
{
    static std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

}  // namespace

extern "C" {

// Opens the drive in the `length` bytes at `bytes` (copied). 1, or 0 with wp_error.
EMSCRIPTEN_KEEPALIVE int wp_open(const unsigned char* bytes, int length)
{
    return View().OpenDrive(std::vector<unsigned char>(bytes, bytes + (length > 0 ? length : 0))) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* wp_error() { return View().Error().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* wp_list() { return Keep(View().ListJson()); }
EMSCRIPTEN_KEEPALIVE int wp_select(const char* name) { return View().Select(name) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* wp_info() { return Keep(View().InfoJson()); }
EMSCRIPTEN_KEEPALIVE int wp_frames() { return View().FrameCount(); }

// Draws a frame; its RGBA bytes are at wp_pixels, wp_width x wp_height.
EMSCRIPTEN_KEEPALIVE int wp_render(int frame, int scale, int options)
{
    return View().Render(frame, scale, options) ? 1 : 0;
}

// Moves the selected animation's clock on; returns the frame it shows.
EMSCRIPTEN_KEEPALIVE int wp_advance(int ms)
{
    return View().Advance(ms > 0 ? ms : 0);
}
// Sets the clock at the start of a frame.
EMSCRIPTEN_KEEPALIVE void wp_seek(int frame)
{
    View().Seek(frame);
}
EMSCRIPTEN_KEEPALIVE const unsigned char* wp_pixels() { return View().Pixels().data(); }
EMSCRIPTEN_KEEPALIVE int wp_width() { return View().Width(); }
EMSCRIPTEN_KEEPALIVE int wp_height() { return View().Height(); }

}  // extern "C"
