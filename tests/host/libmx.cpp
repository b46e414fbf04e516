// The stand-in array library. Every array is owned here; gateways and
// runners hold plain pointers.
#include <cstdlib>
#include <cstring>

#include "host_api.h"

struct HostArray {
    mxClassID cls;
    bool complex;
    bool sparse;
    mwSize ndim;
    mwSize* dims;
    void* real;  // exactly the array's elements (nzmax for sparse), or null
    void* imag;
    char* className;  // an mxOBJECT_CLASS value's, else null
};

namespace {

size_t gLive = 0;

size_t elementSize(mxClassID cls) {
    switch (cls) {
        case mxDOUBLE_CLASS:
        case mxINT64_CLASS:
        case mxUINT64_CLASS:
            return 8;
        case mxSINGLE_CLASS:
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
            return 4;
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
        case mxCHAR_CLASS:
            return 2;
        case mxINT8_CLASS:
        case mxUINT8_CLASS:
        case mxLOGICAL_CLASS:
            return 1;
        case mxCELL_CLASS:
        case mxSTRUCT_CLASS:
        case mxOBJECT_CLASS:
            return 0;
    }
    return 0;
}

void* buffer(size_t count, size_t size) {
    if (count == 0 || size == 0) return nullptr;
    void* b = std::calloc(count, size);
    if (!b) std::abort();  // the host has no out-of-memory path of its own
    return b;
}

mxArray* make(mwSize ndim, const mwSize* dims, mxClassID cls, bool complex, bool sparse,
              size_t stored) {
    mxArray* a = static_cast<mxArray*>(std::malloc(sizeof(mxArray)));
    if (!a) std::abort();
    a->cls = cls;
    a->complex = complex;
    a->sparse = sparse;
    a->ndim = ndim < 2 ? 2 : ndim;
    a->dims = static_cast<mwSize*>(std::malloc(a->ndim * sizeof(mwSize)));
    if (!a->dims) std::abort();
    for (mwSize k = 0; k < a->ndim; ++k) a->dims[k] = k < ndim ? dims[k] : 1;
    a->real = buffer(stored, elementSize(cls));
    a->imag = complex ? buffer(stored, elementSize(cls)) : nullptr;
    a->className = nullptr;
    ++gLive;
    return a;
}

}  // namespace

extern "C" {

double* mxGetPr(const mxArray* a) {
    return a->cls == mxDOUBLE_CLASS ? static_cast<double*>(a->real) : nullptr;
}

mxDouble* mxGetDoubles(const mxArray* a) { return a->complex ? nullptr : mxGetPr(a); }

size_t mxGetM(const mxArray* a) { return a->dims[0]; }

size_t mxGetN(const mxArray* a) {
    size_t n = 1;
    for (mwSize k = 1; k < a->ndim; ++k) n *= a->dims[k];
    return n;
}

size_t mxGetNumberOfElements(const mxArray* a) { return mxGetM(a) * mxGetN(a); }
int mxIsDouble(const mxArray* a) { return a->cls == mxDOUBLE_CLASS; }
int mxIsComplex(const mxArray* a) { return a->complex; }
int mxIsSparse(const mxArray* a) { return a->sparse; }

const char* mxGetClassName(const mxArray* a) {
    static const char* const names[] = {"double",  "single", "int8",   "uint8", "int16",
                                        "uint16",  "int32",  "uint32", "int64", "uint64",
                                        "logical", "char",   "cell",   "struct"};
    return a->className ? a->className : names[a->cls];
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    const mwSize dims[2] = {m, n};
    return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID cls,
                              mxComplexity complexity) {
    size_t count = 1;
    for (mwSize k = 0; k < ndim; ++k) count *= dims[k];
    return make(ndim, dims, cls, complexity == mxCOMPLEX, false, count);
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity) {
    const mwSize dims[2] = {m, n};
    return make(2, dims, mxDOUBLE_CLASS, complexity == mxCOMPLEX, true, nzmax);
}

mxArray* mxCreateSparseLogicalMatrix(mwSize m, mwSize n, mwSize nzmax) {
    const mwSize dims[2] = {m, n};
    return make(2, dims, mxLOGICAL_CLASS, false, true, nzmax);
}

mxArray* hostCreateObject(const char* className) {
    const mwSize dims[2] = {1, 1};
    mxArray* a = make(2, dims, mxOBJECT_CLASS, false, false, 0);
    a->className = static_cast<char*>(std::malloc(std::strlen(className) + 1));
    if (!a->className) std::abort();
    std::strcpy(a->className, className);
    return a;
}

mxArray* hostCreateUnbackedMatrix(mwSize m, mwSize n) {
    const mwSize dims[2] = {m, n};
    return make(2, dims, mxDOUBLE_CLASS, false, false, 0);
}

void mxDestroyArray(mxArray* a) {
    if (!a) return;
    std::free(a->real);
    std::free(a->imag);
    std::free(a->dims);
    std::free(a->className);
    std::free(a);
    --gLive;
}

size_t hostLiveArrays(void) { return gLive; }

}  // extern "C"
