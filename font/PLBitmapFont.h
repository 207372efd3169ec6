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

/// A font whose glyphs are the images of an animation: frame N of layer 0
/// is character N. The font owns its animation, which it gets from the
/// registered host manager's LoadAnimation hook.
class PALLAS_API PLBitmapFont : public PLFont {
public:
    /// No name, no glyphs.
    PLBitmapFont();
    /// Deletes the glyph animation.
    ~PLBitmapFont() override;

    /// Stores the name, drops the old glyphs and asks the registered host
    /// manager for the animation of that name (PLManager::LoadAnimation with
    /// a null image manager); the font owns what it returns.
    /// \param name the font's name, copied
    /// \return 1 when the host manager gave a glyph animation, else 0 (also
    ///         without a registered manager or with a null name); the font
    ///         then has no glyphs
    int Load(const char* name) override;
    /// Draws each character that has a glyph with the glyph image's Blit;
    /// characters without one are left out.
    /// \param destination the image drawn on
    /// \param text NUL-terminated bytes, each a character code 0 to 255
    /// \param x left edge of the first glyph, in the clip rectangle's coordinates
    /// \param y top edge of the glyphs
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param passThrough reaches the glyph images' Blit unchanged
    void DisplayString(PLImage* destination, const char* text, int x, int y, CRect& clip,
                       unsigned long originX, unsigned long originY, unsigned long passThrough) override;
    /// \param text NUL-terminated bytes
    /// \return the horizontal extent DisplayString covers: the advances plus
    ///         text spacing of the characters with glyphs, less one text
    ///         spacing for a text that is not empty; 0 without glyphs
    int GetStringWidth(const char* text) override;
    /// \param text NUL-terminated bytes
    /// \return the largest glyph height in the text, 0 when no character has
    ///         a glyph
    int GetStringHeight(const char* text) override;
    /// The animation's frame size. The height is corrected when the font has
    /// more than 128 frames and glyphs for both code 128 and "A": it becomes
    /// the animation height plus the height of glyph 128 less that of "A".
    /// Without glyphs the size is 0 x 0.
    /// \param[out] size receives the cell's width and height
    void GetSize(CSize& size) const override;

    /// \return the glyph animation (owned by the font), or null
    PLAnimation* GetAnimation() const { return animation_; }
    /// \param code a character code
    /// \return its glyph image (owned by the animation's image manager or the
    ///         game), or null when it has none
    PLImage* GetGlyph(unsigned char code) const;

protected:
    /// \param frameIndex a frame of the glyph animation's layer 0
    /// \return the image that frame shows, or null when it shows none
    PLImage* GetFrameImage(int frameIndex) const;

    PLAnimation* animation_;  ///< the glyph animation, owned; or null

private:
    int Advance(unsigned char code, const PLImage* glyph) const;
};
