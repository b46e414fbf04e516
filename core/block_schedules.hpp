// The block schedules of the faster variants, said once here, and what
// they share. Included inside each variant's kernel region, so everything
// here is compiled for that variant's instruction set, with internal
// linkage: no inline function compiled for one instruction set can stand
// in for another's at link time.
//
// Every variant splits the columns, left to right, into blocks of
// consecutive columns. For the rows above a block, each row r gets the
// block's column terms S(r, c) x[c] one at a time in column order, and each
// column's dot product over those rows runs in its own chain in row order:
// as many independent chains as the block has columns, where the plain
// walk has one. Then the triangle inside the block: in a block at c0,
// y[c0+i] is column c0+i's chain continued down to its diagonal, then the
// terms S(c0+i, c0+j) x[c0+j] for j = i+1, i+2, ... in order. So every
// y[m] receives its terms one at a time in increasing column order,
// starting from +0, and any left-to-right split into column blocks keeps
// the sum bit for bit, whatever the blocks' widths.
//
// The schedules:
// - blocked (multiply_blocked.cpp): the first n % 8 columns as the plain
//   walk, then blocks of 8 columns whose triangles take the plain walk.
// - sse2 and avx (multiply_sse2.cpp, multiply_avx.cpp), through
//   multiplyInVectorBlocks below: blocks of 8 columns, the first n % 8 of
//   them as a narrower block at c0 = 0; n < 8 as the plain walk.
// - avx2 (multiply_avx2.cpp): the first n % 4 columns as a narrow quad
//   (four columns) at c0 = 0, then blocks of two quads, then one quad if
//   four columns remain; n < 4 as the plain walk. From n = 2500, blocks of
//   eight quads (32 columns) while 32 columns remain, then the same.
// - avx512 (multiply_avx512.cpp): from n = 2800, blocks of 32 columns
//   (four groups of 8) while 32 columns remain; then blocks of 16 columns
//   (two groups of 8, so that two chains run side by side), then one of 8
//   if 8 columns remain, then the last n % 8 columns as one narrow block,
//   read through masks.
#include "strict_fp.hpp"

#if !defined(HALFMEX_IN_ISA_REGION) || !defined(HALFMEX_PACKED_HPP)
#error "halfmex: include packed.hpp, then isa_begin.hpp, then block_schedules.hpp"
#endif
#ifndef HALFMEX_BLOCK_SCHEDULES_HPP
#define HALFMEX_BLOCK_SCHEDULES_HPP

namespace halfmex {
namespace {

// sum + a*b, the product rounded to a double before the add, never fused
// with it. Nothing returns a double: 32-bit x86 returns one in x87's st(0)
// wherever a call is not inlined.
HALFMEX_INLINE void addProduct(double& sum, double a, double b) {
    double v = a * b;
    HALFMEX_PIN(v);
    sum = sum + v;
}

// Column c of the plain walk from row `top` down: y[r] for top <= r < c gets
// its term of column c, and y[c] = dot + its terms of rows top..c.
HALFMEX_INLINE void walkColumnFrom(const double* col, const double* x, Dim top, Dim c, double dot,
                                   double* y) {
    const double xc = x[c];
    for (Dim r = top; r < c; ++r) {
        addProduct(y[r], col[r], xc);
        addProduct(dot, col[r], x[r]);
    }
    addProduct(dot, col[c], xc);
    y[c] = dot;
}

// Of `rows` rows of column j in a block w columns wide, how many count:
// all of them, or none for a column past w.
HALFMEX_INLINE Dim countedRows(Dim j, Dim w, Dim rows) { return j < w ? rows : 0; }

// The sse2 and avx schedule. block(col, x, c0, w, y) does the block of
// w <= B columns at c0 whose columns start at col[0..B-1]: the rows above
// it and its triangle, setting y[c0..c0+B-1]. A vector block reads B rows
// of every one of its B columns, up to B - 1 past the end of each column
// but the last, and x[c0..c0+B-1]: inside p and x for every block when
// n >= B, which is why the first n % B columns are a block at c0 = 0 whose
// columns past w stand where they would in a B x B matrix (inside p,
// masked by block), and why smaller n take the plain walk.
typedef void BlockKernel(const double* const* col, const double* x, Dim c0, Dim w, double* y);

template <Dim B>
HALFMEX_STEP void multiplyInVectorBlocks(const double* p, const double* x, Dim n, double* y,
                                           BlockKernel* block) {
    double zero;
    HALFMEX_ZERO(zero);
    for (Dim m = 0; m < n; ++m) y[m] = zero;
    if (n < B) {
        const double* next = p;
        for (Dim c = 0; c < n; next += c + 1, ++c) walkColumnFrom(next, x, 0, c, zero, y);
        return;
    }
    const double* col[B];
    const Dim head = n % B;
    if (head != 0) {
        for (Dim j = 0; j < B; ++j) col[j] = p + j * (j + 1) / 2;
        block(col, x, 0, head, y);
    }
    const double* next = p + head * (head + 1) / 2;
    for (Dim c0 = head; c0 < n; c0 += B) {
        for (Dim j = 0; j < B; ++j) {
            col[j] = next;
            next += c0 + j + 1;
        }
        block(col, x, c0, B, y);
    }
}

}  // namespace
}  // namespace halfmex

#endif
