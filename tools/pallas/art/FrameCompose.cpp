// Frame composition for render and preview.
#include "art/FrameCompose.h"

#include <algorithm>

#include "common/AlphaBlend.h"
#include "image/PLBlitFlags.h"
#include "import/AsepriteImport.h"
#include "PallasCore.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// The image's pixels as RGBA: 32-bit images with their fourth byte as alpha
// when `alpha`, everything else opaque with key-coloured pixels left out.
Rgba PixelsOf(const PLImage& image, bool alpha)
{
    const PLImageHeader& h = *image.GetHeader();
    // The bytes are read directly only when all three hold: alpha is wanted, there is a fourth
    // byte, and the pixels are stored as plain rows.
    if (!alpha || h.depth != 32 || (h.flags & PL_IMAGE_UNCOMPRESSED) == 0) {
        Rgba keyed = ImageToRgba(image, true);
        // Alpha is made all or nothing here. Key pixels also lose their colour, so no trace of the
        // key is left in a transparent pixel.
        for (size_t i = 0; i < keyed.pixels.size(); i += 4)
            if (keyed.pixels[i + 3] == 0)
                keyed.pixels[i] = keyed.pixels[i + 1] = keyed.pixels[i + 2] = 0;
            else
                keyed.pixels[i + 3] = 255;
        return keyed;
    }
    Rgba out;
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        // The address is asked for anew for each row, so nothing is assumed about how rows follow
        // one another in memory.
        const unsigned char* p = image.GetPixelAddress(0, y);
        for (int x = 0; x < out.width; ++x, p += 4) {
            uint8_t* o = out.At(x, y);
            // Stored pixels run blue, green, red, alpha; the picture wants red first, so bytes 0
            // and 2 change places.
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = p[3];
        }
    }
    return out;
}

}  // namespace

Rgba ComposeFrame(PLAnimation& animation, int frame, int flags)
{
    if (animation.GetWidth() == 0 || animation.GetHeight() == 0)
        throw ToolError("the animation has no frame size (FrameSize), so there is no canvas to draw on");
    if (frame < 0 || frame >= animation.GetNumberOfFrames())
        throw ToolError(Format("frame %d does not exist: the animation has %d frames", frame,
                               animation.GetNumberOfFrames()));
    Rgba canvas;
    canvas.width = static_cast<int>(animation.GetWidth());
    canvas.height = static_cast<int>(animation.GetHeight());
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height * 4, 0);
    for (int layer = 0; layer < animation.GetNumberOfLayers(); ++layer) {
        const PLAnimationFrame* f = animation.FrameGet(layer, frame);
        // An index outside the image list marks a layer with nothing to show in this frame. A
        // valid index whose image cannot be loaded is an error instead.
        if (f->image < 0 || f->image >= animation.GetNumberOfImages())
            continue;
        PLImage* image = animation.ImageNameGet(f->image);
        if (image == nullptr)
            throw ToolError(Format("image '%s' of layer %d, frame %d could not be loaded",
                                   animation.ImageNameGet_s(f->image)->name, layer, frame));
        // The library's placement rule: mirroring turns the layer round
        // inside the cell, its trim offsets mirrored inside the image.
        const PLLayerPlacement placed =
            PLPlaceLayer(*f, *image, canvas.width, canvas.height, 0, 0, flags, 255);
        // The flags come from the placement, not from the record, so that a flip of the whole
        // frame counts as well.
        const int blit = placed.flags;
        const Rgba pixels = PixelsOf(*image, (blit & PL_BLIT_ALPHA) != 0);
        // The bounds clip the layer to the canvas. An image 10 wide at left -3 covers x 0 to 6 and
        // is read from its column 3 on.
        for (int y = std::max(0, placed.top); y < std::min(canvas.height, placed.top + pixels.height); ++y)
            for (int x = std::max(0, placed.left); x < std::min(canvas.width, placed.left + pixels.width);
                 ++x) {
                int sx = x - placed.left, sy = y - placed.top;
                // Mirroring changes only where a pixel is read: in an image 10 wide, column 0
                // takes column 9.
                if (blit & PL_BLIT_FLIP_X)
                    sx = pixels.width - 1 - sx;
                if (blit & PL_BLIT_FLIP_Y)
                    sy = pixels.height - 1 - sy;
                // The canvas pixel is both backdrop and result, so each layer blends over those
                // before it.
                BlendNormal(canvas.At(x, y), pixels.At(sx, sy), placed.opacity);
            }
    }
    return canvas;
}

int FrameDuration(PLAnimation& animation, int frame)
{
    return static_cast<int>(PLAnimationPlayer::FrameDuration(animation, frame));
}

}  // namespace pallas
