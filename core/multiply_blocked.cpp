// Portable variant: the blocked schedule of block_schedules.hpp in plain
// C++, for CPUs with no vector variant of their own.
#include "strict_fp.hpp"

#include "variants.hpp"
#include "packed.hpp"

#include "isa_begin.hpp"
#include "block_schedules.hpp"

namespace halfmex {
namespace {

// Eight chains keep a scalar CPU's adders busy.
const Dim kBlock = 8;

// The rows above the block at c0, rows = c0 of them: to y[r] in column
// order, to dot[j] in row order.
HALFMEX_STEP void rowsAbove(const double* const* col, const double* x, const double* xb, Dim rows,
                              double* dot, double* y) {
    for (Dim r = 0; r < rows; ++r) {
        double yr = y[r];
        const double xr = x[r];
        for (Dim j = 0; j < kBlock; ++j) {
            const double v = col[j][r];
            addProduct(yr, v, xb[j]);
            addProduct(dot[j], v, xr);
        }
        y[r] = yr;
    }
}

}  // namespace

// The triangles and the first n % kBlock columns take the plain walk.
void multiplyPackedBlocked(const double* p, const double* x, Dim n, double* y) {
    double zero;
    HALFMEX_ZERO(zero);
    for (Dim m = 0; m < n; ++m) y[m] = zero;
    const Dim head = n % kBlock;
    const double* next = p;  // the start of column c, c + 1 doubles long
    for (Dim c = 0; c < head; next += c + 1, ++c) walkColumnFrom(next, x, 0, c, zero, y);
    for (Dim c0 = head; c0 < n; c0 += kBlock) {
        const double* col[kBlock];
        double dot[kBlock];
        for (Dim j = 0; j < kBlock; ++j) {
            col[j] = next;
            next += c0 + j + 1;
            dot[j] = zero;
        }
        rowsAbove(col, x, x + c0, c0, dot, y);
        for (Dim j = 0; j < kBlock; ++j) walkColumnFrom(col[j], x, c0, c0 + j, dot[j], y);
    }
}

}  // namespace halfmex

#include "isa_end.hpp"
