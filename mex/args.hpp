// Argument checks shared by both gateways, compiled into each. Every check
// that fails raises an error through the host and does not return; no
// object with a destructor is alive at that point. Messages do not name the
// function: hosts show that beside them.
#pragma once

#include <cstdio>

#include "mex.h"
#include "packed.hpp"

namespace halfmex {
namespace {

// "fn:what", built in the caller's buffer.
inline const char* errorId(char (&buf)[64], const char* fn, const char* what) {
    std::snprintf(buf, sizeof buf, "%s:%s", fn, what);
    return buf;
}

inline void requireCounts(const char* fn, int nlhs, int nrhs, int inputs, const char* usage) {
    char id[64];
    if (nrhs != inputs)
        mexErrMsgIdAndTxt(errorId(id, fn, "nargin"), "%d input%s expected (%s); %d given.", inputs,
                          inputs == 1 ? "" : "s", usage, nrhs);
    if (nlhs > 1)
        mexErrMsgIdAndTxt(errorId(id, fn, "nargout"), "one output is returned; %d requested.",
                          nlhs);
}

inline void requireFullRealDouble(const char* fn, const mxArray* a, const char* name) {
    if (mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a)) return;
    char id[64];
    mexErrMsgIdAndTxt(
        errorId(id, fn, "type"), "%s must be a full real double array, but it is a %s%s%s array.",
        name, mxIsSparse(a) ? "sparse " : "", mxIsComplex(a) ? "complex " : "", mxGetClassName(a));
}

// The array's real doubles, column-major; writable for an output array.
inline double* realData(const mxArray* a) {
#if MX_HAS_INTERLEAVED_COMPLEX
    return mxGetDoubles(a);
#else
    return mxGetPr(a);
#endif
}

// An array's row count as a Dim; callers first check that the rows hold
// data, so the count fits.
inline Dim rowCount(const mxArray* a) { return static_cast<Dim>(mxGetM(a)); }

inline long long asLong(size_t v) { return static_cast<long long>(v); }

}  // namespace
}  // namespace halfmex
