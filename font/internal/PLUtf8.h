// UTF-8 decoding for the text drawing and layout: one character at a time,
// never reading past the end it is given.
#pragma once

#if !defined(PALLAS_INTERNAL_FONT)
#  error "font/internal/ is the font module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstddef>
#include <cstdint>

namespace PLUtf8 {

/// What Next gives for bytes that are not a well-formed character.
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

/// Decodes the character at `p` (p < end) and moves `p` past it. Bytes that
/// are not a character (a stray continuation byte, a cut sequence, an
/// overlong form, a surrogate, a value above U+10FFFF) give kInvalid and
/// move `p` past the lead byte and the continuation bytes that follow it, so
/// one damaged character counts once.
inline uint32_t Next(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return kInvalid;
    uint32_t value = lead & (0x3Fu >> extra);
    int taken = 0;
    for (; taken < extra && p < end && (*p & 0xC0) == 0x80; ++taken)
        value = (value << 6) | (*p++ & 0x3Fu);
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (taken < extra || value < kLeast[extra] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return kInvalid;
    return value;
}

}  // namespace PLUtf8
