// Opens a region of kernel code, closed by isa_end.hpp. Every function in it
// is compiled for one instruction set whatever the command line says:
// define HALFMEX_ISA_AVX before including this for AVX, HALFMEX_ISA_AVX2
// for AVX2 (without FMA, whose fused products no kernel may use),
// HALFMEX_ISA_AVX512 for AVX512F (only where HALFMEX_AVX512_VARIANT says the
// compiler has it), or nothing for the baseline. On x86 that baseline is SSE2 with doubles in
// SSE registers, also in 32-bit builds and under -mfpmath=387, because x87
// registers round differently. The region brings the intrinsics of its instruction set.
// Other headers with inline code come before it, so that none of their
// functions is compiled for this instruction set alone.
#include "strict_fp.hpp"

#ifdef HALFMEX_IN_ISA_REGION
#error "halfmex: kernel regions do not nest"
#endif
#define HALFMEX_IN_ISA_REGION 1

// Every step and chain function of a kernel is forced inline, so that its
// speed does not rest on each compiler's inlining choices (-fno-inline, a
// second call site, Visual C++'s own heuristics): a call would pass vectors
// and chains through memory. A block is either forced inline too or kept
// a call of its own (HALFMEX_NOINLINE), whichever its variant measured faster,
// never left to the compiler. A step, or anything that calls steps
// (HALFMEX_STEP), is forced inline only where the build optimises: at
// GCC's and clang's -O0 every inlined call keeps its own slots for all its
// temporaries, and a kernel's frame would grow past 1 MB; called there, a
// step's frame holds its own alone (a few KB), while the small functions
// inside it stay inline, as fast as before.
#if defined(__GNUC__) || defined(__clang__)
#define HALFMEX_INLINE inline __attribute__((always_inline))
#define HALFMEX_NOINLINE __attribute__((noinline))
#if defined(__OPTIMIZE__)
#define HALFMEX_STEP HALFMEX_INLINE
#else
#define HALFMEX_STEP inline
#endif
#elif defined(_MSC_VER)
#define HALFMEX_INLINE __forceinline
#define HALFMEX_NOINLINE __declspec(noinline)
#define HALFMEX_STEP __forceinline
#else
#define HALFMEX_INLINE inline
#define HALFMEX_NOINLINE
#define HALFMEX_STEP inline
#endif

#if HALFMEX_X86
#include <cstdlib>  // which the intrinsic headers include, kept out of the region
#endif

#if HALFMEX_X86 && defined(__clang__)
// clang's intrinsics carry their own target attributes. In MSVC mode its
// immintrin.h leaves out each part that the whole file is not compiled
// for, so the parts the kernels use are included by name.
#include <emmintrin.h>
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__AVX__)
#include <avxintrin.h>
#endif
#if defined(_MSC_VER) && !defined(__AVX2__) && defined(HALFMEX_ISA_AVX2)
#include <avx2intrin.h>
#endif
#if defined(_MSC_VER) && !defined(__AVX512F__) && defined(HALFMEX_ISA_AVX512)
#include <smmintrin.h>  // rounding-mode names that the AVX-512 part uses
#include <avx512fintrin.h>
#endif
#if defined(HALFMEX_ISA_AVX512)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#elif defined(HALFMEX_ISA_AVX2)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(HALFMEX_ISA_AVX)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#endif

#elif HALFMEX_X86 && defined(__GNUC__)
#pragma GCC push_options
#if defined(HALFMEX_ISA_AVX512)
#pragma GCC target("avx512f,fpmath=sse")
#elif defined(HALFMEX_ISA_AVX2)
#pragma GCC target("avx2,fpmath=sse")
#elif defined(HALFMEX_ISA_AVX)
#pragma GCC target("avx,fpmath=sse")
#else
#pragma GCC target("sse2,fpmath=sse")
#endif
// GCC's intrinsics inline only into functions of the same fpmath, so they
// are declared inside the region.
#include <immintrin.h>

#elif HALFMEX_X86
#include <immintrin.h>
#endif
