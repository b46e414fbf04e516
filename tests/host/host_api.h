/* What the stand-in host offers its own runners beyond mex.h: arrays of
   every kind a gateway may be handed, and calling a plug-in's entry point
   with errors caught. A C interface, so that it crosses DLL boundaries. */
#ifndef HALFMEX_HOST_API_H
#define HALFMEX_HOST_API_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxOBJECT_CLASS /* any other value: a function handle, an object; named by its class */
} mxClassID;

/* Numeric, logical and char arrays hold their elements in buffers of
   exactly their size, so that a read past them is caught by a sanitizer;
   an empty array has no buffer at all. Cells and structs hold nothing. */
HALFMEX_HOST_API mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls,
                                               mxComplexity complexity);
HALFMEX_HOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
HALFMEX_HOST_API mxArray* mxCreateSparseLogicalMatrix(mwSize m, mwSize n, mwSize nzmax);
/* A 1-by-1 value of the class className that is no array of data, as a
   function handle ("function_handle") or an object ("containers.Map"). */
HALFMEX_HOST_API mxArray* hostCreateObject(const char* className);
/* A real double array of that shape with no elements behind it: reading
   them crashes. For calls that must be refused before anything is read. */
HALFMEX_HOST_API mxArray* hostCreateUnbackedMatrix(mwSize m, mwSize n);
HALFMEX_HOST_API void mxDestroyArray(mxArray* a);
HALFMEX_HOST_API size_t hostLiveArrays(void); /* arrays created and not yet destroyed */

typedef void (*MexFunction)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Calls fn as a host does; plhs has max(nlhs, 1) slots, since a gateway may
   fill slot 0 even when nlhs is 0. Returns 1 when fn returned, 0 when it
   raised an error: then id and message hold the error (cut to their sizes)
   and any outputs it had set are destroyed and the slots cleared. */
HALFMEX_HOST_API int hostCallMexFunction(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs,
                                         const mxArray* prhs[], char* id, size_t idSize,
                                         char* message, size_t messageSize);

#ifdef __cplusplus
}
#endif

#endif
