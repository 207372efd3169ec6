// Byte-string helpers.
#include "core/PLStringUtil.h"

#include <cstring>

int PLStricmp(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        // The cast back to unsigned keeps bytes from 0x80 up above ASCII even where char is
        // signed.
        const int ca = static_cast<unsigned char>(PLAsciiLower(static_cast<char>(*pa)));
        const int cb = static_cast<unsigned char>(PLAsciiLower(static_cast<char>(*pb)));
        // Equal zeros mean both strings ended together; "ab" against "abc" stops at 0 - 99 and
        // returns -99.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

char* PLStrlwr(char* text)
{
    for (char* p = text; *p != '\0'; ++p)
        *p = PLAsciiLower(*p);
    return text;
}

size_t PLCopyField(char* field, size_t size, const char* source)
{
    if (size == 0)
        return 0;
    size_t n = 0;
    // Keeps one byte for the terminator: size 4 with "abcdef" copies "abc" and returns 3. A null
    // source gives an empty field.
    if (source != nullptr)
        while (n + 1 < size && source[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(field, source, n);
    field[n] = '\0';
    return n;
}

size_t PLFieldLength(const char* field, size_t size)
{
    const void* end = std::memchr(field, '\0', size);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
}
