// Byte-string helpers shared by the subsystems: the data drives' name
// comparison (case-insensitive after mapping A-Z to a-z, byte by byte, as
// unsigned bytes) and bounded copies into fixed-size fields.
#pragma once

#include <cstddef>

#include "core/PLExport.h"

inline char PLAsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 as a is before, equal to or after b; only A-Z are folded.
PALLAS_API int PLStricmp(const char* a, const char* b);

// Lowers A-Z in place and returns `text`.
PALLAS_API char* PLStrlwr(char* text);

// Copies at most size-1 bytes of `source` into `field` and terminates it;
// returns the number of bytes copied. The rest of the field is left alone.
PALLAS_API size_t PLCopyField(char* field, size_t size, const char* source);

// Length of `field` up to its first NUL, never reading past `size` bytes.
PALLAS_API size_t PLFieldLength(const char* field, size_t size);
