// Frame composition for render and preview.
#include "art/FrameCompose.h"

#include <algorithm>

#include "common/AlphaBlend.h"
#include "image/PLBlitFlags.h"
#include "import/AsepriteImport.h"
#include "PallasCore.h"
#include "common/Tool.h"
#include "common/Bytes.h"

namespace pallas {

namespace {

// The image's pixels as RGBA: 32-bit images with their fourth byte as alpha
// when `alpha`, everything else opaque with key-coloured pixels left out.
Rgba PixelsOf(const PLImage& image, bool alpha)
{
    const PLImageHeader& h = *image.GetHeader();
    if (!alpha || h.depth != 32 || (h.flags & PL_IMAGE_UNCOMPRESSED) == 0) {
        Rgba keyed = ImageToRgba(image, true);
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
        const unsigned char* p = image.GetPixelAddress(0, y);
        for (int x = 0; x < out.width; ++x, p += 4) {
            uint8_t* o = out.At(x, y);
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = p[3];
        }
    }
    return out;
}

}  // namespace

Rgba ComposeFrame(PLAnimation& animation, int frame)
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
        if (f->image < 0 || f->image >= animation.GetNumberOfImages())
            continue;
        PLImage* image = animation.ImageNameGet(f->image);
        if (image == nullptr)
            throw ToolError(Format("image '%s' of layer %d, frame %d could not be loaded",
                                   animation.ImageNameGet_s(f->image)->name, layer, frame));
        const int blit = f->flags & 0xFF;
        const int opacity = (blit & PL_BLIT_OPACITY) != 0 ? (f->flags >> 8) & 0xFF : 255;
        const Rgba pixels = PixelsOf(*image, (blit & PL_BLIT_ALPHA) != 0);
        const int left = f->x + image->GetHeader()->xOffset;
        const int top = f->y + image->GetHeader()->yOffset;
        for (int y = std::max(0, top); y < std::min(canvas.height, top + pixels.height); ++y)
            for (int x = std::max(0, left); x < std::min(canvas.width, left + pixels.width); ++x) {
                int sx = x - left, sy = y - top;
                if (blit & PL_BLIT_FLIP_X)
                    sx = pixels.width - 1 - sx;
                if (blit & PL_BLIT_FLIP_Y)
                    sy = pixels.height - 1 - sy;
                BlendNormal(canvas.At(x, y), pixels.At(sx, sy), opacity);
            }
    }
    return canvas;
}

int FrameDuration(PLAnimation& animation, int frame)
{
    if (animation.GetFrameStructureSize() >= kFrameDurationOffset + 2 && animation.GetNumberOfLayers() > 0) {
        const unsigned char* record = reinterpret_cast<const unsigned char*>(animation.FrameGet(0, frame));
        const int ms = static_cast<int>(Read16(record + kFrameDurationOffset));
        if (ms > 0)
            return ms;
    }
    return animation.GetFPS() > 0 ? 1000 / animation.GetFPS() : 100;
}

}  // namespace pallas
