// SSE2 variant, the baseline of x86-64 and of the 32-bit target: two rows
// per step, the block's eight dot chains in four two-lane vectors fed from
// 2x2 transposes of the products, each lane adding its rows in order.

// Headers with inline code come before the target pragma, so that none of
// their functions is compiled for this instruction set alone.
#include "cpu.hpp"
#include "no_contract.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#include <emmintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "multiply_blocks.hpp"
#include "multiply_variants.hpp"

namespace halfmex {
namespace {

// Adds row 0, then row 1, of the products a (column j) and b (column j+1)
// to acc, whose lanes are those two columns' chains.
inline __m128d addTransposed(__m128d acc, __m128d a, __m128d b) {
    acc = _mm_add_pd(acc, _mm_unpacklo_pd(a, b));
    return _mm_add_pd(acc, _mm_unpackhi_pd(a, b));
}

// Four two-lane chains per two rows match the adders' latency.
constexpr Dim kBlock = 8;

// Rows r, r+1 of two columns: their terms go into yr in column order, their
// products with x[r..r+1] into acc, one lane per column.
inline void twoColumns(const double* a, const double* b, const double* xb, Dim r, __m128d xr,
                       __m128d& yr, __m128d& acc) {
    const __m128d va = _mm_loadu_pd(a + r);
    const __m128d vb = _mm_loadu_pd(b + r);
    yr = _mm_add_pd(yr, _mm_mul_pd(va, _mm_set1_pd(xb[0])));
    yr = _mm_add_pd(yr, _mm_mul_pd(vb, _mm_set1_pd(xb[1])));
    acc = addTransposed(acc, _mm_mul_pd(va, xr), _mm_mul_pd(vb, xr));
}

void blockRowsSse2(const double* const* col, const double* x, const double* xb, Dim rows,
                   double* dot, double* y) {
    static_assert(kBlock == 8, "four pairs of columns");
    // A local copy: y's stores cannot alias it, so its values stay in
    // registers across the loop.
    double xs[kBlock];
    for (Dim j = 0; j < kBlock; ++j) xs[j] = xb[j];
    __m128d acc0 = _mm_setzero_pd();
    __m128d acc1 = _mm_setzero_pd();
    __m128d acc2 = _mm_setzero_pd();
    __m128d acc3 = _mm_setzero_pd();
    Dim r = 0;
    for (; r + 2 <= rows; r += 2) {
        const __m128d xr = _mm_loadu_pd(x + r);
        __m128d yr = _mm_loadu_pd(y + r);
        twoColumns(col[0], col[1], xs, r, xr, yr, acc0);
        twoColumns(col[2], col[3], xs + 2, r, xr, yr, acc1);
        twoColumns(col[4], col[5], xs + 4, r, xr, yr, acc2);
        twoColumns(col[6], col[7], xs + 6, r, xr, yr, acc3);
        _mm_storeu_pd(y + r, yr);
    }
    _mm_storeu_pd(dot, acc0);
    _mm_storeu_pd(dot + 2, acc1);
    _mm_storeu_pd(dot + 4, acc2);
    _mm_storeu_pd(dot + 6, acc3);
    blockRowsScalar<kBlock>(col, x, xb, r, rows, dot, y);
}

}  // namespace

void multiplyPackedSse2(const double* p, const double* x, Dim n, double* y) {
    multiplyInBlocks<kBlock>(p, x, n, y, blockRowsSse2);
}

}  // namespace halfmex

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif
