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

void blockRowsSse2(const double* const* col, const double* x, const double* xb, Dim rows,
                   double* dot, double* y) {
    static_assert(kBlock == 8, "four lanes of two columns");
    __m128d acc[kBlock / 2];
    for (int k = 0; k < kBlock / 2; ++k) acc[k] = _mm_setzero_pd();
    Dim r = 0;
    for (; r + 2 <= rows; r += 2) {
        const __m128d xr = _mm_loadu_pd(x + r);
        __m128d yr = _mm_loadu_pd(y + r);
        __m128d v[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            v[j] = _mm_loadu_pd(col[j] + r);
            yr = _mm_add_pd(yr, _mm_mul_pd(v[j], _mm_set1_pd(xb[j])));
        }
        _mm_storeu_pd(y + r, yr);
        for (int k = 0; k < kBlock / 2; ++k)
            acc[k] = addTransposed(acc[k], _mm_mul_pd(v[2 * k], xr), _mm_mul_pd(v[2 * k + 1], xr));
    }
    for (int k = 0; k < kBlock / 2; ++k) _mm_storeu_pd(dot + 2 * k, acc[k]);
    blockRowsScalar(col, x, xb, r, rows, dot, y);
}

}  // namespace

void multiplyPackedSse2(const double* p, const double* x, Dim n, double* y) {
    multiplyInBlocks(p, x, n, y, blockRowsSse2);
}

}  // namespace halfmex

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif
