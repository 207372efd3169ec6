/// \file
/// 15- and 16-bit pixels as 8-bit red, green and blue.
///
/// A 16-bit pixel holds red in bits 11 to 15, green in bits 5 to 10 and blue
/// in bits 0 to 4 (5-6-5); a 15-bit pixel red in bits 10 to 14, green 5 to 9
/// and blue 0 to 4 (5-5-5); both are two bytes, low byte first. Widening a
/// field to 8 bits repeats its top bits below it, so 0 stays 0, a full field
/// becomes 255 and the 24-to-16-bit conversion (which keeps the top bits)
/// gives the field back. This is how the pallas tool writes such pixels into
/// PNG files and how the examples show them; GetPixel, by the library's
/// rules, gives the fields shifted up without widening them.
///
/// Inline and header-only: a program calls them per pixel without a call
/// into the library.
#pragma once

#include <cstdint>

/// Widens a 5-bit field to 8 bits by repeating its top bits.
/// \param field the field, 0 to 31 (higher bits are ignored)
/// \return 0 to 255: 0 for 0, 255 for 31
constexpr uint8_t PLWiden5(uint32_t field)
{
    return static_cast<uint8_t>(((field & 0x1F) << 3) | ((field & 0x1F) >> 2));
}

/// Widens a 6-bit field to 8 bits by repeating its top bits.
/// \param field the field, 0 to 63 (higher bits are ignored)
/// \return 0 to 255: 0 for 0, 255 for 63
constexpr uint8_t PLWiden6(uint32_t field)
{
    return static_cast<uint8_t>(((field & 0x3F) << 2) | ((field & 0x3F) >> 4));
}

/// Red, green and blue of a 15- or 16-bit pixel, each widened to 8 bits.
/// \param pixel the pixel's two bytes as a number (the first byte in bits 0
///        to 7); bits above 15 are ignored
/// \param depth 15 for a 5-5-5 pixel; any other value reads 5-6-5
/// \param rgb receives red, green and blue, in that order: three bytes of
///        the caller's
inline void PLPixel16ToRgb(uint32_t pixel, int depth, uint8_t* rgb)
{
    if (depth == 15) {
        rgb[0] = PLWiden5(pixel >> 10);
        rgb[1] = PLWiden5(pixel >> 5);
    } else {
        rgb[0] = PLWiden5(pixel >> 11);
        rgb[1] = PLWiden6(pixel >> 5);
    }
    rgb[2] = PLWiden5(pixel);
}
