// AVX variant: four rows per step. Column terms go into y four rows at a
// time; the block's dot chains live in vectors, one lane per column, fed
// from 4x4 transposes of the products so that each lane still adds its
// rows one at a time in order. AVX alone, no AVX2 or FMA instruction, so
// every CPU with AVX runs it.
//
// Lanes that must not count (rows past a column's diagonal, rows below the
// block, columns past a narrow block) are masked after the multiply, so a
// NaN or an infinity there is dropped, and then add an exact +0: a no-op,
// since these sums start at +0 and never hold -0.
#include "strict_fp.hpp"

#include "multiply_variants.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#define HALFMEX_ISA_AVX
#include "isa_begin.hpp"
#include "multiply_blocks.hpp"

namespace halfmex {
namespace {

inline __m256d mul(__m256d a, __m256d b) {
    __m256d v = _mm256_mul_pd(a, b);
    HALFMEX_PIN(v);
    return v;
}

// firstLanes(k): lanes 0..k-1 all ones, the others zero, for 0 <= k <= 4.
const long long kLaneBits[8] = {-1, -1, -1, -1, 0, 0, 0, 0};

inline __m256d firstLanes(Dim k) {
    return _mm256_castsi256_pd(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneBits + 4 - k)));
}

inline __m256d keep(__m256d v, __m256d mask) { return _mm256_and_pd(v, mask); }

// Adds rows k = 0..3 of the products a[0..3] (one per column) to acc,
// whose lane j is column j's chain. The products come as an array: 32-bit
// Visual C++ passes at most three vectors by value. Transposing at the
// loads instead (128-bit halves of two columns put together) measured 15
// to 30 % slower: it doubles the loads, which cost more than these shuffles.
// Half the lane-crossing shuffles (one per pair of rows, then two blends)
// measured no faster with clang and 8 % slower with GCC: on Zen 3 the
// crossing ones run one a cycle, but the blends take the pipes that the
// multiplies and adds need.
inline void addTransposed(__m256d& acc, const __m256d* a) {
    const __m256d t0 = _mm256_unpacklo_pd(a[0], a[1]);
    const __m256d t1 = _mm256_unpackhi_pd(a[0], a[1]);
    const __m256d t2 = _mm256_unpacklo_pd(a[2], a[3]);
    const __m256d t3 = _mm256_unpackhi_pd(a[2], a[3]);
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x31));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// Eight columns: two chains of four lanes, each taking four dependent adds
// per step. Sixteen columns measured 20 to 25 % slower with GCC and clang,
// and cutting y's or the chains' adds in two (timed with wrong sums) no
// faster: a step is bound by the multiply and shuffle pipes, not by the
// adds' latency.
const Dim kBlock = 8;

// Rows r..r+3 of four consecutive columns of p, the first at g; with s + 1
// elements in the block's first column and the group k columns into the
// block, the others start at g + s + k + 1, g + 2s + 2k + 3, g + 3s + 3k + 6
// (so one base pointer and s reach all four). Written out, as everything
// here: -O2 keeps the vectors of a loop over an array in memory.
inline void termsFour(const double* g, Dim s, Dim k, const double* xb, __m256d& yr) {
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g), _mm256_set1_pd(xb[0])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + s + k + 1), _mm256_set1_pd(xb[1])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + 2 * s + 2 * k + 3), _mm256_set1_pd(xb[2])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + 3 * s + 3 * k + 6), _mm256_set1_pd(xb[3])));
}

// The same rows' products with x[r..r+3] into acc, one lane per column;
// only the lanes in `rows` count.
template <bool Masked>
inline void chainsFour(const double* g, Dim s, Dim k, const __m256d& xr, const __m256d& rows,
                       __m256d& acc) {
    __m256d products[4];
    products[0] = mul(_mm256_loadu_pd(g), xr);
    products[1] = mul(_mm256_loadu_pd(g + s + k + 1), xr);
    products[2] = mul(_mm256_loadu_pd(g + 2 * s + 2 * k + 3), xr);
    products[3] = mul(_mm256_loadu_pd(g + 3 * s + 3 * k + 6), xr);
    if (Masked) {
        products[0] = keep(products[0], rows);
        products[1] = keep(products[1], rows);
        products[2] = keep(products[2], rows);
        products[3] = keep(products[3], rows);
    }
    addTransposed(acc, products);
}

// Four columns' products with x into their chains, of which l0..l3 rows
// count (lanes 0..l-1).
inline void addMaskedChains(__m256d& acc, const __m256d* v, const __m256d& xr, Dim l0, Dim l1,
                            Dim l2, Dim l3) {
    __m256d products[4];
    products[0] = keep(mul(v[0], xr), firstLanes(l0));
    products[1] = keep(mul(v[1], xr), firstLanes(l1));
    products[2] = keep(mul(v[2], xr), firstLanes(l2));
    products[3] = keep(mul(v[3], xr), firstLanes(l3));
    addTransposed(acc, products);
}

// y's term of column j, rows of it counted: lanes 0..count-1.
inline void addTerm(__m256d& acc, const __m256d& v, double xj, Dim count) {
    acc = _mm256_add_pd(acc, keep(mul(v, _mm256_set1_pd(xj)), firstLanes(count)));
}

// The block's triangle: rows c0..c0+7 of its columns, of which the first w
// count. acc[0] and acc[1] come in as the chains of columns c0..c0+3 and
// c0+4..c0+7 over the rows above and leave as y[c0..c0+7]. Row i of
// column j counts in j's chain when i <= j, then in y[c0+i] when i < j.
inline void triangle(const double* const* col, const double* x, Dim c0, Dim w, __m256d* acc) {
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
    const __m256d x0 = _mm256_loadu_pd(xb);
    const __m256d x1 = _mm256_loadu_pd(xb + 4);
    __m256d y0 = acc[0], y1 = acc[1];

    addMaskedChains(y0, top, x0, rowsIn(0, w, 1), rowsIn(1, w, 2), rowsIn(2, w, 3),
                    rowsIn(3, w, 4));
    addMaskedChains(y1, top + 4, x0, rowsIn(4, w, 4), rowsIn(5, w, 4), rowsIn(6, w, 4),
                    rowsIn(7, w, 4));
    addMaskedChains(y1, bottom, x1, rowsIn(4, w, 1), rowsIn(5, w, 2), rowsIn(6, w, 3),
                    rowsIn(7, w, 4));

    addTerm(y0, top[1], xb[1], rowsIn(1, w, 1));
    addTerm(y0, top[2], xb[2], rowsIn(2, w, 2));
    addTerm(y0, top[3], xb[3], rowsIn(3, w, 3));
    addTerm(y0, top[4], xb[4], rowsIn(4, w, 4));
    addTerm(y0, top[5], xb[5], rowsIn(5, w, 4));
    addTerm(y0, top[6], xb[6], rowsIn(6, w, 4));
    addTerm(y0, top[7], xb[7], rowsIn(7, w, 4));
    addTerm(y1, bottom[1], xb[5], rowsIn(5, w, 1));
    addTerm(y1, bottom[2], xb[6], rowsIn(6, w, 2));
    addTerm(y1, bottom[3], xb[7], rowsIn(7, w, 3));
    acc[0] = y0;
    acc[1] = y1;
}

// Rows r..r+3 above the block whose groups of four columns start at g0,
// g4: two passes, first y's terms, then the chains' (loading the columns
// again, from L1). One pass that loads each vector once and uses it twice
// needs more than the eight vector registers of 32-bit builds, and
// measured 5 % slower in 64-bit ones too. Prefetching the columns 4 to 32
// lines ahead was no faster in either build, even where p streams from
// memory. 32-bit GCC still keeps the two chains on the stack; a second
// loop for the second chain, so that each fits in a register, measured
// 30 % slower there, as one chain alone waits on its adds. Masked, only
// the rows in `rows` count in the chains; y's other rows are the block's
// own, which its triangle's result then replaces.
template <bool Masked>
inline void stepFour(const double* g0, const double* g4, Dim s, Dim r, const double* x,
                     const double* xs, const __m256d& rows, double* y, __m256d& acc0,
                     __m256d& acc1) {
    __m256d yr = _mm256_loadu_pd(y + r);
    termsFour(g0 + r, s, 0, xs, yr);
    termsFour(g4 + r, s, 4, xs + 4, yr);
    _mm256_storeu_pd(y + r, yr);
    const __m256d xr = _mm256_loadu_pd(x + r);
    chainsFour<Masked>(g0 + r, s, 0, xr, rows, acc0);
    chainsFour<Masked>(g4 + r, s, 4, xr, rows, acc1);
}

// The rows above the block at c0, rows = c0 of them: four at a time, then
// the last c0 % 4 as one group masked to them, whose other rows reach
// into the block's triangle; its loads stay inside the block's columns.
// acc[0] and acc[1] receive the chains of the block's columns.
void rowsAbove(const double* const* col, const double* x, Dim rows, double* y, __m256d* acc) {
    const double* g0 = col[0];
    const double* g4 = col[4];
    // A local copy: y's stores cannot alias it, so its broadcasts need no
    // pointers kept in registers.
    double xs[kBlock];
    for (Dim j = 0; j < kBlock; ++j) xs[j] = x[rows + j];
    // Local chains: y's stores could alias acc, which would then be
    // reloaded every step.
    __m256d acc0 = _mm256_setzero_pd();
    __m256d acc1 = _mm256_setzero_pd();
    const __m256d all = firstLanes(4);
    Dim r = 0;
    for (; r + 4 <= rows; r += 4) stepFour<false>(g0, g4, rows, r, x, xs, all, y, acc0, acc1);
    if (r < rows) stepFour<true>(g0, g4, rows, r, x, xs, firstLanes(rows - r), y, acc0, acc1);
    acc[0] = acc0;
    acc[1] = acc1;
}

void blockAvx(const double* const* col, const double* x, Dim c0, Dim w, double* y) {
    __m256d acc[2];
    rowsAbove(col, x, c0, y, acc);
    triangle(col, x, c0, w, acc);
    _mm256_storeu_pd(y + c0, acc[0]);
    _mm256_storeu_pd(y + c0 + 4, acc[1]);
}

}  // namespace

void multiplyPackedAvx(const double* p, const double* x, Dim n, double* y) {
    multiplyInVectorBlocks<kBlock>(p, x, n, y, blockAvx);
}

}  // namespace halfmex

#include "isa_end.hpp"
#endif
