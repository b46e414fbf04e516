// AVX2 variant: four rows per step. Column terms go into y four rows at a
// time; the block's eight dot chains live in two vectors, one lane per
// column, fed from a 4x4 transpose of the products so that each lane still
// adds its rows one at a time in order. Multiplies and adds stay separate
// instructions: no FMA is enabled here.

// Headers with inline code come before the target pragma, so that none of
// their functions is compiled for this instruction set alone.
#include "cpu.hpp"
#include "no_contract.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "multiply_blocks.hpp"
#include "multiply_variants.hpp"

namespace halfmex {
namespace {

// Adds rows k = 0..3 of the products a0..a3 (one per column) to acc, whose
// lane j is column j's chain.
inline __m256d addTransposed(__m256d acc, __m256d a0, __m256d a1, __m256d a2, __m256d a3) {
    const __m256d t0 = _mm256_unpacklo_pd(a0, a1);
    const __m256d t1 = _mm256_unpackhi_pd(a0, a1);
    const __m256d t2 = _mm256_unpacklo_pd(a2, a3);
    const __m256d t3 = _mm256_unpackhi_pd(a2, a3);
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x31));
    return _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x31));
}

void blockRowsAvx2(const double* const* col, const double* x, const double* xb, Dim rows,
                   double* dot, double* y) {
    static_assert(kBlock == 8, "two lanes of four columns");
    __m256d acc0 = _mm256_setzero_pd();
    __m256d acc1 = _mm256_setzero_pd();
    Dim r = 0;
    for (; r + 4 <= rows; r += 4) {
        const __m256d xr = _mm256_loadu_pd(x + r);
        __m256d yr = _mm256_loadu_pd(y + r);
        __m256d v[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            v[j] = _mm256_loadu_pd(col[j] + r);
            yr = _mm256_add_pd(yr, _mm256_mul_pd(v[j], _mm256_broadcast_sd(xb + j)));
        }
        _mm256_storeu_pd(y + r, yr);
        acc0 = addTransposed(acc0, _mm256_mul_pd(v[0], xr), _mm256_mul_pd(v[1], xr),
                             _mm256_mul_pd(v[2], xr), _mm256_mul_pd(v[3], xr));
        acc1 = addTransposed(acc1, _mm256_mul_pd(v[4], xr), _mm256_mul_pd(v[5], xr),
                             _mm256_mul_pd(v[6], xr), _mm256_mul_pd(v[7], xr));
    }
    _mm256_storeu_pd(dot, acc0);
    _mm256_storeu_pd(dot + 4, acc1);
    blockRowsScalar(col, x, xb, r, rows, dot, y);
}

}  // namespace

void multiplyPackedAvx2(const double* p, const double* x, Dim n, double* y) {
    multiplyInBlocks(p, x, n, y, blockRowsAvx2);
}

}  // namespace halfmex

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif
