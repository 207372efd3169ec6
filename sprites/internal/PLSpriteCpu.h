// Wider vector units, picked at run time.
//
// The module is built for the baseline of its target (SSE2 on x86-64), so
// that it loads on every machine; its hot loops are also compiled for AVX2
// and used where the processor has it. Both versions come from the same
// source: a PL_SPRITES_AVX2 wrapper inlines the generic template into a
// function built for AVX2, and the compiler vectorises it twice as wide.
//
// PALLAS_SPRITES_GENERIC=1 in the environment keeps the baseline loops, so
// that the tests can run both versions on one machine.
#pragma once

#if !defined(PALLAS_INTERNAL_SPRITES)
#  error "sprites/internal/ is the sprite module's own; see Internal headers in CONTRIBUTING.md"
#endif

// Not on Windows: there the stack is only 16-byte aligned, and GCC spills
// 32-byte registers with aligned moves.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define PL_SPRITES_HAVE_AVX2 1
#define PL_SPRITES_AVX2 __attribute__((target("avx2"), flatten))
#else
#define PL_SPRITES_HAVE_AVX2 0
#endif

namespace PLSprites {

// True when the AVX2 loops may run: the processor has AVX2 and the
// environment does not ask for the baseline loops. Worked out once.
bool UseAvx2();

}  // namespace PLSprites
