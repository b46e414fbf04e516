// The MEX gateways' side of the argument rules (arguments.hpp): each input
// described through libmx, and a refusal raised through the host, which
// does not return; no object with a destructor is alive at that point.
#ifndef HALFMEX_ARGS_HPP
#define HALFMEX_ARGS_HPP

// The gateways are built with the core, under the same rules.
#include "strict_fp.hpp"

#include "arguments.hpp"
#include "hooks.hpp"
#include "packed.hpp"

#include <limits>

#include "mex.h"

// Octave raises a compiled function's errors as C++ exceptions, which must
// unwind through the gateway: without exceptions and unwind tables the
// first refused call aborts the host. So on ELF and on 32-bit MinGW, whose
// exceptions unwind by the same tables (64-bit Windows always has them).
#if defined(__GNUC__) && !defined(__EXCEPTIONS) && !defined(__GCC_HAVE_DWARF2_CFI_ASM) && \
    (defined(__ELF__) ||                                                                   \
     (defined(__MINGW32__) && !defined(__SEH__) && !defined(__USING_SJLJ_EXCEPTIONS__)))
#error "halfmex: -fno-exceptions with -fno-asynchronous-unwind-tables makes the host abort on the first error; drop one of them"
#endif

namespace halfmex {
namespace {

// The array's real doubles, column-major; writable for an output array.
inline double* realData(const mxArray* a) {
#if MX_HAS_INTERLEAVED_COMPLEX
    return mxGetDoubles(a);
#else
    return mxGetPr(a);
#endif
}

inline ArrayDescription describe(const mxArray* a) {
    ArrayDescription d;
    d.className = mxGetClassName(a);
    d.isComplex = mxIsComplex(a) != 0;
    d.isSparse = mxIsSparse(a) != 0;
    d.rows = mxGetM(a);
    d.columns = mxGetN(a);
    d.elements = mxGetNumberOfElements(a);
    d.data = isFullRealDouble(d) ? realData(a) : 0;
    return d;
}

// Describes the inputs when there are as many as the function takes.
inline void describeInputs(int nrhs, const mxArray* prhs[], ArrayDescription* given,
                           int takes) {
    if (nrhs != takes) return;
    for (int k = 0; k < takes; ++k) given[k] = describe(prhs[k]);
}

// The largest mwSize of this build: 32 bits wide in a MATLAB build with
// -compatibleArrayDims, even on a 64-bit host.
inline unsigned long long sizeMax() {
    return static_cast<unsigned long long>(std::numeric_limits<mwSize>::max());
}

inline bool fitsSize(Dim length) { return fitsSize(length, sizeMax()); }

inline void raise(const Refusal& r) { mexErrMsgIdAndTxt(r.id, "%s", r.message); }

}  // namespace
}  // namespace halfmex

#endif
