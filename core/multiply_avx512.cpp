// AVX-512 variant: eight rows per step in zmm registers, AVX512F alone, in
// the avx512 schedule of block_schedules.hpp. Column terms go into y eight
// rows at a time; each group's dot chains live in a vector, one lane per
// column, fed from 8x8 transposes of the products so that each lane still
// adds its rows one at a time in order. The triangles and the narrow block
// load through masks and multiply with zero-masking: nothing past p or x
// is read, and a lane that must not count (a row past a column's diagonal,
// a column past the narrow block) adds an exact +0, a no-op, since these
// sums start at +0 and never hold -0.
#include "strict_fp.hpp"

#include "variants.hpp"
#include "packed.hpp"

#if HALFMEX_AVX512_VARIANT
#define HALFMEX_ISA_AVX512
#include "isa_begin.hpp"

namespace halfmex {
namespace {

typedef __mmask8 Lanes;

// lanes 0..k-1, for 0 <= k <= 8.
HALFMEX_INLINE Lanes firstLanes(Dim k) { return static_cast<Lanes>((1u << k) - 1u); }

// HALFMEX_PIN for zmm values, in any of the 32 registers: the "x" of
// HALFMEX_PIN allows only the first 16, and the moves to keep values
// there cost a slot each.
#if defined(__GNUC__) || defined(__clang__)
#define HALFMEX_PIN_ZMM(v) __asm__("" : "+v"(v))
#else
#define HALFMEX_PIN_ZMM(v) HALFMEX_PIN(v)
#endif

// Products are pinned so that none is fused with its add; each vector of p
// is pinned too, so that its load is not folded into both multiplies that
// use it and done twice.
HALFMEX_INLINE __m512d mul(const __m512d& a, const __m512d& b) {
    __m512d v = _mm512_mul_pd(a, b);
    HALFMEX_PIN_ZMM(v);
    return v;
}

HALFMEX_INLINE __m512d mulIn(Lanes k, const __m512d& a, const __m512d& b) {
    __m512d v = _mm512_maskz_mul_pd(k, a, b);
    HALFMEX_PIN_ZMM(v);
    return v;
}

HALFMEX_INLINE __m512d load(const double* a) {
    __m512d v = _mm512_loadu_pd(a);
    HALFMEX_PIN_ZMM(v);
    return v;
}

HALFMEX_INLINE __m512d loadIn(Lanes k, const double* a) { return _mm512_maskz_loadu_pd(k, a); }

HALFMEX_INLINE __m512d add(const __m512d& a, const __m512d& b) { return _mm512_add_pd(a, b); }

// The shuffles in their zero-masking form with every lane kept, which
// compiles to the plain instruction: GCC 12's plain forms start from an
// undefined vector that -Wuninitialized reports.
const Lanes kAll = 0xff;

HALFMEX_INLINE __m512d unpackLow(const __m512d& a, const __m512d& b) {
    return _mm512_maskz_unpacklo_pd(kAll, a, b);
}

HALFMEX_INLINE __m512d unpackHigh(const __m512d& a, const __m512d& b) {
    return _mm512_maskz_unpackhi_pd(kAll, a, b);
}

// 128-bit lanes 0, 2 of a, then of b (Even), or lanes 1, 3 of each.
template <bool Even>
HALFMEX_INLINE __m512d pairLanes(const __m512d& a, const __m512d& b) {
    return _mm512_maskz_shuffle_f64x2(kAll, a, b, Even ? 0x88 : 0xdd);
}

// Adds rows 0..7 of the products a[0..7] (one vector per column) to acc,
// whose lane j is column j's chain: in-lane unpacks, then two stages of
// 128-bit lane shuffles.
HALFMEX_INLINE void addTransposed(__m512d& acc, const __m512d* a) {
    const __m512d t0 = unpackLow(a[0], a[1]);
    const __m512d t1 = unpackHigh(a[0], a[1]);
    const __m512d t2 = unpackLow(a[2], a[3]);
    const __m512d t3 = unpackHigh(a[2], a[3]);
    const __m512d t4 = unpackLow(a[4], a[5]);
    const __m512d t5 = unpackHigh(a[4], a[5]);
    const __m512d t6 = unpackLow(a[6], a[7]);
    const __m512d t7 = unpackHigh(a[6], a[7]);
    // u0: rows 0 and 4 of columns 0..3; u1: rows 2, 6; u2: rows 1, 5; u3: rows 3, 7.
    const __m512d u0 = pairLanes<true>(t0, t2);
    const __m512d u1 = pairLanes<false>(t0, t2);
    const __m512d u2 = pairLanes<true>(t1, t3);
    const __m512d u3 = pairLanes<false>(t1, t3);
    const __m512d u4 = pairLanes<true>(t4, t6);
    const __m512d u5 = pairLanes<false>(t4, t6);
    const __m512d u6 = pairLanes<true>(t5, t7);
    const __m512d u7 = pairLanes<false>(t5, t7);
    acc = add(acc, pairLanes<true>(u0, u4));
    acc = add(acc, pairLanes<true>(u2, u6));
    acc = add(acc, pairLanes<true>(u1, u5));
    acc = add(acc, pairLanes<true>(u3, u7));
    acc = add(acc, pairLanes<false>(u0, u4));
    acc = add(acc, pairLanes<false>(u2, u6));
    acc = add(acc, pairLanes<false>(u1, u5));
    acc = add(acc, pairLanes<false>(u3, u7));
}

// Where column k of a group starts, relative to its first column, for a
// group whose first column is s + 1 long. The second group of a block
// (first column s + 9 long) has its column k at offset(k, s) + 8k from its
// own start, so both groups' columns are reached from the same offsets.
HALFMEX_INLINE Dim offset(int k, Dim s) { return k * s + k * (k + 1) / 2; }

// Column k of a group (Shift: 0 for the first group, 8 for the second),
// or, for a column past a narrow block's w (whose masked load reads
// nothing), the group's first column: no pointer is formed past p.
template <bool Narrow, int Shift>
HALFMEX_INLINE const double* column(const double* g, Dim s, int k, Dim w) {
    return Narrow && k >= w ? g : g + offset(k, s) + Shift * k;
}

// Blocks with at least kPrefetchRows rows above them prefetch each column
// kAhead doubles ahead, one line a step: there p comes from L3 or memory.
// Over a column's last kAhead rows they prefetch the first rows of the
// next block's columns instead, which would otherwise start cold.
const Dim kPrefetchRows = 512;
const Dim kAhead = 64;

HALFMEX_INLINE void prefetch(const double* a) {
    _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
}

// Line t (rows 8t..8t+7) of each column of the next block's first
// `groups` groups, whose first column starts at next with s rows above it.
HALFMEX_INLINE void prefetchHeads(const double* next, Dim s, int groups, Dim t) {
    for (int k = 0; k < 8; ++k) {
        if (groups >= 1) prefetch(next + offset(k, s) + 8 * t);
        if (groups >= 2) prefetch(next + offset(8, s) + offset(k, s) + 8 * k + 8 * t);
        if (groups >= 3) prefetch(next + offset(16, s) + offset(k, s) + 16 * k + 8 * t);
        if (groups >= 4) prefetch(next + offset(24, s) + offset(k, s) + 24 * k + 8 * t);
    }
}

// Column k of a group, rows r..r+7 of it, and its products: its term in y
// (rows r..r+7, in column order) and its chain's (its product with x[r..r+7]).
template <bool Narrow, bool Prefetch, int Shift>
HALFMEX_INLINE void columnStep(const double* g, Dim s, int k, Dim w, Dim r, const double* xb,
                               const __m512d& xr, __m512d& yr, __m512d* products) {
    const double* c = column<Narrow, Shift>(g, s, k, w) + r;
    if (Prefetch) prefetch(c + kAhead);
    const __m512d v = Narrow ? loadIn(k < w ? 0xff : 0, c) : load(c);
    yr = add(yr, mul(v, _mm512_set1_pd(xb[k])));
    products[k] = mul(v, xr);
}

// Rows r..r+7 of the eight columns of a group: their terms into yr in
// column order, their products with x[r..r+7] into the group's chains.
// xb holds the group's x (0 past w in a narrow block, whose columns past w
// load nothing: they add +0 to y, and to lanes of chains never stored).
template <bool Narrow, bool Prefetch, int Shift>
HALFMEX_STEP void groupStep(const double* g, Dim s, Dim w, Dim r, const double* xb,
                              const __m512d& xr, __m512d& yr, __m512d& acc) {
    __m512d products[8];
    columnStep<Narrow, Prefetch, Shift>(g, s, 0, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 1, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 2, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 3, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 4, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 5, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 6, w, r, xb, xr, yr, products);
    columnStep<Narrow, Prefetch, Shift>(g, s, 7, w, r, xb, xr, yr, products);
    addTransposed(acc, products);
}

// Rows from..to-1 above a block of Groups groups at s = c0 (steps of 8).
// xb is x + c0 in whole blocks: y's stores may alias it, so its
// broadcasts are loaded in every step, as memory operands of the
// multiplies, and no register holds them.
template <int Groups, bool Narrow, bool Prefetch>
HALFMEX_STEP void rowsAbove(const double* g0, const double* g1, Dim s, Dim w, Dim from, Dim to,
                              const double* x, const double* xb, double* y, __m512d& acc0,
                              __m512d& acc1) {
    for (Dim r = from; r < to; r += 8) {
        const __m512d xr = _mm512_loadu_pd(x + r);
        __m512d yr = _mm512_loadu_pd(y + r);
        groupStep<Narrow, Prefetch, 0>(g0, s, w, r, xb, xr, yr, acc0);
        if (Groups == 2) groupStep<false, Prefetch, 8>(g1, s, 8, r, xb + 8, xr, yr, acc1);
        _mm512_storeu_pd(y + r, yr);
    }
}

// All rows above the block. next is where the next block's columns start,
// nextGroups how many of its groups are whole (0 when none follows).
template <int Groups, bool Narrow>
HALFMEX_STEP void allRowsAbove(const double* g0, const double* g1, Dim s, Dim w, const double* x,
                                 const double* xb, const double* next, int nextGroups, double* y,
                                 __m512d& acc0, __m512d& acc1) {
    const Dim rows = s;
    if (Narrow || rows < kPrefetchRows) {
        rowsAbove<Groups, Narrow, false>(g0, g1, s, w, 0, rows, x, xb, y, acc0, acc1);
        return;
    }
    const Dim tail = rows - kAhead;
    rowsAbove<Groups, Narrow, true>(g0, g1, s, w, 0, tail, x, xb, y, acc0, acc1);
    for (Dim r = tail; r < rows; r += 8) {
        prefetchHeads(next, s + 8 * Groups, nextGroups, (r - tail) / 8);
        rowsAbove<Groups, Narrow, false>(g0, g1, s, w, r, r + 8, x, xb, y, acc0, acc1);
    }
}

// The triangle of a group whose first row and column is R (its column k is
// R + k + 1 long, starting at g + offset(k, s) + Shift * k with s the
// block's c0), of which the first w columns count. acc comes in as the
// chains of its columns over the rows above R and leaves as y[R..R+7] up
// to the group's last column: row R+i of column k counts in k's chain when
// i <= k, then in y[R+i] when i < k. xb holds x[R..R+7] (0 past w).
template <bool Narrow, int Shift>
HALFMEX_STEP __m512d triangle(const double* g, Dim s, Dim w, const double* xb, __m512d acc) {
    const double* t = g + s + Shift;
    __m512d v[8];
    v[0] = loadIn(firstLanes(1), column<Narrow, Shift>(t, s, 0, w));
    v[1] = loadIn(Narrow && 1 >= w ? 0 : firstLanes(2), column<Narrow, Shift>(t, s, 1, w));
    v[2] = loadIn(Narrow && 2 >= w ? 0 : firstLanes(3), column<Narrow, Shift>(t, s, 2, w));
    v[3] = loadIn(Narrow && 3 >= w ? 0 : firstLanes(4), column<Narrow, Shift>(t, s, 3, w));
    v[4] = loadIn(Narrow && 4 >= w ? 0 : firstLanes(5), column<Narrow, Shift>(t, s, 4, w));
    v[5] = loadIn(Narrow && 5 >= w ? 0 : firstLanes(6), column<Narrow, Shift>(t, s, 5, w));
    v[6] = loadIn(Narrow && 6 >= w ? 0 : firstLanes(7), column<Narrow, Shift>(t, s, 6, w));
    v[7] = loadIn(Narrow && 7 >= w ? 0 : firstLanes(8), column<Narrow, Shift>(t, s, 7, w));
    const __m512d xr = _mm512_loadu_pd(xb);
    __m512d products[8];
    products[0] = mulIn(firstLanes(1), v[0], xr);
    products[1] = mulIn(firstLanes(2), v[1], xr);
    products[2] = mulIn(firstLanes(3), v[2], xr);
    products[3] = mulIn(firstLanes(4), v[3], xr);
    products[4] = mulIn(firstLanes(5), v[4], xr);
    products[5] = mulIn(firstLanes(6), v[5], xr);
    products[6] = mulIn(firstLanes(7), v[6], xr);
    products[7] = mul(v[7], xr);
    addTransposed(acc, products);
    // Past w, v is 0 and so is xb: the products are +0.
    acc = add(acc, mulIn(firstLanes(1), v[1], _mm512_set1_pd(xb[1])));
    acc = add(acc, mulIn(firstLanes(2), v[2], _mm512_set1_pd(xb[2])));
    acc = add(acc, mulIn(firstLanes(3), v[3], _mm512_set1_pd(xb[3])));
    acc = add(acc, mulIn(firstLanes(4), v[4], _mm512_set1_pd(xb[4])));
    acc = add(acc, mulIn(firstLanes(5), v[5], _mm512_set1_pd(xb[5])));
    acc = add(acc, mulIn(firstLanes(6), v[6], _mm512_set1_pd(xb[6])));
    acc = add(acc, mulIn(firstLanes(7), v[7], _mm512_set1_pd(xb[7])));
    return acc;
}

// The block of 8 * Groups columns at c0, or, Narrow, of its first w < 8
// columns, which end p. nextGroups: the whole groups of the block after
// it, whose columns it prefetches. Inlined into the kernel: a call per
// block is slower where the blocks are short.
template <int Groups, bool Narrow>
HALFMEX_STEP void block(const double* p, const double* x, Dim c0, Dim w, int nextGroups, double* y) {
    const double* g0 = p + c0 * (c0 + 1) / 2;
    // No pointer past p: a narrow block ends it.
    const double* g1 = Narrow ? g0 : g0 + offset(8, c0);
    const double* next = Narrow ? g0 : g0 + offset(8 * Groups, c0);
    // The narrow block's x, 0 past w: nothing past x is read.
    double xs[8];
    if (Narrow) _mm512_storeu_pd(xs, loadIn(firstLanes(w), x + c0));
    const double* xb = Narrow ? xs : x + c0;
    // Local chains: y's stores could alias them otherwise.
    __m512d acc0 = _mm512_setzero_pd(), acc1 = _mm512_setzero_pd();
    allRowsAbove<Groups, Narrow>(g0, g1, c0, w, x, xb, next, nextGroups, y, acc0, acc1);
    __m512d y0 = triangle<Narrow, 0>(g0, c0, w, xb, acc0);
    if (Narrow) {
        _mm512_mask_storeu_pd(y + c0, firstLanes(w), y0);
        return;
    }
    if (Groups == 2) {
        // Rows c0..c0+7 of the second group: its terms in y[c0..c0+7] after
        // the first group's, its chains' rows before its triangle.
        groupStep<false, false, 8>(g1, c0, 8, c0, xb + 8, _mm512_loadu_pd(xb), y0, acc1);
    }
    // Stored before the second group's triangle, which then need not keep
    // y0 live beside its own vectors.
    _mm512_storeu_pd(y + c0, y0);
    if (Groups == 2) _mm512_storeu_pd(y + c0 + 8, triangle<false, 8>(g1, c0, 8, xb + 8, acc1));
}

// Blocks of 32 columns (four groups) where p streams from memory, from
// n = kWideFrom: more columns read at once keep more lines in flight.
// Where p sits in a cache their step is slower than two 16-column ones,
// so the narrower blocks keep their own code. g[h] is group h's first
// column (its column k at g[h] + offset(k, c0) + 8hk), acc[h] its chains.
const Dim kWideFrom = 2800;

template <bool Prefetch>
HALFMEX_STEP void wideRowsAbove(const double* const* g, Dim s, Dim from, Dim to, const double* x,
                                  const double* xb, double* y, __m512d* acc) {
    for (Dim r = from; r < to; r += 8) {
        const __m512d xr = _mm512_loadu_pd(x + r);
        __m512d yr = _mm512_loadu_pd(y + r);
        groupStep<false, Prefetch, 0>(g[0], s, 8, r, xb, xr, yr, acc[0]);
        groupStep<false, Prefetch, 8>(g[1], s, 8, r, xb + 8, xr, yr, acc[1]);
        groupStep<false, Prefetch, 16>(g[2], s, 8, r, xb + 16, xr, yr, acc[2]);
        groupStep<false, Prefetch, 24>(g[3], s, 8, r, xb + 24, xr, yr, acc[3]);
        _mm512_storeu_pd(y + r, yr);
    }
}

// Rows c0 + 8I.. + 7 of the groups after group I: their terms in those
// rows of y (yi) after group I's, their chains' rows before their own
// triangles.
template <int I>
HALFMEX_STEP void wideSquaresAfter(const double* const* g, Dim c0, const double* xb, __m512d& yi,
                                     __m512d* acc) {
    const Dim r = c0 + 8 * I;
    const __m512d xr = _mm512_loadu_pd(xb + 8 * I);
    if (I < 1) groupStep<false, false, 8>(g[1], c0, 8, r, xb + 8, xr, yi, acc[1]);
    if (I < 2) groupStep<false, false, 16>(g[2], c0, 8, r, xb + 16, xr, yi, acc[2]);
    if (I < 3) groupStep<false, false, 24>(g[3], c0, 8, r, xb + 24, xr, yi, acc[3]);
}

// The block of 32 columns at c0; nextGroups as in block. Each group's
// rows of y are its triangle, then the later groups' terms.
HALFMEX_STEP void wideBlock(const double* p, const double* x, Dim c0, int nextGroups, double* y) {
    const double* g[4];
    g[0] = p + c0 * (c0 + 1) / 2;
    g[1] = g[0] + offset(8, c0);
    g[2] = g[0] + offset(16, c0);
    g[3] = g[0] + offset(24, c0);
    const double* next = g[0] + offset(32, c0);
    const double* xb = x + c0;
    __m512d acc[4];
    for (int h = 0; h < 4; ++h) acc[h] = _mm512_setzero_pd();
    // Where p streams from memory, short columns come from memory too: the
    // wide blocks prefetch from kAhead rows, not from kPrefetchRows.
    if (c0 < kAhead) {
        wideRowsAbove<false>(g, c0, 0, c0, x, xb, y, acc);
    } else {
        const Dim tail = c0 - kAhead;
        wideRowsAbove<true>(g, c0, 0, tail, x, xb, y, acc);
        for (Dim r = tail; r < c0; r += 8) {
            prefetchHeads(next, c0 + 32, nextGroups, (r - tail) / 8);
            wideRowsAbove<false>(g, c0, r, r + 8, x, xb, y, acc);
        }
    }
    __m512d yi = triangle<false, 0>(g[0], c0, 8, xb, acc[0]);
    wideSquaresAfter<0>(g, c0, xb, yi, acc);
    _mm512_storeu_pd(y + c0, yi);
    yi = triangle<false, 8>(g[1], c0, 8, xb + 8, acc[1]);
    wideSquaresAfter<1>(g, c0, xb, yi, acc);
    _mm512_storeu_pd(y + c0 + 8, yi);
    yi = triangle<false, 16>(g[2], c0, 8, xb + 16, acc[2]);
    wideSquaresAfter<2>(g, c0, xb, yi, acc);
    _mm512_storeu_pd(y + c0 + 16, yi);
    _mm512_storeu_pd(y + c0 + 24, triangle<false, 24>(g[3], c0, 8, xb + 24, acc[3]));
}

// The blocks after the 32-column ones: the avx512 schedule from c0.
HALFMEX_STEP void narrowerBlocks(const double* p, const double* x, Dim n, Dim c0, double* y) {
    for (; c0 + 16 <= n; c0 += 16) {
        // The whole groups after this block, at most 2: a minimum, not a
        // branch on c0, which GCC's -O3 would split the loop at.
        const Dim after = (n - c0 - 16) / 8;
        block<2, false>(p, x, c0, 16, static_cast<int>(after < 2 ? after : 2), y);
    }
    if (c0 + 8 <= n) {
        block<1, false>(p, x, c0, 8, 0, y);
        c0 += 8;
    }
    if (c0 < n) block<1, true>(p, x, c0, n - c0, 0, y);
}

// The kernel from n = kWideFrom: 32-column blocks while 32 columns
// remain, then the narrower ones. A call of its own, so that its code
// leaves the registers and the layout of the kernel for smaller n as they
// are: inlined, it made that slower.
HALFMEX_NOINLINE void multiplyWide(const double* p, const double* x, Dim n, double* y) {
    Dim c0 = 0;
    for (; c0 + 32 <= n; c0 += 32) {
        const Dim after = (n - c0 - 32) / 8;
        wideBlock(p, x, c0, static_cast<int>(after < 4 ? after : 4), y);
    }
    narrowerBlocks(p, x, n, c0, y);
}

}  // namespace

void multiplyPackedAvx512(const double* p, const double* x, Dim n, double* y) {
    // The rows above each block: y[0..c0-1] are set by the blocks before.
    if (n >= kWideFrom) {
        multiplyWide(p, x, n, y);
        return;
    }
    narrowerBlocks(p, x, n, 0, y);
}

}  // namespace halfmex

#undef HALFMEX_PIN_ZMM
#include "isa_end.hpp"
#endif
