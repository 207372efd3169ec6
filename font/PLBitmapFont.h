/// \file
/// The bitmap font: its glyphs are the images of an animation, one frame of
/// the animation's first layer per character code.
///
/// A character code has a glyph when it is below the animation's frame count
/// and its frame in layer 0 names an image; that image is drawn with its own
/// Blit, so glyph images of a blitter plug-in's class draw through the
/// plug-in. A glyph advances the pen by its image's width plus the text
/// spacing; the space (code 32) uses its image's width before trimming
/// instead. A glyph's height is its image's height before trimming.
///
/// The font has no file of its own: Load asks the registered host manager
/// (PLManager) for the animation of the font's name, and the font owns and
/// destroys the animation it receives.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include "core/PLExport.h"
#include "font/PLFont.h"

class PLAnimation;

class PALLAS_API PLBitmapFont : public PLFont {
public:
    PLBitmapFont();
    ~PLBitmapFont() override;

    // 1 when the host manager gave a glyph animation for `name`, else 0.
    int Load(const char* name) override;
    void DisplayString(PLImage* destination, const char* text, int x, int y, CRect& clip,
                       unsigned long originX, unsigned long originY, unsigned long passThrough) override;
    // The horizontal extent DisplayString covers: the advances plus text
    // spacing of the characters with glyphs, less one text spacing for a
    // text that is not empty.
    int GetStringWidth(const char* text) override;
    // The largest glyph height in the text, 0 when no character has a glyph.
    int GetStringHeight(const char* text) override;
    // The animation's frame size. The height is corrected when the font has
    // more than 128 frames and glyphs for both code 128 and "A": it becomes
    // the animation height plus the height of glyph 128 less that of "A".
    void GetSize(CSize& size) const override;

    // The glyph animation, or null.
    PLAnimation* GetAnimation() const { return animation_; }
    // The glyph image of character `code`, or null when it has none.
    PLImage* GetGlyph(unsigned char code) const;

protected:
    PLAnimation* animation_;

private:
    int Advance(unsigned char code, const PLImage* glyph) const;
};
