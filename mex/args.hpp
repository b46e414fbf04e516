// Argument checks shared by both gateways, compiled into each. Every check
// that fails raises an error through the host and does not return; no
// object with a destructor is alive at that point. Messages do not name the
// function: hosts show that beside them.
#ifndef HALFMEX_ARGS_HPP
#define HALFMEX_ARGS_HPP

// Unwind tables for the gateway's frames, which the host's errors unwind
// through; first, before any function.
#include "unwind_tables.hpp"

// Flush-to-zero set while the plug-in loads, undone as it loads.
#include "plugin_load.hpp"

// The gateways are built with the core, under the same rules.
#include "strict_fp.hpp"

#include "hooks.hpp"
#include "packed.hpp"

#include <cstring>
#include <limits>

#include "mex.h"


namespace halfmex {
namespace {

// "fn:what" in the caller's buffer; both parts are this file's literals.
inline const char* errorId(char (&buf)[64], const char* fn, const char* what) {
    const std::size_t f = std::strlen(fn), w = std::strlen(what);
    if (f + 1 + w >= sizeof buf) return fn;
    std::memcpy(buf, fn, f);
    buf[f] = ':';
    std::memcpy(buf + f + 1, what, w + 1);
    return buf;
}

inline const char* plural(long long count) { return count == 1 ? "" : "s"; }

inline void requireCounts(const char* fn, int nlhs, int nrhs, int inputs, const char* usage) {
    char id[64];
    if (nrhs != inputs)
        mexErrMsgIdAndTxt(errorId(id, fn, "nargin"), "%d input%s expected (%s); %d given.", inputs,
                          plural(inputs), usage, nrhs);
    if (nlhs > 1)
        mexErrMsgIdAndTxt(errorId(id, fn, "nargout"), "one output is returned; %d requested.",
                          nlhs);
}

inline void requireFullRealDouble(const char* fn, const mxArray* a, const char* name) {
    if (mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a)) return;
    char id[64];
    const char* cls = mxGetClassName(a);
    if (std::strcmp(cls, "function_handle") == 0)
        mexErrMsgIdAndTxt(errorId(id, fn, "type"),
                          "%s must be a full real double array, but it is a function handle.",
                          name);
    if (std::strcmp(cls, "inline") == 0)
        mexErrMsgIdAndTxt(errorId(id, fn, "type"),
                          "%s must be a full real double array, but it is an inline function.",
                          name);
    // Arrays of data by their class name; any other class is an object.
    static const char* const arrays[] = {"double", "single", "int8",  "uint8",  "int16",
                                         "uint16", "int32",  "uint32", "int64", "uint64",
                                         "logical", "char",  "cell",   "struct"};
    const char* kind = "object";
    for (std::size_t k = 0; k < sizeof arrays / sizeof arrays[0]; ++k)
        if (std::strcmp(cls, arrays[k]) == 0) kind = "array";
    const char* sparse = mxIsSparse(a) ? "sparse " : "";
    const char* complex = mxIsComplex(a) ? "complex " : "";
    const char* first = *sparse ? sparse : *complex ? complex : cls;
    const char* article = first[0] && std::strchr("aeio", first[0]) ? "an" : "a";
    mexErrMsgIdAndTxt(errorId(id, fn, "type"),
                      "%s must be a full real double array, but it is %s %s%s%s %s.", name,
                      article, sparse, complex, cls, kind);
}

// Whether a length fits the mwSize this gateway is compiled with: 32 bits
// in a MATLAB build with -compatibleArrayDims, even on a 64-bit host.
inline bool fitsSize(Dim length) {
    return length >= 0 && static_cast<unsigned long long>(length) <=
                              static_cast<unsigned long long>(std::numeric_limits<mwSize>::max());
}

inline void requireFitsSize(const char* fn, Dim length, const char* what) {
    if (fitsSize(length)) return;
    char id[64];
    mexErrMsgIdAndTxt(errorId(id, fn, "size"),
                      "%s = %lld is more than this build's array size type holds (%llu); build "
                      "it with 64-bit sizes (build_halfmex does; with mex, -largeArrayDims).",
                      what, static_cast<long long>(length),
                      static_cast<unsigned long long>(std::numeric_limits<mwSize>::max()));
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

#endif
