// The public entry points: packUpper, and multiplyPacked and its reference
// in the defined floating-point mode. Each is compiled for the baseline and
// first checks what the build is compiled for (built_for.hpp).
#include "strict_fp.hpp"

#include "packed.hpp"

#include <cstring>

#include "built_for.hpp"
#include "dispatch.hpp"
#include "fp_mode.hpp"
#include "variants.hpp"
#include "pack_sse2.hpp"

// The builtin, not glibc's memcpy: with _FORTIFY_SOURCE that is a function
// forced inline, compiled for the command line's target, which code for
// the baseline cannot inline.
#if defined(__GNUC__) || defined(__clang__)
#define HALFMEX_COPY __builtin_memcpy
#define HALFMEX_RARE __attribute__((noinline, cold))
#else
#define HALFMEX_COPY std::memcpy
#define HALFMEX_RARE
#endif

namespace halfmex {
namespace {

// Column c's rows 0..c are contiguous in both arrays; memcpy keeps every
// bit, signalling NaN payloads included, even where doubles would pass
// through x87 registers, and runs on every CPU.
HALFMEX_BASELINE void copyColumns(const double* a, Dim n, double* out) {
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        HALFMEX_COPY(out + i, a + c * n, static_cast<std::size_t>(c + 1) * sizeof(double));
        i += c + 1;
    }
}

void multiplyChosen(const double* p, const double* x, Dim n, double* y) {
    const MultiplyKernel kernel = chosenKernel();
    const DefinedFpMode mode;
    kernel(p, x, n, y);
}

void multiplyReference(const double* p, const double* x, Dim n, double* y) {
    const DefinedFpMode mode;
    multiplyPackedWalk(p, x, n, y);
}

// Where the CPU lacks what the build computes with, y is NaN, as integer
// stores, rather than the process dying; otherwise kernel computes it. Out
// of line, so that the entry points' usual path is a check and a jump.
HALFMEX_BASELINE HALFMEX_RARE void multiplyAsked(const double* p, const double* x, Dim n,
                                                 double* y, MultiplyKernel kernel) {
    if (!lackedInstructions()) return kernel(p, x, n, y);
    const unsigned long long nan = 0x7ff8000000000000ULL;
    for (Dim m = 0; m < n; ++m) HALFMEX_COPY(y + m, &nan, sizeof nan);
}

}  // namespace

HALFMEX_BASELINE void packUpper(const double* a, Dim n, double* out) {
#if HALFMEX_PACK_SSE2
    if (!lackedInstructions()) return packUpperSse2(a, n, out);
#endif
    copyColumns(a, n, out);
}

HALFMEX_BASELINE void multiplyPacked(const double* p, const double* x, Dim n, double* y) {
    if (knownToRunHere()) return multiplyChosen(p, x, n, y);
    multiplyAsked(p, x, n, y, multiplyChosen);
}

HALFMEX_BASELINE void multiplyPackedReference(const double* p, const double* x, Dim n, double* y) {
    if (knownToRunHere()) return multiplyReference(p, x, n, y);
    multiplyAsked(p, x, n, y, multiplyReference);
}

}  // namespace halfmex
