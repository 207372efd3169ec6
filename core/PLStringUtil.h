/// \file
/// Byte-string helpers shared by the subsystems: the data drives' name
/// comparison (case-insensitive after mapping A-Z to a-z, byte by byte, as
/// unsigned bytes) and bounded copies into fixed-size fields.
#pragma once

#include <cstddef>

#include "core/PLExport.h"

/// \param c a byte
/// \return `c` with A-Z mapped to a-z
inline char PLAsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Compares as the data drives compare names: bytes as unsigned, A-Z folded.
/// \param a a NUL-terminated string
/// \param b another
/// \return <0, 0 or >0 as a is before, equal to or after b
PALLAS_API int PLStricmp(const char* a, const char* b);

/// Lowers A-Z in place.
/// \param text a NUL-terminated string, changed
/// \return `text`
PALLAS_API char* PLStrlwr(char* text);

/// Copies at most size-1 bytes of `source` into `field` and terminates it.
/// The rest of the field is left alone.
/// \param[out] field the fixed-size field
/// \param size its size in bytes, at least 1
/// \param source a NUL-terminated string
/// \return the number of bytes copied
PALLAS_API size_t PLCopyField(char* field, size_t size, const char* source);

/// \param field a fixed-size field, not necessarily terminated
/// \param size its size in bytes
/// \return its length up to its first NUL, never reading past `size` bytes
PALLAS_API size_t PLFieldLength(const char* field, size_t size);
