// SSE2 variant, the baseline of x86-64 and of the 32-bit target, in the
// sse2 schedule of block_schedules.hpp: two rows per step, the block's
// eight dot chains in four two-lane vectors fed from 2x2 transposes of the
// products, each lane adding its rows in order.
//
// Lanes that must not count (rows past a column's diagonal, rows below the
// block, columns past a narrow block) are masked after the multiply, so a
// NaN or an infinity there is dropped, and then add an exact +0: a no-op,
// since these sums start at +0 and never hold -0.
#include "strict_fp.hpp"

#include "variants.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#include "isa_begin.hpp"
#include "block_schedules.hpp"

namespace halfmex {
namespace {

HALFMEX_INLINE __m128d mul(__m128d a, __m128d b) {
    __m128d v = _mm_mul_pd(a, b);
    HALFMEX_PIN(v);
    return v;
}

// firstLanes(k): lanes 0..k-1 all ones, the rest zero, for 0 <= k <= 2.
const long long kLaneBits[4] = {-1, -1, 0, 0};

HALFMEX_INLINE __m128d firstLanes(Dim k) {
    return _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneBits + 2 - k)));
}

HALFMEX_INLINE __m128d keep(__m128d v, __m128d mask) { return _mm_and_pd(v, mask); }

// Adds row 0, then row 1, of the products a (column j) and b (column j+1)
// to acc, whose lanes are those two columns' chains.
HALFMEX_INLINE __m128d addTransposed(__m128d acc, __m128d a, __m128d b) {
    acc = _mm_add_pd(acc, _mm_unpacklo_pd(a, b));
    return _mm_add_pd(acc, _mm_unpackhi_pd(a, b));
}

// Four two-lane chains per two rows match the adders' latency.
const Dim kBlock = 8;

// Rows r, r+1 of two columns: their terms go into yr in column order, their
// products with x[r..r+1] into acc, one lane per column. Masked, only the
// rows in `rows` count in acc; y's other row is the block's own, which its
// triangle's result then replaces.
template <bool Masked>
HALFMEX_STEP void twoColumns(const double* a, const double* b, const double* xb, Dim r,
                               const __m128d& xr, const __m128d& rows, __m128d& yr, __m128d& acc) {
    const __m128d va = _mm_loadu_pd(a + r);
    const __m128d vb = _mm_loadu_pd(b + r);
    yr = _mm_add_pd(yr, mul(va, _mm_set1_pd(xb[0])));
    yr = _mm_add_pd(yr, mul(vb, _mm_set1_pd(xb[1])));
    if (Masked)
        acc = addTransposed(acc, keep(mul(va, xr), rows), keep(mul(vb, xr), rows));
    else
        acc = addTransposed(acc, mul(va, xr), mul(vb, xr));
}

// One 2x2 piece of the triangle: rows c0+2k, c0+2k+1 of two columns, of
// which la and lb rows count, into their chains.
HALFMEX_INLINE void addChains(__m128d& acc, const __m128d& va, const __m128d& vb, const __m128d& xk,
                              Dim la, Dim lb) {
    acc = addTransposed(acc, keep(mul(va, xk), firstLanes(la)), keep(mul(vb, xk), firstLanes(lb)));
}

// y's term of column j in two rows, of which count rows count.
HALFMEX_INLINE void addTerm(__m128d& acc, const __m128d& v, double xj, Dim count) {
    acc = _mm_add_pd(acc, keep(mul(v, _mm_set1_pd(xj)), firstLanes(count)));
}

// The block's triangle: rows c0..c0+7 of its columns, of which the first w
// count. acc[q] comes in as the chains of columns c0+2q, c0+2q+1 over the
// rows above and leaves as y[c0+2q..c0+2q+1]. Row i of column j counts in
// j's chain when i <= j, then in y[c0+i] when i < j. v<j><k> holds rows
// c0+2k, c0+2k+1 of column j.
HALFMEX_STEP void triangle(const double* const* col, const double* x, Dim c0, Dim w,
                             __m128d* acc) {
    const double* xb = x + c0;
    const __m128d x0 = _mm_loadu_pd(xb), x1 = _mm_loadu_pd(xb + 2);
    const __m128d x2 = _mm_loadu_pd(xb + 4), x3 = _mm_loadu_pd(xb + 6);
    const __m128d v00 = _mm_loadu_pd(col[0] + c0), v10 = _mm_loadu_pd(col[1] + c0);
    const __m128d v20 = _mm_loadu_pd(col[2] + c0), v30 = _mm_loadu_pd(col[3] + c0);
    const __m128d v21 = _mm_loadu_pd(col[2] + c0 + 2), v31 = _mm_loadu_pd(col[3] + c0 + 2);
    const __m128d v40 = _mm_loadu_pd(col[4] + c0), v50 = _mm_loadu_pd(col[5] + c0);
    const __m128d v41 = _mm_loadu_pd(col[4] + c0 + 2), v51 = _mm_loadu_pd(col[5] + c0 + 2);
    const __m128d v42 = _mm_loadu_pd(col[4] + c0 + 4), v52 = _mm_loadu_pd(col[5] + c0 + 4);
    const __m128d v60 = _mm_loadu_pd(col[6] + c0), v70 = _mm_loadu_pd(col[7] + c0);
    const __m128d v61 = _mm_loadu_pd(col[6] + c0 + 2), v71 = _mm_loadu_pd(col[7] + c0 + 2);
    const __m128d v62 = _mm_loadu_pd(col[6] + c0 + 4), v72 = _mm_loadu_pd(col[7] + c0 + 4);
    const __m128d v63 = _mm_loadu_pd(col[6] + c0 + 6), v73 = _mm_loadu_pd(col[7] + c0 + 6);
    __m128d y0 = acc[0], y1 = acc[1], y2 = acc[2], y3 = acc[3];

    addChains(y0, v00, v10, x0, countedRows(0, w, 1), countedRows(1, w, 2));
    addChains(y1, v20, v30, x0, countedRows(2, w, 2), countedRows(3, w, 2));
    addChains(y1, v21, v31, x1, countedRows(2, w, 1), countedRows(3, w, 2));
    addChains(y2, v40, v50, x0, countedRows(4, w, 2), countedRows(5, w, 2));
    addChains(y2, v41, v51, x1, countedRows(4, w, 2), countedRows(5, w, 2));
    addChains(y2, v42, v52, x2, countedRows(4, w, 1), countedRows(5, w, 2));
    addChains(y3, v60, v70, x0, countedRows(6, w, 2), countedRows(7, w, 2));
    addChains(y3, v61, v71, x1, countedRows(6, w, 2), countedRows(7, w, 2));
    addChains(y3, v62, v72, x2, countedRows(6, w, 2), countedRows(7, w, 2));
    addChains(y3, v63, v73, x3, countedRows(6, w, 1), countedRows(7, w, 2));

    addTerm(y0, v10, xb[1], countedRows(1, w, 1));
    addTerm(y0, v20, xb[2], countedRows(2, w, 2));
    addTerm(y0, v30, xb[3], countedRows(3, w, 2));
    addTerm(y0, v40, xb[4], countedRows(4, w, 2));
    addTerm(y0, v50, xb[5], countedRows(5, w, 2));
    addTerm(y0, v60, xb[6], countedRows(6, w, 2));
    addTerm(y0, v70, xb[7], countedRows(7, w, 2));
    addTerm(y1, v31, xb[3], countedRows(3, w, 1));
    addTerm(y1, v41, xb[4], countedRows(4, w, 2));
    addTerm(y1, v51, xb[5], countedRows(5, w, 2));
    addTerm(y1, v61, xb[6], countedRows(6, w, 2));
    addTerm(y1, v71, xb[7], countedRows(7, w, 2));
    addTerm(y2, v52, xb[5], countedRows(5, w, 1));
    addTerm(y2, v62, xb[6], countedRows(6, w, 2));
    addTerm(y2, v72, xb[7], countedRows(7, w, 2));
    addTerm(y3, v73, xb[7], countedRows(7, w, 1));
    acc[0] = y0;
    acc[1] = y1;
    acc[2] = y2;
    acc[3] = y3;
}

// Rows r, r+1 above the block, all eight columns; masked, only the rows
// in `rows` count in the chains.
template <bool Masked>
HALFMEX_STEP void stepTwo(const double* const* col, const double* x, const double* xs, Dim r,
                            const __m128d& rows, double* y, __m128d& acc0, __m128d& acc1,
                            __m128d& acc2, __m128d& acc3) {
    const __m128d xr = _mm_loadu_pd(x + r);
    __m128d yr = _mm_loadu_pd(y + r);
    twoColumns<Masked>(col[0], col[1], xs, r, xr, rows, yr, acc0);
    twoColumns<Masked>(col[2], col[3], xs + 2, r, xr, rows, yr, acc1);
    twoColumns<Masked>(col[4], col[5], xs + 4, r, xr, rows, yr, acc2);
    twoColumns<Masked>(col[6], col[7], xs + 6, r, xr, rows, yr, acc3);
    _mm_storeu_pd(y + r, yr);
}

// The rows above the block at c0, rows = c0 of them: two at a time, then a
// last odd row as a pair masked to it. That pair's other row is the
// block's first; its loads stay inside the block's columns. acc[q]
// receives the chains of columns 2q, 2q+1.
HALFMEX_STEP void rowsAbove(const double* const* col, const double* x, Dim rows, double* y,
                              __m128d* acc) {
    // A local copy: y's stores cannot alias it, so its values stay in
    // registers across the loop. Local chains likewise.
    double xs[kBlock];
    for (Dim j = 0; j < kBlock; ++j) xs[j] = x[rows + j];
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    __m128d acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
    Dim r = 0;
    for (; r + 2 <= rows; r += 2)
        stepTwo<false>(col, x, xs, r, firstLanes(2), y, acc0, acc1, acc2, acc3);
    if (r < rows) stepTwo<true>(col, x, xs, r, firstLanes(1), y, acc0, acc1, acc2, acc3);
    acc[0] = acc0;
    acc[1] = acc1;
    acc[2] = acc2;
    acc[3] = acc3;
}

// A call per block: inlined into the kernel's loop over blocks, the step
// runs slower.
HALFMEX_NOINLINE void blockSse2(const double* const* col, const double* x, Dim c0, Dim w, double* y) {
    __m128d acc[4];
    rowsAbove(col, x, c0, y, acc);
    triangle(col, x, c0, w, acc);
    for (int q = 0; q < 4; ++q) _mm_storeu_pd(y + c0 + 2 * q, acc[q]);
}

}  // namespace

void multiplyPackedSse2(const double* p, const double* x, Dim n, double* y) {
    multiplyInVectorBlocks<kBlock>(p, x, n, y, blockSse2);
}

}  // namespace halfmex

#include "isa_end.hpp"
#endif
