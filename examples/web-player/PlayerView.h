// What the web player shows of a data drive, drawn by the library.
//
// A PlayerView holds one drive, read from the bytes the page was given (a
// file picked, dropped or fetched), and one selected entry: an image (.pli
// or BMP), an animation (.anm, loaded with its images from the same drive
// by the library's PLAssetManager, played by its PLAnimationPlayer and
// drawn by PLDrawFrame) or a font's glyph map (.glm, shown as a sample
// text in Latin, Cyrillic and Greek drawn with the font whose animation
// lies beside it). Render draws the entry with the library into an image of the
// entry's own depth, over a checkerboard, and turns it into RGBA bytes
// scaled up by a whole step, ready for a canvas's putImageData. The page's
// WebAssembly exports (WebExports.cpp) and the native reference program
// (FrameDump.cpp) use the same class, so the browser test compares the two
// renderings byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PallasCore.h"

class PlayerView {
public:
    PlayerView();
    ~PlayerView();
    PlayerView(const PlayerView&) = delete;
    PlayerView& operator=(const PlayerView&) = delete;

    // Opens the drive held in `bytes`. False, with Error(), when it is no
    // drive or a damaged one.
    bool OpenDrive(std::vector<unsigned char> bytes);
    // The drive's entries as JSON, in directory order:
    // [{"name", "size", "offset", "time" (seconds since 1970, -1 before), "erased"}...].
    std::string ListJson();

    // Selects entry `name`: an image (.pli, .bmp), an animation (.anm) or a
    // glyph map (.glm).
    // False, with Error(), when it is missing, of another kind or damaged.
    bool Select(const char* name);
    // What the selected entry is, as JSON (kind, sizes, depth, trim, key,
    // frames, fps, images an animation misses).
    std::string InfoJson() const;
    int FrameCount() const;

    // Render options.
    enum { kShowTrim = 1, kShowKey = 2, kMirror = 4 };
    // Moves the animation's clock on by `milliseconds` (each frame lasts
    // what its record says, else 1000 / fps) and returns the frame it shows.
    int Advance(uint32_t milliseconds);
    // Sets the clock at the start of frame `frame`.
    void Seek(int frame);
    // Draws frame `frame` of the selected entry (images have one) at whole
    // step `scale` (1 to 16; smaller where the picture would pass 2^24
    // pixels, and pictures are cut at 4096 pixels a side); kMirror turns an
    // animation round. False when nothing is selected.
    bool Render(int frame, int scale, int options);
    const std::vector<unsigned char>& Pixels() const { return rgba_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string text);
    void Clear();
    void DrawCheckerboard(PLImage& screen) const;
    void ToRgba(PLImage& screen, int scale);
    void DrawTrimOutline(int scale);
    bool SelectFont(const std::string& name);
    void RenderFont(int scale);

    std::vector<unsigned char> bytes_;  // the drive's archive
    std::unique_ptr<CMemFile> stream_;
    std::unique_ptr<PLDataDrive> drive_;
    std::unique_ptr<PLAssetManager> assets_;  // loads from drive_

    // The selected entry: an image, or an animation whose images live in
    // images_ (declared first, so the animation gives its locks back first).
    std::string entry_;
    std::unique_ptr<PLImage> image_;
    PLImageManager images_;
    std::unique_ptr<PLAnimation> animation_;
    std::unique_ptr<PLUnicodeFont> font_;  // owns its animation, whose images live in images_
    PLAnimationPlayer player_;
    std::vector<std::string> missing_;  // image names an animation could not bind
    int depth_ = 16;                    // the depth the entry draws at

    std::vector<unsigned char> rgba_;
    int width_ = 0, height_ = 0;
    std::string error_;
};
