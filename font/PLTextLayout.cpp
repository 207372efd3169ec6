// Text layout: paragraphs split at line breaks, each wrapped greedily, then
// every line placed by the alignment.
#include "font/PLTextLayout.h"

#include <algorithm>
#include <cstring>

#include "font/internal/PLUtf8.h"

namespace {

// Splits UTF-8 text into positioned lines and measures or draws them through a PLUnicodeFont.
// Layout cuts the text at line breaks, Wrap divides each paragraph to fit the width, AddLine
// measures and records each piece, and Place assigns positions once all lines are known. Measure
// and Draw both run Layout again, replacing lines_. Lines hold offsets, not characters, so they
// are meaningful only together with the text they were made from.
bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Floor division, so that a line wider than the width still centres on it.
int HalfFloor(int value)
{
    // Plain division would truncate -5 / 2 to -2; this gives -((5 + 1) / 2) = -3.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

PLTextLayout::PLTextLayout(PLUnicodeFont& font)
    : font_(font), text_(nullptr), width_(0), align_(PL_ALIGN_LEFT)
{}

void PLTextLayout::AddLine(size_t offset, size_t length)
{
    const int width = font_.GetUtf8Width(text_ + offset, length, nullptr);
    lines_.push_back(PLTextLine{offset, length, 0, 0, width});
}

void PLTextLayout::Wrap(const char* text, size_t offset, size_t length)
{
    size_t start = offset;
    const size_t end = offset + length;
    // An empty paragraph still gets a line, so blank lines keep their height. A width of 0 or less
    // turns wrapping off.
    if (width_ <= 0 || length == 0) {
        AddLine(offset, length);
        return;
    }
    while (start < end) {
        const size_t rest = end - start;
        const size_t fit = font_.FitUtf8(text + start, rest, width_);
        if (fit == rest) {
            AddLine(start, rest);
            return;
        }
        // The character at start + fit is the first that does not fit: break
        // at the last space up to it, unless only spaces precede that space.
        size_t space = start + fit;
        // The search starts at the character that did not fit. In "ab cd" with room for just "ab",
        // that is the space itself, so the whole word stays on the line.
        while (space > start && text[space] != ' ')
            --space;
        size_t lineEnd = space;
        while (lineEnd > start && text[lineEnd - 1] == ' ')
            --lineEnd;
        if (space > start && lineEnd > start) {
            AddLine(start, lineEnd - start);
            start = space;
            // The spaces at a break belong to neither line; if they reach the end of the
            // paragraph, no empty line follows.
            while (start < end && text[start] == ' ')
                ++start;
            continue;
        }
        // A word longer than the width: break inside it, at least one
        // character to a line.
        size_t take = fit;
        // When not even one character fits, taking 0 bytes would loop forever. PLUtf8::Next finds
        // where the character ends, so its bytes stay together.
        if (take == 0) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(text + start);
            PLUtf8::Next(p, reinterpret_cast<const unsigned char*>(text + end));
            take = static_cast<size_t>(reinterpret_cast<const char*>(p) - (text + start));
        }
        AddLine(start, take);
        start += take;
    }
}

void PLTextLayout::Place()
{
    int widest = 0;
    for (const PLTextLine& line : lines_)
        widest = std::max(widest, line.width);
    // Without a wrap width, lines are aligned against the widest one, which is why placing waits
    // until all are measured.
    const int box = width_ > 0 ? width_ : widest;
    const int step = font_.GetLineHeight() + font_.GetLineSpacing();
    int y = 0;
    for (PLTextLine& line : lines_) {
        line.x = align_ == PL_ALIGN_CENTRE  ? HalfFloor(box - line.width)
                 : align_ == PL_ALIGN_RIGHT ? box - line.width
                                            : 0;
        line.y = y;
        y += step;
    }
}

size_t PLTextLayout::Layout(const char* text)
{
    lines_.clear();
    text_ = text;
    if (text == nullptr)
        return 0;
    const size_t length = std::strlen(text);
    size_t start = 0;
    for (size_t i = 0;; ++i) {
        // The end of the text closes the last paragraph like a break does, so "" gives one line
        // and "a\n" gives two.
        if (i == length || IsBreak(text[i])) {
            Wrap(text, start, i - start);
            if (i == length)
                break;
            // A CR LF pair counts as one break; otherwise it would add a blank line.
            if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    Place();
    return lines_.size();
}

CRect PLTextLayout::Measure(const char* text)
{
    if (Layout(text) == 0)
        return CRect();
    int left = lines_.front().x;
    int right = left + lines_.front().width;
    for (const PLTextLine& line : lines_) {
        left = std::min(left, line.x);
        right = std::max(right, line.x + line.width);
    }
    // No line spacing follows the last line: three lines of height 20 with spacing 1 end at 2 * 21
    // + 20 = 62.
    return CRect(left, 0, right, lines_.back().y + font_.GetLineHeight());
}

PLTextStats PLTextLayout::Draw(PLImage* destination, const char* text, int x, int y, CRect& clip,
                               unsigned long originX, unsigned long originY,
                               unsigned long passThrough)
{
    PLTextStats total{0, 0, 0};
    Layout(text);
    for (const PLTextLine& line : lines_) {
        const PLTextStats stats =
            font_.DrawUtf8(destination, text + line.offset, line.length, x + line.x, y + line.y,
                           clip, originX, originY, passThrough);
        total.glyphs += stats.glyphs;
        total.missing += stats.missing;
        total.invalid += stats.invalid;
    }
    return total;
}
