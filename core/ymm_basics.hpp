// What the avx and avx2 kernels share of their 256-bit vectors: pinned
// multiplies and loads, lane masks, and the 4x4 transpose that feeds a
// vector of column chains with four columns' products. Included inside either kernel's region, after
// block_schedules.hpp, so that it is compiled for that region's
// instruction set, with internal linkage.
#include "strict_fp.hpp"

#if !defined(HALFMEX_IN_ISA_REGION) || !defined(HALFMEX_BLOCK_SCHEDULES_HPP)
#error "halfmex: include isa_begin.hpp, then block_schedules.hpp, then ymm_basics.hpp"
#endif
#ifndef HALFMEX_YMM_BASICS_HPP
#define HALFMEX_YMM_BASICS_HPP

namespace halfmex {
namespace {

// a * b, pinned, so that no multiply is fused with the add that uses it.
HALFMEX_INLINE __m256d mul(const __m256d& a, const __m256d& b) {
    __m256d v = _mm256_mul_pd(a, b);
    HALFMEX_PIN(v);
    return v;
}

// A vector of p loaded once, pinned so that its load is not folded into
// both of its multiplies and done twice.
HALFMEX_INLINE __m256d load(const double* a) {
    __m256d v = _mm256_loadu_pd(a);
    HALFMEX_PIN(v);
    return v;
}

// firstLanes(k): lanes 0..k-1 all ones, the others zero, for 0 <= k <= 4.
const long long kLaneBits[8] = {-1, -1, -1, -1, 0, 0, 0, 0};

HALFMEX_INLINE __m256d firstLanes(Dim k) {
    return _mm256_castsi256_pd(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneBits + 4 - k)));
}

HALFMEX_INLINE __m256d keep(const __m256d& v, const __m256d& mask) {
    return _mm256_and_pd(v, mask);
}

// r[j] = row j of the four columns a[0..3]: lane k is a[k]'s lane j.
HALFMEX_INLINE void transposeFour(const __m256d* a, __m256d* r) {
    const __m256d t0 = _mm256_unpacklo_pd(a[0], a[1]);
    const __m256d t1 = _mm256_unpackhi_pd(a[0], a[1]);
    const __m256d t2 = _mm256_unpacklo_pd(a[2], a[3]);
    const __m256d t3 = _mm256_unpackhi_pd(a[2], a[3]);
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Adds rows 0..3 of the products a[0..3] (one per column) to acc, whose
// lane j is column j's chain, one row at a time. The products come as an
// array: 32-bit Visual C++ passes at most three vectors by value.
HALFMEX_INLINE void addTransposed(__m256d& acc, const __m256d* a) {
    __m256d r[4];
    transposeFour(a, r);
    acc = _mm256_add_pd(acc, r[0]);
    acc = _mm256_add_pd(acc, r[1]);
    acc = _mm256_add_pd(acc, r[2]);
    acc = _mm256_add_pd(acc, r[3]);
}

// Rows r..r+3 of four columns' products with x[r..r+3] into acc, one
// lane per column; Masked, only the lanes in `rows` count.
template <bool Masked>
HALFMEX_STEP void addChains(const __m256d& v0, const __m256d& v1, const __m256d& v2,
                              const __m256d& v3, const __m256d& xr, const __m256d& rows,
                              __m256d& acc) {
    __m256d products[4];
    products[0] = mul(v0, xr);
    products[1] = mul(v1, xr);
    products[2] = mul(v2, xr);
    products[3] = mul(v3, xr);
    if (Masked) {
        products[0] = keep(products[0], rows);
        products[1] = keep(products[1], rows);
        products[2] = keep(products[2], rows);
        products[3] = keep(products[3], rows);
    }
    addTransposed(acc, products);
}

}  // namespace
}  // namespace halfmex

#endif
