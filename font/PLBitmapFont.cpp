// The bitmap font: glyph lookup in the animation, measuring and drawing.
#include "font/PLBitmapFont.h"

#include <cstdint>

#include "anim/PLAnimation.h"
#include "core/PLManager.h"
#include "image/PLImage.h"

namespace {

// Draws and measures 8-bit text with glyphs taken from an animation that Load gets from the
// registered PLManager. Each byte becomes a frame index in layer 0, and GetFrameImage turns that
// frame into an image or null. Drawing and both string measurements go through this lookup, so a
// byte without a glyph adds nothing to them. DisplayString and GetStringWidth share Advance, which
// keeps pen movement and measured width in step. Until Load succeeds, animation_ is null and the
// font has no glyphs.
enum { kSpace = 32, kLetterA = 65, kSizeProbe = 128 };

// Sums and differences in 32-bit wrapping arithmetic, so that extreme
// spacings wrap instead of overflowing.
int WrappingAdd(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int WrappingSubtract(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

PLBitmapFont::PLBitmapFont() : animation_(nullptr)
{}

PLBitmapFont::~PLBitmapFont()
{
    delete animation_;
}

int PLBitmapFont::Load(const char* newName)
{
    PLFont::Load(newName);
    delete animation_;
    // Cleared before the early return below, so that a failed Load leaves no dangling pointer for
    // the destructor to delete a second time.
    animation_ = nullptr;

    PLManager* manager = PLManager::GetInstance();
    if (manager == nullptr || name == nullptr)
        return 0;
    animation_ = manager->LoadAnimation(static_cast<const char*>(name), nullptr);
    return animation_ != nullptr ? 1 : 0;
}

PLImage* PLBitmapFont::GetGlyph(unsigned char code) const
{
    return GetFrameImage(code);
}

PLImage* PLBitmapFont::GetFrameImage(int frameIndex) const
{
    // The range checks run before FrameGet, since a byte can be any code up to 255 while the
    // animation may have fewer frames.
    if (animation_ == nullptr || animation_->GetNumberOfLayers() <= 0 || frameIndex < 0)
        return nullptr;
    if (frameIndex >= animation_->GetNumberOfFrames())
        return nullptr;
    const PLAnimationFrame* frame = animation_->FrameGet(0, frameIndex);
    if (frame == nullptr)
        return nullptr;
    const int index = frame->image;
    if (index < 0 || index >= animation_->GetNumberOfImages())
        return nullptr;
    return animation_->ImageNameGet(index);
}

int PLBitmapFont::Advance(unsigned char code, const PLImage* glyph) const
{
    // With a text spacing of 1, a letter whose image is 7 wide advances the pen by 8.
    const int width = code == kSpace ? glyph->GetOrigWidth() : glyph->GetWidth();
    return WrappingAdd(width, textSpacing_);
}

void PLBitmapFont::DisplayString(PLImage* destination, const char* text, int x, int y, CRect& clip,
                                 unsigned long originX, unsigned long originY, unsigned long passThrough)
{
    if (destination == nullptr || text == nullptr)
        return;
    int pen = x;
    // Bytes are read as unsigned so that 0xE9 looks up frame 233 even where char is signed.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        PLImage* glyph = GetGlyph(*p);
        if (glyph == nullptr)
            continue;
        glyph->Blit(destination, pen, y, -1, -1, 0, 0, clip, static_cast<int>(originX),
                    static_cast<int>(originY), static_cast<int>(passThrough), 0);
        pen = WrappingAdd(pen, Advance(*p, glyph));
    }
}

int PLBitmapFont::GetStringWidth(const char* text)
{
    if (animation_ == nullptr || text == nullptr || *text == '\0')
        return 0;
    int width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (const PLImage* glyph = GetGlyph(*p))
            width = WrappingAdd(width, Advance(*p, glyph));
    }
    // No spacing follows the last glyph.
    return WrappingSubtract(width, textSpacing_);
}

int PLBitmapFont::GetStringHeight(const char* text)
{
    int height = 0;
    if (text == nullptr)
        return height;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const PLImage* glyph = GetGlyph(*p);
        if (glyph != nullptr && glyph->GetOrigHeight() > height)
            height = glyph->GetOrigHeight();
    }
    return height;
}

void PLBitmapFont::GetSize(CSize& size) const
{
    if (animation_ == nullptr) {
        size = CSize(0, 0);
        return;
    }
    size.cx = static_cast<int32_t>(animation_->GetWidth());
    size.cy = static_cast<int32_t>(animation_->GetHeight());
    // Frame 128 exists only from a count of 129 on. With an animation height of 20 and glyph
    // heights of 18 for code 128 and 14 for "A", the cell height becomes 20 + 18 - 14 = 24.
    if (animation_->GetNumberOfFrames() <= kSizeProbe)
        return;
    const PLImage* probe = GetGlyph(kSizeProbe);
    const PLImage* letterA = GetGlyph(kLetterA);
    if (probe != nullptr && letterA != nullptr)
        size.cy += probe->GetOrigHeight() - letterA->GetOrigHeight();
}
