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

class PALLAS_API PLFont {
public:
    PLFont();
    virtual ~PLFont();
    PLFont(const PLFont&) = delete;
    PLFont& operator=(const PLFont&) = delete;

    // Replaces the stored name by a copy of `name`; always 1. Derived fonts
    // call this first and then load their glyphs.
    virtual int Load(const char* name) = 0;
    // Draws `text` onto `destination` with its first glyph at (x, y) in the
    // clip rectangle's coordinates; the clip rectangle's top-left corner lies
    // at (originX, originY) in the destination. `passThrough` reaches the
    // glyph images' Blit unchanged.
    virtual void DisplayString(PLImage* destination, const char* text, int x, int y, CRect& clip,
                               unsigned long originX, unsigned long originY, unsigned long passThrough) = 0;
    virtual int GetStringWidth(const char* text) = 0;
    virtual int GetStringHeight(const char* text) = 0;
    // The font's cell size; this base leaves `size` unchanged.
    virtual void GetSize(CSize& size) const;

    // The name given to the last Load, or null before the first.
    char* GetFontName() const { return name; }
    // Pixels added after each drawn glyph; 1 after construction.
    int GetTextSpacing() const { return textSpacing_; }
    void SetTextSpacing(int spacing) { textSpacing_ = spacing; }
    // Kept for the caller's line layout; 1 after construction.
    int GetLineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(int spacing) { lineSpacing_ = spacing; }

protected:
    char* name;
    int textSpacing_;
    int lineSpacing_;
};
