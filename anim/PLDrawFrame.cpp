// One frame of a layered animation drawn in one call, and the placement rule
// that mirrors a whole frame inside its cell.
#include "anim/PLDrawFrame.h"

#include <algorithm>

#include "anim/PLAnimation.h"
#include "image/PLImage.h"

namespace {

// The mirrored start of a span of `size` at `position` inside a cell of `cell`.
int MirrorInCell(int cell, int position, int size)
{
    return cell - position - size;
}

// round(a x b / 255) for a and b in 0..255.
int MultiplyOpacity(int a, int b)
{
    const int product = a * b + 128;
    return (product + (product >> 8)) >> 8;
}

}  // namespace

PLLayerPlacement PLPlaceLayer(const PLAnimationFrame& frame, const PLImage& image, int cellWidth,
                              int cellHeight, int x, int y, int flags, int opacity)
{
    const PLBlitArgs record = PLFrameBlitArgs(frame.flags);
    const PLImageHeader& h = *image.GetHeader();
    const int mirror = (record.flags ^ flags) & (PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y);
    const bool flipX = (mirror & PL_BLIT_FLIP_X) != 0, flipY = (mirror & PL_BLIT_FLIP_Y) != 0;

    PLLayerPlacement placed;
    // The untrimmed image is mirrored inside the cell, and the stored pixels
    // inside the untrimmed image (the sprite module's rule for trim offsets).
    placed.x = x + (flipX ? MirrorInCell(cellWidth, frame.x, h.origWidth) : frame.x);
    placed.y = y + (flipY ? MirrorInCell(cellHeight, frame.y, h.origHeight) : frame.y);
    placed.left = placed.x + (flipX ? MirrorInCell(h.origWidth, h.xOffset, h.width) : h.xOffset);
    placed.top = placed.y + (flipY ? MirrorInCell(h.origHeight, h.yOffset, h.height) : h.yOffset);

    const int recordOpacity = (record.flags & PL_BLIT_OPACITY) != 0 ? record.opacity : 255;
    placed.opacity = MultiplyOpacity(recordOpacity, std::clamp(opacity, 0, 255));
    placed.flags = (record.flags & ~(PL_BLIT_FLIP_X | PL_BLIT_FLIP_Y | PL_BLIT_OPACITY)) | mirror |
                   (flags & PL_BLIT_ADD);
    if (placed.opacity < 255)
        placed.flags |= PL_BLIT_OPACITY;
    return placed;
}

int PLDrawFrame(PLAnimation& animation, int frame, PLImage* destination, int x, int y, const CRect& clip,
                int flags, int opacity)
{
    if (destination == nullptr || frame < 0 || frame >= animation.GetNumberOfFrames())
        return 0;
    const int cellWidth = static_cast<int>(animation.GetWidth());
    const int cellHeight = static_cast<int>(animation.GetHeight());
    int drawn = 0;
    for (int layer = 0; layer < animation.GetNumberOfLayers(); ++layer) {
        const PLAnimationFrame& record = *animation.FrameGet(layer, frame);
        if (record.image < 0 || record.image >= animation.GetNumberOfImages())
            continue;
        PLImage* image = animation.ImageNameGet(record.image);
        if (image == nullptr)
            continue;
        const PLLayerPlacement placed =
            PLPlaceLayer(record, *image, cellWidth, cellHeight, x, y, flags, opacity);
        if (placed.opacity == 0)
            continue;
        CRect area = clip;  // Blit takes its clip rectangle by reference
        image->Blit(destination, placed.x, placed.y, -1, -1, 0, 0, area, clip.left, clip.top, placed.flags,
                    placed.opacity);
        ++drawn;
    }
    return drawn;
}
