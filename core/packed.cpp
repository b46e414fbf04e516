// The public entry points: packUpper, and multiplyPacked and its reference
// in the defined floating-point mode.
#include "strict_fp.hpp"

#include "packed.hpp"

#include <cstring>

#include "dispatch.hpp"
#include "fp_mode.hpp"
#include "variants.hpp"
#include "pack_sse2.hpp"

namespace halfmex {

void packUpper(const double* a, Dim n, double* out) {
#if HALFMEX_PACK_SSE2
    packUpperSse2(a, n, out);
#else
    // Column c's rows 0..c are contiguous in both arrays; memcpy keeps every
    // bit, signalling NaN payloads included, even where doubles would pass
    // through x87 registers.
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        std::memcpy(out + i, a + c * n, static_cast<std::size_t>(c + 1) * sizeof(double));
        i += c + 1;
    }
#endif
}

void multiplyPacked(const double* p, const double* x, Dim n, double* y) {
    const MultiplyKernel kernel = chosenKernel();
    const DefinedFpMode mode;
    kernel(p, x, n, y);
}

void multiplyPackedReference(const double* p, const double* x, Dim n, double* y) {
    const DefinedFpMode mode;
    multiplyPackedWalk(p, x, n, y);
}

}  // namespace halfmex
