// AVX2 variant, in the avx2 schedule of block_schedules.hpp: four rows per
// step, the block's columns in quads of four. Column terms go into y four
// rows at a time; each quad's dot chains live in a vector, one lane per
// column, fed from 4x4 transposes of the products so that each lane still
// adds its rows one at a time in order. AVX2 without FMA: every product is
// rounded before its add.
//
// Lanes that must not count (rows past a column's diagonal, rows below the
// block, columns past the narrow first quad) are masked after the
// multiply, so a NaN or an infinity there is dropped, and then add an exact
// +0: a no-op, since these sums start at +0 and never hold -0.
#include "strict_fp.hpp"

#include "variants.hpp"
#include "packed.hpp"

#if HALFMEX_X86
#define HALFMEX_ISA_AVX2
#include "isa_begin.hpp"
#include "block_schedules.hpp"
#include "ymm_basics.hpp"

namespace halfmex {
namespace {

HALFMEX_INLINE __m256d add(const __m256d& a, const __m256d& b) { return _mm256_add_pd(a, b); }

// x[j] in every lane, straight from memory: a load, no shuffle.
HALFMEX_INLINE __m256d broadcast(const double* a) { return _mm256_broadcast_sd(a); }

// A quad of a block at s = c0, q quads into it: with s + 1 elements in the
// block's first column, the quad's columns start at g, g + s + k + 1,
// g + 2s + 2k + 3 and g + 3s + 3k + 6 (k = 4q), so one base pointer and s
// reach all four.
HALFMEX_INLINE const double* quadColumn(const double* g, Dim s, Dim k, int j) {
    return g + j * s + j * k + j * (j + 1) / 2;
}

// The broadcasts of a quad's x for its columns' terms: loaded from x in
// every step (a load each, no shuffle), or Held in registers through a
// loop, which spares the loads where registers allow.
struct FromMemory {
    const double* x;
    HALFMEX_INLINE __m256d operator[](int j) const { return broadcast(x + j); }
};

struct Held {
    __m256d v[4];
    explicit Held(const double* x) {
        v[0] = broadcast(x);
        v[1] = broadcast(x + 1);
        v[2] = broadcast(x + 2);
        v[3] = broadcast(x + 3);
    }
    HALFMEX_INLINE const __m256d& operator[](int j) const { return v[j]; }
};

// Rows r..r+3 of a quad: its columns' terms into yr in column order (xq:
// the broadcasts of the quad's x), their products with x[r..r+3] (xr) into
// acc; Masked, only the rows in `rows` count in acc.
template <bool Masked, class Broadcasts>
HALFMEX_STEP void quadStep(const double* g, Dim s, Dim k, Dim r, const Broadcasts& xq,
                           const __m256d& xr, const __m256d& rows, __m256d& yr, __m256d& acc) {
    __m256d v[4];
    v[0] = load(quadColumn(g, s, k, 0) + r);
    v[1] = load(quadColumn(g, s, k, 1) + r);
    v[2] = load(quadColumn(g, s, k, 2) + r);
    v[3] = load(quadColumn(g, s, k, 3) + r);
    yr = add(yr, mul(v[0], xq[0]));
    yr = add(yr, mul(v[1], xq[1]));
    yr = add(yr, mul(v[2], xq[2]));
    yr = add(yr, mul(v[3], xq[3]));
    addChains<Masked>(v[0], v[1], v[2], v[3], xr, rows, acc);
}

// Column j's term, or +0 for a column past w.
template <bool Whole>
HALFMEX_INLINE __m256d keepColumn(const __m256d& term, Dim j, Dim w) {
    return Whole ? term : keep(term, firstLanes(j < w ? 4 : 0));
}

// The triangle of a quad at row and column R = s + k (its column j is
// R + j + 1 long): acc comes in as its columns' chains over the rows
// above R and leaves as y[R..R+3]. By symmetry lane i adds S(R+i, R+j)
// x[R+j] for j = 0..3 in order: column j of the quad's full square, whose
// rows 0..j are column j's and whose rows past j are row j of the
// triangle (a transpose). Only the first w columns count (w < 4 in the
// narrow first quad, whose other columns stand where they would in a 4x4
// matrix, inside p); Whole: w is 4.
template <bool Whole>
HALFMEX_STEP __m256d quadTriangle(const double* g, Dim s, Dim k, Dim w, const double* xq,
                                    const __m256d& acc) {
    const Dim R = s + k;
    __m256d v[4], t[4];
    v[0] = _mm256_loadu_pd(quadColumn(g, s, k, 0) + R);
    v[1] = _mm256_loadu_pd(quadColumn(g, s, k, 1) + R);
    v[2] = _mm256_loadu_pd(quadColumn(g, s, k, 2) + R);
    v[3] = _mm256_loadu_pd(quadColumn(g, s, k, 3) + R);
    transposeFour(v, t);
    __m256d f[4];
    f[0] = _mm256_blend_pd(v[0], t[0], 0xe);
    f[1] = _mm256_blend_pd(v[1], t[1], 0xc);
    f[2] = _mm256_blend_pd(v[2], t[2], 0x8);
    f[3] = v[3];
    __m256d y = acc;
    y = add(y, keepColumn<Whole>(mul(f[0], broadcast(xq)), 0, w));
    y = add(y, keepColumn<Whole>(mul(f[1], broadcast(xq + 1)), 1, w));
    y = add(y, keepColumn<Whole>(mul(f[2], broadcast(xq + 2)), 2, w));
    y = add(y, keepColumn<Whole>(mul(f[3], broadcast(xq + 3)), 3, w));
    return y;
}

HALFMEX_INLINE void prefetch(const double* a) {
    _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
}

// Quads Q..Count-1 of a run of Count consecutive quads of a block, the
// first k0 / 4 quads into it (gq[i], acc[i]: quad i of the run's first
// column and chains), in order, one call each, as a recursion that the
// compiler unrolls at any optimisation level: -O2 keeps the vectors of a
// loop over an array in memory.
template <int Q, int Count>
struct EachQuad {
    // Rows r..r+3 of those quads (Masked: only the rows in `rows` count in
    // their chains).
    template <bool Masked>
    static HALFMEX_STEP void step(const double* const* gq, Dim s, Dim k0, Dim r,
                                    const double* xb, const __m256d& xr, const __m256d& rows,
                                    __m256d& yr, __m256d* acc) {
        const Dim k = k0 + 4 * Q;
        const FromMemory xq = {xb + k};
        quadStep<Masked>(gq[Q], s, k, r, xq, xr, rows, yr, acc[Q]);
        EachQuad<Q + 1, Count>::template step<Masked>(gq, s, k0, r, xb, xr, rows, yr, acc);
    }

    // The line of each of their columns that holds row r.
    static HALFMEX_INLINE void prefetchRow(const double* const* gq, Dim s, Dim k0, Dim r) {
        const Dim k = k0 + 4 * Q;
        prefetch(quadColumn(gq[Q], s, k, 0) + r);
        prefetch(quadColumn(gq[Q], s, k, 1) + r);
        prefetch(quadColumn(gq[Q], s, k, 2) + r);
        prefetch(quadColumn(gq[Q], s, k, 3) + r);
        EachQuad<Q + 1, Count>::prefetchRow(gq, s, k0, r);
    }

    // A whole block's own rows from quad Q on (k0 = 0): quad Q's triangle,
    // then the later quads' terms and chains in its rows.
    static HALFMEX_STEP void diagonal(const double* const* gq, Dim s, const double* xb,
                                        double* y, __m256d* acc) {
        __m256d yq = quadTriangle<true>(gq[Q], s, 4 * Q, 4, xb + 4 * Q, acc[Q]);
        EachQuad<Q + 1, Count>::template step<false>(gq, s, 0, s + 4 * Q, xb,
                                                     _mm256_loadu_pd(xb + 4 * Q), firstLanes(4),
                                                     yq, acc);
        _mm256_storeu_pd(y + s + 4 * Q, yq);
        EachQuad<Q + 1, Count>::diagonal(gq, s, xb, y, acc);
    }
};

template <int Count>
struct EachQuad<Count, Count> {
    template <bool Masked>
    static HALFMEX_INLINE void step(const double* const*, Dim, Dim, Dim, const double*,
                                    const __m256d&, const __m256d&, __m256d&, __m256d*) {}
    static HALFMEX_INLINE void prefetchRow(const double* const*, Dim, Dim, Dim) {}
    static HALFMEX_INLINE void diagonal(const double* const*, Dim, const double*, double*,
                                        __m256d*) {}
};

// Where p streams from memory, each column is prefetched kAhead doubles
// ahead of the step that reads it: in 64-bit builds every step (a step's
// four rows there may reach into the next line), in 32-bit builds, whose
// steps have more to load already, every other step.
const Dim kAhead = 64;
const Dim kPrefetchEvery = HALFMEX_X86_64 ? 4 : 8;

// Rows from..to-1 (whole steps) above a block at s = c0, of a run of Count
// quads (as in EachQuad). Its chains stay in registers through the loop,
// and so do the first quad's broadcasts: a step of two quads has
// registers for four of them, not eight (all eight held, GCC spills them).
template <int Count, bool Prefetch>
HALFMEX_STEP void wholeSteps(const double* const* gq, Dim s, Dim k0, Dim from, Dim to,
                               const double* x, double* y, __m256d* acc) {
    __m256d chains[Count];
    for (int q = 0; q < Count; ++q) chains[q] = acc[q];
    const double* xb = x + s;
    const Held first(xb + k0);
    const __m256d all = firstLanes(4);
    for (Dim r = from; r < to; r += 4) {
        // The lines prefetched stay inside each column (s + j + 1 long).
        if (Prefetch && r % kPrefetchEvery == 0 && r + kAhead < s)
            EachQuad<0, Count>::prefetchRow(gq, s, k0, r + kAhead);
        __m256d yr = _mm256_loadu_pd(y + r);
        const __m256d xr = _mm256_loadu_pd(x + r);
        quadStep<false>(gq[0], s, k0, r, first, xr, all, yr, chains[0]);
        EachQuad<1, Count>::template step<false>(gq, s, k0, r, xb, xr, all, yr, chains);
        _mm256_storeu_pd(y + r, yr);
    }
    for (int q = 0; q < Count; ++q) acc[q] = chains[q];
}

// The end of a block of Quads quads at c0, after its whole steps: the last
// c0 % 4 rows above it as one step masked to them, whose other rows reach
// into the block's own rows (its loads stay inside its columns, and its
// terms in those rows of y are replaced below); then its own rows.
template <int Quads>
HALFMEX_STEP void finishBlock(const double* const* gq, const double* x, Dim c0, double* y,
                                __m256d* acc) {
    const double* xb = x + c0;
    const Dim r = c0 - c0 % 4;
    if (r < c0) {
        __m256d yr = _mm256_loadu_pd(y + r);
        EachQuad<0, Quads>::template step<true>(gq, c0, 0, r, xb, _mm256_loadu_pd(x + r),
                                                firstLanes(c0 - r), yr, acc);
        _mm256_storeu_pd(y + r, yr);
    }
    EachQuad<0, Quads>::diagonal(gq, c0, xb, y, acc);
}

// Quad q of the block whose first column starts at g, c0 + 1 doubles long.
HALFMEX_INLINE const double* quadOf(const double* g, Dim c0, int q) {
    return g + q * 4 * c0 + (4 * q) * (4 * q + 1) / 2;
}

// The block of Quads quads at c0: its rows above, then its end.
template <int Quads>
HALFMEX_STEP void block(const double* g, const double* x, Dim c0, double* y) {
    const double* gq[Quads];
    __m256d acc[Quads];
    for (int q = 0; q < Quads; ++q) {
        gq[q] = quadOf(g, c0, q);
        acc[q] = _mm256_setzero_pd();
    }
    wholeSteps<Quads, false>(gq, c0, 0, 0, c0 - c0 % 4, x, y, acc);
    finishBlock<Quads>(gq, x, c0, y, acc);
}

// Blocks of 32 columns (eight quads) where p streams from memory, from
// n = kWideFrom: more columns read at once keep more lines in flight. Their
// rows above go in strips of kStrip rows, each strip in four passes of two
// quads, so that each pass keeps its chains in registers; each pass
// prefetches its columns.
const Dim kWideFrom = 2500;
const Dim kStrip = 32;

HALFMEX_STEP void wideBlock(const double* g, const double* x, Dim c0, double* y) {
    const double* gq[8];
    __m256d acc[8];
    for (int q = 0; q < 8; ++q) {
        gq[q] = quadOf(g, c0, q);
        acc[q] = _mm256_setzero_pd();
    }
    const Dim whole = c0 - c0 % 4;
    for (Dim from = 0; from < whole; from += kStrip) {
        const Dim to = from + kStrip < whole ? from + kStrip : whole;
        for (int h = 0; h < 8; h += 2) wholeSteps<2, true>(gq + h, c0, 4 * h, from, to, x, y, acc + h);
    }
    finishBlock<8>(gq, x, c0, y, acc);
}

// From column c0 on: blocks of two quads, then one.
HALFMEX_STEP void narrowBlocks(const double* p, const double* x, Dim n, Dim c0, double* y) {
    for (; c0 + 8 <= n; c0 += 8) block<2>(p + c0 * (c0 + 1) / 2, x, c0, y);
    for (; c0 < n; c0 += 4) block<1>(p + c0 * (c0 + 1) / 2, x, c0, y);
}

// The wide blocks from column c0 while 32 columns remain, then the
// narrower ones. A call of its own, which leaves the code of the kernel for
// smaller n as it is.
HALFMEX_NOINLINE void wideBlocks(const double* p, const double* x, Dim n, Dim c0, double* y) {
    for (; c0 + 32 <= n; c0 += 32) wideBlock(p + c0 * (c0 + 1) / 2, x, c0, y);
    narrowBlocks(p, x, n, c0, y);
}

HALFMEX_NOINLINE void blocks(const double* p, const double* x, Dim n, double* y) {
    // The first n % 4 columns: a narrow quad at c0 = 0.
    const Dim head = n % 4;
    if (head != 0) {
        const __m256d zero = _mm256_setzero_pd();
        _mm256_storeu_pd(y, quadTriangle<false>(p, 0, 0, head, x, zero));
    }
    if (n >= kWideFrom)
        wideBlocks(p, x, n, head, y);
    else
        narrowBlocks(p, x, n, head, y);
}

}  // namespace

void multiplyPackedAvx2(const double* p, const double* x, Dim n, double* y) {
    double zero;
    HALFMEX_ZERO(zero);
    if (n < 4) {
        for (Dim m = 0; m < n; ++m) y[m] = zero;
        const double* next = p;
        for (Dim c = 0; c < n; next += c + 1, ++c) walkColumnFrom(next, x, 0, c, zero, y);
        return;
    }
    blocks(p, x, n, y);
}

}  // namespace halfmex

#include "isa_end.hpp"
#endif
