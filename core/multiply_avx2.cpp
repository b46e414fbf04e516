// AVX2 variant: four rows per step. Column terms go into y four rows at a
// time; the block's dot chains live in vectors, one lane per column, fed
// from 4x4 transposes of the products so that each lane still adds its
// rows one at a time in order. Multiplies and adds stay separate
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

// Eight columns: two chains of four lanes, each taking four dependent adds
// per step. Wider blocks run out of registers.
constexpr Dim kBlock = 8;

// Rows r..r+3 of four consecutive columns of p, the first at g; with s + 1
// elements in the block's first column and the group k columns into the
// block, the others start at g + s + k + 1, g + 2s + 2k + 3, g + 3s + 3k + 6
// (so one base pointer and s reach all four). Their terms go into yr in
// column order, their products with x[r..r+3] into acc, one lane each.
inline void fourColumns(const double* g, Dim s, Dim k, const double* xb, __m256d xr, __m256d& yr,
                        __m256d& acc) {
    const __m256d v0 = _mm256_loadu_pd(g);
    const __m256d v1 = _mm256_loadu_pd(g + s + k + 1);
    const __m256d v2 = _mm256_loadu_pd(g + 2 * s + 2 * k + 3);
    const __m256d v3 = _mm256_loadu_pd(g + 3 * s + 3 * k + 6);
    yr = _mm256_add_pd(yr, _mm256_mul_pd(v0, _mm256_set1_pd(xb[0])));
    yr = _mm256_add_pd(yr, _mm256_mul_pd(v1, _mm256_set1_pd(xb[1])));
    yr = _mm256_add_pd(yr, _mm256_mul_pd(v2, _mm256_set1_pd(xb[2])));
    yr = _mm256_add_pd(yr, _mm256_mul_pd(v3, _mm256_set1_pd(xb[3])));
    acc = addTransposed(acc, _mm256_mul_pd(v0, xr), _mm256_mul_pd(v1, xr), _mm256_mul_pd(v2, xr),
                        _mm256_mul_pd(v3, xr));
}

void blockRowsAvx2(const double* const* col, const double* x, const double* xb, Dim rows,
                   double* dot, double* y) {
    static_assert(kBlock == 8, "two groups of four columns");
    const double* g0 = col[0];
    const double* g4 = col[4];
    // A local copy: y's stores cannot alias it, so its broadcasts need no
    // pointers kept in registers.
    double xs[kBlock];
    for (Dim j = 0; j < kBlock; ++j) xs[j] = xb[j];
    __m256d acc0 = _mm256_setzero_pd();
    __m256d acc1 = _mm256_setzero_pd();
    Dim r = 0;
    for (; r + 4 <= rows; r += 4) {
        const __m256d xr = _mm256_loadu_pd(x + r);
        __m256d yr = _mm256_loadu_pd(y + r);
        fourColumns(g0 + r, rows, 0, xs, xr, yr, acc0);
        fourColumns(g4 + r, rows, 4, xs + 4, xr, yr, acc1);
        _mm256_storeu_pd(y + r, yr);
    }
    _mm256_storeu_pd(dot, acc0);
    _mm256_storeu_pd(dot + 4, acc1);
    blockRowsScalar<kBlock>(col, x, xb, r, rows, dot, y);
}

}  // namespace

void multiplyPackedAvx2(const double* p, const double* x, Dim n, double* y) {
    multiplyInBlocks<kBlock>(p, x, n, y, blockRowsAvx2);
}

}  // namespace halfmex

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif
