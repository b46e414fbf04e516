// The MEX gateways' side of the argument rules (arguments.hpp): each input
// described through libmx, and a refusal raised through the host, which
// does not return; no object with a destructor is alive at that point.
#ifndef HALFMEX_MEX_ARGUMENTS_HPP
#define HALFMEX_MEX_ARGUMENTS_HPP

// Unwind tables for the gateway's frames, which the host's errors unwind
// through; first, before any function.
#include "unwind_tables.hpp"

// Flush-to-zero set while the plug-in loads, undone as it loads.
#include "plugin_load.hpp"

// The gateways are built with the core, under the same rules.
#include "strict_fp.hpp"

#include "arguments.hpp"
#include "built_for.hpp"
#include "hooks.hpp"
#include "packed.hpp"

#include <limits>

#include "mex.h"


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

// First in every call, from the entry point compiled for the baseline: on a
// CPU that lacks what the gateway is compiled for, the call is refused with
// id before any other code of the gateway runs (the core checks its own).
HALFMEX_BASELINE inline void refuseOnLackingCpu(const char* id) {
    if (const char* lacked = lackedInstructions()) mexErrMsgIdAndTxt(id, "%s.", lacked);
}

}  // namespace
}  // namespace halfmex

#endif
