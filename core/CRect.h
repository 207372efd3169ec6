/// \file
/// Rectangle and size values: signed 32-bit; right and bottom are exclusive.
#pragma once

#include <cstdint>

#include "core/PLExport.h"

#if defined(_WIN32)
// The system's RECT and SIZE (from <windows.h>, which PLExport.h includes),
// so that rectangles pass to and from Win32 code unchanged.
#else
/// A rectangle; right and bottom are exclusive.
struct RECT {
    int32_t left;    ///< first column
    int32_t top;     ///< first row
    int32_t right;   ///< the column after the last
    int32_t bottom;  ///< the row after the last
};

/// A width and a height.
struct SIZE {
    int32_t cx;  ///< width
    int32_t cy;  ///< height
};
#endif

static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8, "rectangles and sizes are 32-bit values");

/// A size value with constructors and comparison.
class CSize : public SIZE {
public:
    /// 0 x 0.
    CSize() : SIZE{0, 0} {}
    /// \param x width
    /// \param y height
    CSize(int32_t x, int32_t y) : SIZE{x, y} {}
    /// \param other compared with
    /// \return true when both sides are equal
    bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
    /// \param other compared with
    /// \return true when a side differs
    bool operator!=(const SIZE& other) const { return !(*this == other); }
};

/// A rectangle value with the operations the library uses; right and
/// bottom are exclusive.
class CRect : public RECT {
public:
    /// The empty rectangle (0, 0, 0, 0).
    CRect() : RECT{0, 0, 0, 0} {}
    /// \param l left
    /// \param t top
    /// \param r right, exclusive
    /// \param b bottom, exclusive
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
    /// \param r copied
    CRect(const RECT& r) : RECT(r) {}

    /// \return right - left
    int32_t Width() const { return right - left; }
    /// \return bottom - top
    int32_t Height() const { return bottom - top; }
    /// \return width and height
    CSize Size() const { return CSize(Width(), Height()); }
    /// \return true when the rectangle holds no pixel
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    /// \param l left
    /// \param t top
    /// \param r right, exclusive
    /// \param b bottom, exclusive
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    /// Sets (0, 0, 0, 0).
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    /// Moves the rectangle.
    /// \param dx added to left and right
    /// \param dy added to top and bottom
    void OffsetRect(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    /// Sets this rectangle to the overlap of a and b; empty (all zero) when
    /// they do not overlap. Either argument may be this rectangle.
    /// \param a one rectangle
    /// \param b the other
    /// \return true when they overlap
    bool IntersectRect(const RECT& a, const RECT& b);

    /// \param other compared with
    /// \return true when all four edges are equal
    bool operator==(const RECT& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    /// \param other compared with
    /// \return true when an edge differs
    bool operator!=(const RECT& other) const { return !(*this == other); }
};

inline bool CRect::IntersectRect(const RECT& a, const RECT& b)
{
    const int32_t l = a.left > b.left ? a.left : b.left;
    const int32_t t = a.top > b.top ? a.top : b.top;
    const int32_t r = a.right < b.right ? a.right : b.right;
    const int32_t btm = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (l >= r || t >= btm) {
        SetRectEmpty();
        return false;
    }
    SetRect(l, t, r, btm);
    return true;
}
