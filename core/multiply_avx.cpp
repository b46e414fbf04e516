// AVX variant, in the avx schedule of block_schedules.hpp: four rows per
// step. Column terms go into y four rows at a time; the block's dot chains
// live in vectors, one lane per column, fed from 4x4 transposes of the
// products so that each lane still adds its rows one at a time in order.
// AVX alone, no AVX2 or FMA instruction, so every CPU with AVX runs it.
//
// Lanes that must not count (rows past a column's diagonal, rows below the
// block, columns past a narrow block) are masked after the multiply, so a
// NaN or an infinity there is dropped, and then add an exact +0: a no-op,
// since these sums start at +0 and never hold -0.
#include "strict_fp.hpp"

#include "variants.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#define HALFMEX_ISA_AVX
#include "isa_begin.hpp"
#include "block_schedules.hpp"
#include "ymm_basics.hpp"

namespace halfmex {
namespace {

// v with only its first `count` lanes kept; no mask at all for four lanes,
// which in a whole block's triangle is known when compiling.
HALFMEX_INLINE __m256d keepFirst(__m256d v, Dim count) {
    return count >= 4 ? v : keep(v, firstLanes(count));
}

// Eight columns: two chains of four lanes, four dependent adds each per
// step, which the step's multiplies and shuffles outlast.
const Dim kBlock = 8;

// y's term of column j, rows of it counted: lanes 0..count-1.
HALFMEX_INLINE void addTerm(__m256d& acc, const __m256d& v, double xj, Dim count) {
    acc = _mm256_add_pd(acc, keepFirst(mul(v, _mm256_set1_pd(xj)), count));
}

// The block's triangle: rows c0..c0+7 of its columns, of which the first w
// count. acc[0] and acc[1] come in as the chains of columns c0..c0+3 and
// c0+4..c0+7 over the rows above and leave as y[c0..c0+7]. Row i of
// column j counts in j's chain when i <= j, then in y[c0+i] when i < j:
// by symmetry lane i adds S(c0+i, c0+j) x[c0+j] for j = 0..7 in order,
// column j of the block's full square, whose rows 0..j are column j's and
// whose rows past j are row j of the triangle (a transpose). Columns past
// w add +0, masked after the multiply. Whole: w is kBlock.
template <bool Whole>
HALFMEX_STEP void triangle(const double* const* col, const double* x, Dim c0, Dim w,
                             __m256d* acc) {
    if (Whole) w = kBlock;
    const double* xb = x + c0;
    // Rows c0..c0+3 of every column; rows c0+4..c0+7 of the last four.
    __m256d top[8], bottom[4];
    top[0] = _mm256_loadu_pd(col[0] + c0);
    top[1] = _mm256_loadu_pd(col[1] + c0);
    top[2] = _mm256_loadu_pd(col[2] + c0);
    top[3] = _mm256_loadu_pd(col[3] + c0);
    top[4] = _mm256_loadu_pd(col[4] + c0);
    top[5] = _mm256_loadu_pd(col[5] + c0);
    top[6] = _mm256_loadu_pd(col[6] + c0);
    top[7] = _mm256_loadu_pd(col[7] + c0);
    bottom[0] = _mm256_loadu_pd(col[4] + c0 + 4);
    bottom[1] = _mm256_loadu_pd(col[5] + c0 + 4);
    bottom[2] = _mm256_loadu_pd(col[6] + c0 + 4);
    bottom[3] = _mm256_loadu_pd(col[7] + c0 + 4);
    // Rows 0..3 and 4..7 of the square's columns.
    __m256d upper[4], lower[8];
    transposeFour(top, upper);
    transposeFour(top + 4, lower);
    transposeFour(bottom, lower + 4);
    __m256d y0 = acc[0], y1 = acc[1];
    addTerm(y0, _mm256_blend_pd(top[0], upper[0], 0xe), xb[0], countedRows(0, w, 4));
    addTerm(y0, _mm256_blend_pd(top[1], upper[1], 0xc), xb[1], countedRows(1, w, 4));
    addTerm(y0, _mm256_blend_pd(top[2], upper[2], 0x8), xb[2], countedRows(2, w, 4));
    addTerm(y0, top[3], xb[3], countedRows(3, w, 4));
    addTerm(y0, top[4], xb[4], countedRows(4, w, 4));
    addTerm(y0, top[5], xb[5], countedRows(5, w, 4));
    addTerm(y0, top[6], xb[6], countedRows(6, w, 4));
    addTerm(y0, top[7], xb[7], countedRows(7, w, 4));
    addTerm(y1, lower[0], xb[0], countedRows(0, w, 4));
    addTerm(y1, lower[1], xb[1], countedRows(1, w, 4));
    addTerm(y1, lower[2], xb[2], countedRows(2, w, 4));
    addTerm(y1, lower[3], xb[3], countedRows(3, w, 4));
    addTerm(y1, _mm256_blend_pd(bottom[0], lower[4], 0xe), xb[4], countedRows(4, w, 4));
    addTerm(y1, _mm256_blend_pd(bottom[1], lower[5], 0xc), xb[5], countedRows(5, w, 4));
    addTerm(y1, _mm256_blend_pd(bottom[2], lower[6], 0x8), xb[6], countedRows(6, w, 4));
    addTerm(y1, bottom[3], xb[7], countedRows(7, w, 4));
    acc[0] = y0;
    acc[1] = y1;
}

// A group of four columns of the block, rows r..r+3: with s + 1 elements
// in the block's first column, the columns of the group k columns into the
// block start at g, g + s + k + 1, g + 2s + 2k + 3 and g + 3s + 3k + 6, so
// one base pointer and s reach all four. Written out, as everything here:
// -O2 keeps the vectors of a loop over an array in memory.
HALFMEX_INLINE const double* groupColumn(const double* g, Dim s, Dim k, int j) {
    return g + j * s + j * k + j * (j + 1) / 2;
}

// y's terms of a group, in column order, into yr. xb is the block's local
// copy of its x: y's stores cannot alias it, so its broadcasts are made
// once per block and read in every step as memory operands of the
// multiplies, one load each, where broadcasting from x in every step takes
// an instruction more and a pointer per column.
HALFMEX_INLINE void addTerms(const __m256d* v, const double* xb, __m256d& yr) {
    yr = _mm256_add_pd(yr, mul(v[0], _mm256_set1_pd(xb[0])));
    yr = _mm256_add_pd(yr, mul(v[1], _mm256_set1_pd(xb[1])));
    yr = _mm256_add_pd(yr, mul(v[2], _mm256_set1_pd(xb[2])));
    yr = _mm256_add_pd(yr, mul(v[3], _mm256_set1_pd(xb[3])));
}

#if HALFMEX_X86_64
// Rows r..r+3 of a group: its terms into yr, then its products with
// x[r..r+3] into acc. A group at a time, so that four vectors of p are
// live, not eight.
template <bool Masked>
HALFMEX_STEP void groupFour(const double* g, Dim s, Dim k, const double* xb, const __m256d& xr,
                              const __m256d& rows, __m256d& yr, __m256d& acc) {
    __m256d v[4];
    v[0] = load(groupColumn(g, s, k, 0));
    v[1] = load(groupColumn(g, s, k, 1));
    v[2] = load(groupColumn(g, s, k, 2));
    v[3] = load(groupColumn(g, s, k, 3));
    addTerms(v, xb, yr);
    addChains<Masked>(v[0], v[1], v[2], v[3], xr, rows, acc);
}

// Rows r..r+3 above the block, all eight columns, in one pass.
template <bool Masked>
HALFMEX_STEP void stepFour(const double* g0, const double* g4, Dim s, Dim r, const double* x,
                             const double* xb, const __m256d& rows, double* y, __m256d& acc0,
                             __m256d& acc1) {
    __m256d yr = _mm256_loadu_pd(y + r);
    const __m256d xr = _mm256_loadu_pd(x + r);
    groupFour<Masked>(g0 + r, s, 0, xb, xr, rows, yr, acc0);
    groupFour<Masked>(g4 + r, s, 4, xb + 4, xr, rows, yr, acc1);
    _mm256_storeu_pd(y + r, yr);
}
#else
// 32-bit builds have eight vector registers, too few for one pass: first
// y's terms, then the chains' products, loading the columns again (from L1).
HALFMEX_STEP void termsFour(const double* g, Dim s, Dim k, const double* xb, __m256d& yr) {
    __m256d v[4];
    v[0] = _mm256_loadu_pd(groupColumn(g, s, k, 0));
    v[1] = _mm256_loadu_pd(groupColumn(g, s, k, 1));
    v[2] = _mm256_loadu_pd(groupColumn(g, s, k, 2));
    v[3] = _mm256_loadu_pd(groupColumn(g, s, k, 3));
    addTerms(v, xb, yr);
}

template <bool Masked>
HALFMEX_STEP void chainsFour(const double* g, Dim s, Dim k, const __m256d& xr,
                               const __m256d& rows, __m256d& acc) {
    addChains<Masked>(_mm256_loadu_pd(groupColumn(g, s, k, 0)),
                      _mm256_loadu_pd(groupColumn(g, s, k, 1)),
                      _mm256_loadu_pd(groupColumn(g, s, k, 2)),
                      _mm256_loadu_pd(groupColumn(g, s, k, 3)), xr, rows, acc);
}

template <bool Masked>
HALFMEX_STEP void stepFour(const double* g0, const double* g4, Dim s, Dim r, const double* x,
                             const double* xb, const __m256d& rows, double* y, __m256d& acc0,
                             __m256d& acc1) {
    __m256d yr = _mm256_loadu_pd(y + r);
    termsFour(g0 + r, s, 0, xb, yr);
    termsFour(g4 + r, s, 4, xb + 4, yr);
    _mm256_storeu_pd(y + r, yr);
    const __m256d xr = _mm256_loadu_pd(x + r);
    chainsFour<Masked>(g0 + r, s, 0, xr, rows, acc0);
    chainsFour<Masked>(g4 + r, s, 4, xr, rows, acc1);
}
#endif

// From n = kPrefetchFrom p streams from memory: blocks with at least
// kPrefetchRows rows above them prefetch each column kAhead doubles ahead,
// one line every other step.
const Dim kPrefetchFrom = 3500;
const Dim kPrefetchRows = 1024;
const Dim kAhead = 128;

#define HALFMEX_PREFETCH(a) _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0)

// The rows above the block at c0, rows = c0 of them: four at a time, then
// the last c0 % 4 as one group masked to them, whose other rows reach
// into the block's triangle; its loads stay inside the block's columns.
// acc[0] and acc[1] receive the chains of the block's columns.
HALFMEX_STEP void rowsAbove(const double* const* col, const double* x, Dim rows, bool prefetch,
                              double* y, __m256d* acc) {
    const double* g0 = col[0];
    const double* g4 = col[4];
    double xb[kBlock];
    for (Dim j = 0; j < kBlock; ++j) xb[j] = x[rows + j];
    // Local chains: y's stores could alias acc, which would then be
    // reloaded every step.
    __m256d acc0 = _mm256_setzero_pd();
    __m256d acc1 = _mm256_setzero_pd();
    const __m256d all = firstLanes(4);
    Dim r = 0;
    if (prefetch && rows >= kPrefetchRows) {
        // The lines prefetched stay inside each column (rows + j + 1 long).
        for (; r + kAhead + 4 <= rows; r += 4) {
            if ((r & 4) == 0) {
                const double* a = g0 + r + kAhead;
                const double* b = g4 + r + kAhead;
                HALFMEX_PREFETCH(a);
                HALFMEX_PREFETCH(a + rows + 1);
                HALFMEX_PREFETCH(a + 2 * rows + 3);
                HALFMEX_PREFETCH(a + 3 * rows + 6);
                HALFMEX_PREFETCH(b);
                HALFMEX_PREFETCH(b + rows + 5);
                HALFMEX_PREFETCH(b + 2 * rows + 11);
                HALFMEX_PREFETCH(b + 3 * rows + 18);
            }
            stepFour<false>(g0, g4, rows, r, x, xb, all, y, acc0, acc1);
        }
    }
    for (; r + 4 <= rows; r += 4) stepFour<false>(g0, g4, rows, r, x, xb, all, y, acc0, acc1);
    if (r < rows) stepFour<true>(g0, g4, rows, r, x, xb, firstLanes(rows - r), y, acc0, acc1);
    acc[0] = acc0;
    acc[1] = acc1;
}
#undef HALFMEX_PREFETCH

// A call per block, as in the sse2 variant.
template <bool Prefetch>
HALFMEX_NOINLINE void blockAvx(const double* const* col, const double* x, Dim c0, Dim w, double* y) {
    __m256d acc[2];
    rowsAbove(col, x, c0, Prefetch, y, acc);
    if (w == kBlock)
        triangle<true>(col, x, c0, w, acc);
    else
        triangle<false>(col, x, c0, w, acc);
    _mm256_storeu_pd(y + c0, acc[0]);
    _mm256_storeu_pd(y + c0 + 4, acc[1]);
}

}  // namespace

void multiplyPackedAvx(const double* p, const double* x, Dim n, double* y) {
    if (n >= kPrefetchFrom)
        multiplyInVectorBlocks<kBlock>(p, x, n, y, blockAvx<true>);
    else
        multiplyInVectorBlocks<kBlock>(p, x, n, y, blockAvx<false>);
}

}  // namespace halfmex

#include "isa_end.hpp"
#endif
