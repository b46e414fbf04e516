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

// v with only its first `count` lanes kept; no mask at all for four lanes,
// which in a whole block's triangle is known when compiling. Whole blocks
// without those masks measured 0.93 of the time at n = 64 and 0.97 at 128
// on an Intel Xeon (family 6 model 207), where the triangles are a fifth
// of the time at n = 64 and 6 % at 256.
inline __m256d keepFirst(__m256d v, Dim count) {
    return count >= 4 ? v : keep(v, firstLanes(count));
}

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

// Four columns' products with x into their chains, of which l0..l3 rows
// count (lanes 0..l-1).
inline void addMaskedChains(__m256d& acc, const __m256d* v, const __m256d& xr, Dim l0, Dim l1,
                            Dim l2, Dim l3) {
    __m256d products[4];
    products[0] = keepFirst(mul(v[0], xr), l0);
    products[1] = keepFirst(mul(v[1], xr), l1);
    products[2] = keepFirst(mul(v[2], xr), l2);
    products[3] = keepFirst(mul(v[3], xr), l3);
    addTransposed(acc, products);
}

// y's term of column j, rows of it counted: lanes 0..count-1.
inline void addTerm(__m256d& acc, const __m256d& v, double xj, Dim count) {
    acc = _mm256_add_pd(acc, keepFirst(mul(v, _mm256_set1_pd(xj)), count));
}

// The block's triangle: rows c0..c0+7 of its columns, of which the first w
// count. acc[0] and acc[1] come in as the chains of columns c0..c0+3 and
// c0+4..c0+7 over the rows above and leave as y[c0..c0+7]. Row i of
// column j counts in j's chain when i <= j, then in y[c0+i] when i < j.
// Whole: w is kBlock, so that every count below is known when compiling.
template <bool Whole>
inline void triangle(const double* const* col, const double* x, Dim c0, Dim w, __m256d* acc) {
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

// Rows r..r+3 of four columns' products with x[r..r+3] into acc, one
// lane per column; Masked, only the lanes in `rows` count.
template <bool Masked>
inline void addChains(const __m256d& v0, const __m256d& v1, const __m256d& v2,
                      const __m256d& v3, const __m256d& xr, const __m256d& rows, __m256d& acc) {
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

// Rows r..r+3 above the block whose groups of four columns start at g0,
// g4. With s + 1 elements in the block's first column, the columns of the
// group k columns into the block start at g, g + s + k + 1, g + 2s + 2k + 3
// and g + 3s + 3k + 6, so one base pointer and s reach all four. Written
// out, as everything here: -O2 keeps the vectors of a loop over an array
// in memory. Masked, only the rows in `rows` count in the chains; y's
// other rows are the block's own, which its triangle's result then
// replaces.
//
// 64-bit builds: one pass. Each vector of p is loaded once, pinned so that
// GCC cannot fold the load into both of its multiplies: unpinned, it did,
// loading every vector twice (16 loads of p a step, 8 now), and that one
// pass measured 5 % slower than two. Pinned, on an Intel Xeon (family 6
// model 207) it measured 0.90 to 0.95 of the two passes' time at n = 64
// to 500 and 0.96 at 1000 and 2000, GCC -O2 and -O3 alike; on Zen 5
// (family 26) 0.92 to 0.95 at n = 128 to 500, 0.97 to 1.0 at 1000 and 2000. A step there
// is bound by its 48 multiplies, adds and shuffles on three vector pipes,
// 0.5 cycles per element; the adds' latency (2 cycles) is not the bound.
//
// 32-bit builds: two passes, first y's terms, then the chains' (loading the
// columns again, from L1). The one-load pass needs more than their eight
// vector registers: it spills, and measured no faster on Zen 5 and within
// 2 % either way on the Xeon model 207. 32-bit GCC still keeps the two
// chains on the stack; a second loop for the second chain, so that each
// fits in a register, measured 30 % slower there, as one chain alone
// waits on its adds.
#if HALFMEX_X86_64
inline __m256d load(const double* a) {
    __m256d v = _mm256_loadu_pd(a);
    HALFMEX_PIN(v);
    return v;
}

// Rows r..r+3 of a group's four columns, each loaded once: their terms
// into yr, then their products with x[r..r+3] into acc. A group at a time,
// so that four vectors of p are live, not eight: with eight, GCC kept the
// chains on the stack.
template <bool Masked>
inline void groupFour(const double* g, Dim s, Dim k, const double* xb, const __m256d& xr,
                      const __m256d& rows, __m256d& yr, __m256d& acc) {
    const __m256d v0 = load(g);
    const __m256d v1 = load(g + s + k + 1);
    const __m256d v2 = load(g + 2 * s + 2 * k + 3);
    const __m256d v3 = load(g + 3 * s + 3 * k + 6);
    yr = _mm256_add_pd(yr, mul(v0, _mm256_set1_pd(xb[0])));
    yr = _mm256_add_pd(yr, mul(v1, _mm256_set1_pd(xb[1])));
    yr = _mm256_add_pd(yr, mul(v2, _mm256_set1_pd(xb[2])));
    yr = _mm256_add_pd(yr, mul(v3, _mm256_set1_pd(xb[3])));
    addChains<Masked>(v0, v1, v2, v3, xr, rows, acc);
}

template <bool Masked, int Loop>
inline void stepFour(const double* g0, const double* g4, Dim s, Dim r, const double* x,
                     const double* xs, const __m256d& rows, double* y, __m256d& acc0,
                     __m256d& acc1) {
    __m256d yr = _mm256_loadu_pd(y + r);
    const __m256d xr = _mm256_loadu_pd(x + r);
    groupFour<Masked>(g0 + r, s, 0, xs, xr, rows, yr, acc0);
    groupFour<Masked>(g4 + r, s, 4, xs + 4, xr, rows, yr, acc1);
    _mm256_storeu_pd(y + r, yr);
}
#else
// A group's terms into yr.
inline void termsFour(const double* g, Dim s, Dim k, const double* xb, __m256d& yr) {
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g), _mm256_set1_pd(xb[0])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + s + k + 1), _mm256_set1_pd(xb[1])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + 2 * s + 2 * k + 3), _mm256_set1_pd(xb[2])));
    yr = _mm256_add_pd(yr, mul(_mm256_loadu_pd(g + 3 * s + 3 * k + 6), _mm256_set1_pd(xb[3])));
}

// The same rows' products with x[r..r+3] into acc, one lane per column.
template <bool Masked>
inline void chainsFour(const double* g, Dim s, Dim k, const __m256d& xr, const __m256d& rows,
                       __m256d& acc) {
    addChains<Masked>(_mm256_loadu_pd(g), _mm256_loadu_pd(g + s + k + 1),
                      _mm256_loadu_pd(g + 2 * s + 2 * k + 3), _mm256_loadu_pd(g + 3 * s + 3 * k + 6),
                      xr, rows, acc);
}

template <bool Masked, int Loop>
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
#endif

// From n = kPrefetchFrom p streams from memory, where nothing else runs
// ahead of the eight columns: blocks with at least kPrefetchRows rows
// above them prefetch each column kAhead doubles ahead, one line every
// other step. On the Xeon model 207 that measured 0.86 to 0.95 of the time
// at n = 3500 to 8000 (32-bit builds 0.86 to 0.92); 32 doubles ahead was
// 4 to 10 % slower than 64 to 128, 256 no better. Below n = 3500 (p up to
// 49 MB, from L2 or L3) its streams keep up unaided: prefetching there was
// 3 to 8 % slower at n = 1200 to 2500, and 32-bit builds 8 % slower at
// 2000. Every step instead of every other, or from 512 rows, no faster;
// on Zen 3, 4 to 32 lines ahead was no faster at any n. On Zen 5 (family
// 26) this and the one-load pass measured 0.74 to 0.78 of the earlier
// time at n = 4000 and 8000; prefetching from n = 1000 there was within
// the noise of not doing so at 1000 and 2000.
const Dim kPrefetchFrom = 3500;
const Dim kPrefetchRows = 1024;
const Dim kAhead = 128;

#define HALFMEX_PREFETCH(a) _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0)

// The rows above the block at c0, rows = c0 of them: four at a time, then
// the last c0 % 4 as one group masked to them, whose other rows reach
// into the block's triangle; its loads stay inside the block's columns.
// acc[0] and acc[1] receive the chains of the block's columns. Each loop
// has its own copy of the step (Loop): GCC at -O2 inlines the step only
// where one call site stands for it, and a call per step, or a branch per
// step to prefetch in one loop, measured slower.
void rowsAbove(const double* const* col, const double* x, Dim rows, bool prefetch, double* y,
               __m256d* acc) {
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
    if (prefetch && rows >= kPrefetchRows) {
        // Written here, with the loads' offsets: GCC takes a function that
        // only prefetches for one without effects and drops its calls, and
        // keeps a loop over col[] a loop at -O2. The lines prefetched stay
        // inside each column (rows + j + 1 long).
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
            stepFour<false, 1>(g0, g4, rows, r, x, xs, all, y, acc0, acc1);
        }
    }
    for (; r + 4 <= rows; r += 4) stepFour<false, 0>(g0, g4, rows, r, x, xs, all, y, acc0, acc1);
    if (r < rows) stepFour<true, 0>(g0, g4, rows, r, x, xs, firstLanes(rows - r), y, acc0, acc1);
    acc[0] = acc0;
    acc[1] = acc1;
}
#undef HALFMEX_PREFETCH

template <bool Prefetch>
void blockAvx(const double* const* col, const double* x, Dim c0, Dim w, double* y) {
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
