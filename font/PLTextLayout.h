/// \file
/// Text layout for a Unicode font: lines broken at line feeds and wrapped to
/// a width, aligned left, centred or right, stacked by the font's line
/// height plus its line spacing.
///
/// Rules:
///  - "\n", "\r\n" and a lone "\r" end a line; an empty line takes its
///    height like any other, and a text ending in a break ends with an
///    empty line.
///  - With a width above 0, a line longer than the width breaks after the
///    last space that lets it fit; the spaces at the break are dropped. A
///    word longer than the width on its own breaks after its last character
///    that fits (always at least one character per line). Spaces the text
///    starts a line with are kept.
///  - Alignment places each line inside the width when one is set, else
///    inside the widest line; centring rounds a half pixel to the left.
///  - Line n's top lies n x (line height + line spacing) below the first.
///  - Measure gives the box that drawing fills: from the leftmost line's
///    start to the rightmost line's end, and from the first line's top to
///    the last line's bottom.
#pragma once

#include <cstddef>
#include <vector>

#include "core/CRect.h"
#include "core/PLExport.h"
#include "font/PLUnicodeFont.h"

/// How each line sits in the layout's width.
enum PLTextAlign {
    PL_ALIGN_LEFT,    ///< lines start at the left edge
    PL_ALIGN_CENTRE,  ///< lines are centred
    PL_ALIGN_RIGHT    ///< lines end at the right edge
};

/// One laid-out line: a span of the text and its place.
struct PLTextLine {
    size_t offset;  ///< first byte of the line in the text
    size_t length;  ///< bytes of the line (the break and dropped spaces excluded)
    int x;          ///< the line's left edge, relative to the layout's left
    int y;          ///< the line's top, relative to the layout's top
    int width;      ///< the line's width in pixels
};

/// Lays out and draws UTF-8 text with a Unicode font. The font is the
/// caller's and must outlive the layout; the text is not kept, only the
/// lines of the last Layout.
class PALLAS_API PLTextLayout {
public:
    /// A layout without wrapping, aligned left.
    /// \param font the font measured and drawn with (not owned)
    explicit PLTextLayout(PLUnicodeFont& font);

    /// \param width pixels to wrap lines to; 0 or less does not wrap
    void SetWidth(int width) { width_ = width; }
    /// \return the wrapping width, 0 when lines are not wrapped
    int GetWidth() const { return width_; }
    /// \param align how lines sit in the width
    void SetAlign(PLTextAlign align) { align_ = align; }
    /// \return how lines sit in the width
    PLTextAlign GetAlign() const { return align_; }

    /// Breaks `text` into lines and places them.
    /// \param text UTF-8, NUL-terminated; null lays out no lines
    /// \return the number of lines
    size_t Layout(const char* text);
    /// \return the lines of the last Layout (owned by the layout)
    const std::vector<PLTextLine>& GetLines() const { return lines_; }

    /// Lays out `text` and gives the box its drawing fills.
    /// \param text UTF-8, NUL-terminated
    /// \return the box relative to the layout's top-left corner; empty
    ///         (all 0) for a null text
    CRect Measure(const char* text);
    /// Lays out `text` and draws it with the layout's top-left corner at
    /// (x, y) in the clip rectangle's coordinates.
    /// \param destination the image drawn on
    /// \param text UTF-8, NUL-terminated
    /// \param x the layout's left edge
    /// \param y the first line's top
    /// \param clip where drawing may go
    /// \param originX where the clip rectangle's left edge lies in the destination
    /// \param originY where the clip rectangle's top edge lies in the destination
    /// \param passThrough blit flags and opacity for the font (PLUnicodeFont::DrawUtf8)
    /// \return what the text held, over all lines
    PLTextStats Draw(PLImage* destination, const char* text, int x, int y, CRect& clip,
                     unsigned long originX = 0, unsigned long originY = 0,
                     unsigned long passThrough = 0);

private:
    void AddLine(size_t offset, size_t length);
    void Wrap(const char* text, size_t offset, size_t length);
    void Place();

    PLUnicodeFont& font_;
    const char* text_;
    std::vector<PLTextLine> lines_;
    int width_;
    PLTextAlign align_;
};
