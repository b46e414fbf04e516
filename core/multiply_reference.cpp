// The plain walk, which defines every result: p front to back once, each
// element added to its row and, off the diagonal, to its mirror row.
#include "strict_fp.hpp"

#include "packed.hpp"

#include "variants.hpp"

#include "isa_begin.hpp"

namespace halfmex {

void multiplyPackedWalk(const double* p, const double* x, Dim n, double* y) {
    double zero;
    HALFMEX_ZERO(zero);
    for (Dim m = 0; m < n; ++m) y[m] = zero;
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        for (Dim r = 0; r <= c; ++r, ++i) {
            double toRow = p[i] * x[c];
            HALFMEX_PIN(toRow);
            y[r] = y[r] + toRow;
            if (r != c) {
                double toColumn = p[i] * x[r];
                HALFMEX_PIN(toColumn);
                y[c] = y[c] + toColumn;
            }
        }
    }
}

}  // namespace halfmex

#include "isa_end.hpp"
