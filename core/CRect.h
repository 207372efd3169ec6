// Rectangle and size values: signed 32-bit; right and bottom are exclusive.
#pragma once

#include <cstdint>

#include "core/PLExport.h"

#if defined(_WIN32)
// The system's RECT and SIZE (from <windows.h>, which PLExport.h includes),
// so that rectangles pass to and from Win32 code unchanged.
#else
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct SIZE {
    int32_t cx;
    int32_t cy;
};
#endif

static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8, "rectangles and sizes are 32-bit values");

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int32_t x, int32_t y) : SIZE{x, y} {}
    bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
    bool operator!=(const SIZE& other) const { return !(*this == other); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // The overlap of a and b; empty (all zero) when they do not overlap, and
    // the result is then false. Either argument may be this rectangle.
    bool IntersectRect(const RECT& a, const RECT& b);

    bool operator==(const RECT& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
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
