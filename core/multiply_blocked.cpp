// Portable variant: the block schedule in plain C++, for CPUs with no
// vector variant of their own.
#include "multiply_blocks.hpp"
#include "multiply_variants.hpp"
#include "no_contract.hpp"

namespace halfmex {

// Eight chains keep a scalar CPU's adders busy.
constexpr Dim kBlock = 8;

void multiplyPackedBlocked(const double* p, const double* x, Dim n, double* y) {
    multiplyInBlocks<kBlock>(
        p, x, n, y,
        [](const double* const* col, const double* xv, const double* xb, Dim rows, double* dot,
           double* yv) { blockRowsScalar<kBlock>(col, xv, xb, 0, rows, dot, yv); });
}

}  // namespace halfmex
