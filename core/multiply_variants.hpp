// The kernels of multiplyPacked: the plain walk and its faster variants,
// each with the contract of multiplyPackedReference and its result bit for
// bit, computing in the thread's mode as it is. Reached only through the
// variant table (dispatch.cpp) and the entry points (packed.cpp).
#ifndef HALFMEX_MULTIPLY_VARIANTS_HPP
#define HALFMEX_MULTIPLY_VARIANTS_HPP

#include "strict_fp.hpp"

#include "packed.hpp"

// The AVX-512 variant: 64-bit x86 builds whose compiler has the AVX512F
// intrinsics (Visual C++ from 2017 15.3).
#if HALFMEX_X86_64 &&                                                          \
    (defined(__clang__) ||                                                     \
     (defined(__GNUC__) && (__GNUC__ > 4 || (__GNUC__ == 4 && __GNUC_MINOR__ >= 9))) || \
     (defined(_MSC_VER) && _MSC_VER >= 1911))
#define HALFMEX_AVX512_VARIANT 1
#else
#define HALFMEX_AVX512_VARIANT 0
#endif

namespace halfmex {

void walkPacked(const double* p, const double* x, Dim n, double* y);
void multiplyPackedBlocked(const double* p, const double* x, Dim n, double* y);
#if HALFMEX_X86
void multiplyPackedSse2(const double* p, const double* x, Dim n, double* y);
void multiplyPackedAvx(const double* p, const double* x, Dim n, double* y);
void multiplyPackedAvx2(const double* p, const double* x, Dim n, double* y);
#endif
#if HALFMEX_AVX512_VARIANT
void multiplyPackedAvx512(const double* p, const double* x, Dim n, double* y);
#endif

}  // namespace halfmex

#endif
