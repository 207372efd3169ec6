// Copies of short runs of bytes without a call, for the row loops of the
// library's Blit (tile rows) and of the sprite module (opaque runs): for a
// run this short a memcpy call costs as much as the copy.
//
// A run of 32 bytes or more moves in 32-byte chunks, the last one ending
// where the run ends; a shorter one as two words of its size class, one from
// the front and one from the back, which overlap in the middle. The chunks
// are vector values, moved in vector registers: one 32-byte register where
// the file is built for AVX2, two 16-byte ones elsewhere (GCC would take a
// 32-byte vector value through the stack without AVX). The functions have
// internal linkage: a file built for another instruction set (the sprite
// module's AVX2 loops) keeps its own copy rather than sharing one by name.
#pragma once

#if !defined(PALLAS_INTERNAL_IMAGE)
#  error "image/internal/ is the image module's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PLShortCopy {
namespace {

#if defined(__GNUC__) || defined(__clang__)
typedef unsigned char Chunk16 __attribute__((vector_size(16)));
#  if defined(__AVX2__)
typedef unsigned char Chunk32 __attribute__((vector_size(32)));
#  endif
#else
struct Chunk16 {
    unsigned char bytes[16];
};
#endif

template <class Word>
inline void CopyWord(unsigned char* d, const unsigned char* s)
{
    Word w;
    std::memcpy(&w, s, sizeof w);
    std::memcpy(d, &w, sizeof w);
}

inline void Copy32(unsigned char* d, const unsigned char* s)
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__AVX2__)
    CopyWord<Chunk32>(d, s);
#else
    Chunk16 low, high;
    std::memcpy(&low, s, 16);
    std::memcpy(&high, s + 16, 16);
    std::memcpy(d, &low, 16);
    std::memcpy(d + 16, &high, 16);
#endif
}

// Copies n bytes, sizeof(Word) <= n <= 2 x sizeof(Word).
template <class Word>
inline void CopyEnds(unsigned char* d, const unsigned char* s, size_t n)
{
    Word head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
}

// Copies n >= 2 bytes; source and destination do not overlap.
inline void Copy(unsigned char* d, const unsigned char* s, size_t n)
{
    if (n >= 32) {
        for (size_t i = 0; i + 32 < n; i += 32)
            Copy32(d + i, s + i);
        Copy32(d + n - 32, s + n - 32);
    } else if (n >= 16) {
        CopyEnds<Chunk16>(d, s, n);
    } else if (n >= 8) {
        CopyEnds<uint64_t>(d, s, n);
    } else if (n >= 4) {
        CopyEnds<uint32_t>(d, s, n);
    } else {
        CopyWord<uint16_t>(d, s);
    }
}

}  // namespace
}  // namespace PLShortCopy
