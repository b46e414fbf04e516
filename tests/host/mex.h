/* The MEX interface as our stand-in host provides it: just what the
   gateways use. Plug-ins built against this header run only in this host;
   for MATLAB or Octave they are built against the host's own mex.h. */
#ifndef HALFMEX_HOST_MEX_H
#define HALFMEX_HOST_MEX_H

#include <stddef.h>

#if defined(_WIN32) && defined(HALFMEX_BUILDING_HOST)
#define HALFMEX_HOST_API __declspec(dllexport)
#else
#define HALFMEX_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostArray mxArray;
/* MX_COMPAT_32 builds the host and its plug-ins with 32-bit sizes, as a
   MATLAB build with -compatibleArrayDims has them on a 64-bit machine. */
#ifdef MX_COMPAT_32
typedef int mwSize;
typedef int mwIndex;
typedef int mwSignedIndex;
#else
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
#endif
typedef enum { mxREAL, mxCOMPLEX } mxComplexity;
typedef double mxDouble;

/* libmx */
HALFMEX_HOST_API double* mxGetPr(const mxArray* a);
/* The interleaved-complex API's name for the real doubles of a real array. */
HALFMEX_HOST_API mxDouble* mxGetDoubles(const mxArray* a);
HALFMEX_HOST_API size_t mxGetM(const mxArray* a);
HALFMEX_HOST_API size_t mxGetN(const mxArray* a); /* product of all dimensions after the first */
HALFMEX_HOST_API size_t mxGetNumberOfElements(const mxArray* a);
HALFMEX_HOST_API int mxIsDouble(const mxArray* a);
HALFMEX_HOST_API int mxIsComplex(const mxArray* a);
HALFMEX_HOST_API int mxIsSparse(const mxArray* a);
HALFMEX_HOST_API const char* mxGetClassName(const mxArray* a);
HALFMEX_HOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);

/* libmex: raises the error in the host and does not return. */
HALFMEX_HOST_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

/* The entry point that every plug-in exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
