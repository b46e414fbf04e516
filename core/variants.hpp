// The kernels of multiplyPacked, declared from the one list of variants
// (variants.def), and what the list's columns mean in C++. Each kernel has
// the contract of multiplyPackedReference and its result bit for bit,
// computing in the thread's mode as it is; they are reached only through
// the dispatch (dispatch.cpp) and the entry points (packed.cpp).
#ifndef HALFMEX_VARIANTS_HPP
#define HALFMEX_VARIANTS_HPP

#include "strict_fp.hpp"

#include "packed.hpp"

// Whether the compiler has the AVX512F intrinsics: GCC from 4.9, clang,
// Visual C++ from 2017 15.3.
#if HALFMEX_X86_64 &&                                                          \
    (defined(__clang__) ||                                                     \
     (defined(__GNUC__) && (__GNUC__ > 4 || (__GNUC__ == 4 && __GNUC_MINOR__ >= 9))) || \
     (defined(_MSC_VER) && _MSC_VER >= 1911))
#define HALFMEX_AVX512_VARIANT 1
#else
#define HALFMEX_AVX512_VARIANT 0
#endif

// HALFMEX_COMPILED_<compiled>(entry): entry where this build has the
// variants of that `compiled` column, else nothing. Each variant's source
// tests the same condition.
#define HALFMEX_COMPILED_any(entry) entry
#if HALFMEX_X86
#define HALFMEX_COMPILED_x86(entry) entry
#else
#define HALFMEX_COMPILED_x86(entry)
#endif
#if HALFMEX_AVX512_VARIANT
#define HALFMEX_COMPILED_avx512(entry) entry
#else
#define HALFMEX_COMPILED_avx512(entry)
#endif

namespace halfmex {

#define HALFMEX_VARIANT(name, kernel, source, compiled, cpu, description) \
    void kernel(const double* p, const double* x, Dim n, double* y);
#include "variants.def"
#undef HALFMEX_VARIANT

}  // namespace halfmex

#endif
