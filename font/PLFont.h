/// \file
/// The abstract font: a name, two spacing settings, and the operations that
/// measure text and draw it onto images.
///
/// Text is a zero-terminated string of 8-bit character codes, each taken as
/// an unsigned value 0 to 255. There is no line breaking: every character,
/// line feed included, takes one glyph slot; multi-line layout is the
/// caller's, and the line spacing setting is kept for it.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include "core/CRect.h"
#include "core/PLExport.h"

class PLImage;

/// The abstract font: a name, text spacing and line spacing, and the
/// operations a font draws and measures with. Not copyable.
class PALLAS_API PLFont {
public:
    /// No name, spacings 1.
    PLFont();
    /// Frees the name.
    virtual ~PLFont();
    PLFont(const PLFont&) = delete;
    PLFont& operator=(const PLFont&) = delete;

    /// Replaces the stored name by a copy of `name`. Derived fonts call this
    /// first and then load their glyphs.
    /// \param name the font's name, copied; null stores no name
    /// \return 1 (a derived font returns 0 when its glyphs cannot be had)
    virtual int Load(const char* name) = 0;
    /// Draws `text` with its first glyph at (x, y) in the clip rectangle's
    /// coordinates, clipped to it.
    /// \param destination the image drawn on
    /// \param text NUL-terminated bytes, each a character code 0 to 255
    /// \param x left edge of the first glyph
    /// \param y top edge of the glyphs
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param passThrough reaches the glyph images' Blit unchanged
    virtual void DisplayString(PLImage* destination, const char* text, int x, int y, CRect& clip,
                               unsigned long originX, unsigned long originY, unsigned long passThrough) = 0;
    /// \param text NUL-terminated bytes
    /// \return the width DisplayString covers, in pixels
    virtual int GetStringWidth(const char* text) = 0;
    /// \param text NUL-terminated bytes
    /// \return the height DisplayString covers, in pixels
    virtual int GetStringHeight(const char* text) = 0;
    /// The font's cell size; this base leaves `size` unchanged.
    /// \param[out] size receives the cell's width and height
    virtual void GetSize(CSize& size) const;

    /// \return the name given to the last Load (owned by the font), or null
    ///         before the first
    char* GetFontName() const { return name; }
    /// \return pixels added after each drawn glyph; 1 after construction
    int GetTextSpacing() const { return textSpacing_; }
    /// \param spacing pixels added after each drawn glyph
    void SetTextSpacing(int spacing) { textSpacing_ = spacing; }
    /// \return the line spacing, kept for the caller's line layout; 1 after
    ///         construction
    int GetLineSpacing() const { return lineSpacing_; }
    /// \param spacing kept for the caller; the library does not use it
    void SetLineSpacing(int spacing) { lineSpacing_ = spacing; }

protected:
    char* name;        ///< the name given to Load (malloc), owned; or null
    int textSpacing_;  ///< pixels added after each glyph
    int lineSpacing_;  ///< kept for the caller
};
