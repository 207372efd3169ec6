// Little-endian reads and writes of pixels and file fields, and how much a
// stream has left to read.
//
// Pixels of 2, 3 and 4 bytes and every field of the library's files are
// little-endian whatever the host; these helpers say so once. Compilers turn
// each of them into a single load or store on little-endian hosts.
#pragma once

#if !defined(PALLAS_INTERNAL_CORE) && !defined(PALLAS_INTERNAL_BYTES)
// The pallas tool reads and writes the library's files: it takes these
// helpers, and no other internal header, through tools/pallas/common/Bytes.h,
// which says so with PALLAS_INTERNAL_BYTES.
#  error "core/internal/ is the library's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>

#include "core/CFile.h"

namespace PLBytes {

inline uint32_t Read16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t Read24(const unsigned char* p)
{
    return Read16(p) | static_cast<uint32_t>(p[2]) << 16;
}

inline uint32_t Read32(const unsigned char* p)
{
    return Read24(p) | static_cast<uint32_t>(p[3]) << 24;
}

inline void Write16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void Write24(unsigned char* p, uint32_t v)
{
    Write16(p, v);
    p[2] = static_cast<unsigned char>(v >> 16);
}

inline void Write32(unsigned char* p, uint32_t v)
{
    Write24(p, v);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Bytes from the stream's position to its end: what a loader checks a
// file's claims against before it allocates for them.
inline uint32_t BytesLeft(CFile& file)
{
    const uint32_t length = file.GetLength();
    const uint32_t position = file.GetPosition();
    return length > position ? length - position : 0;
}

}  // namespace PLBytes
