// p = halfpack(A): the upper triangle of A's leading n x n block (n = rows
// of A) as a packed column of n(n+1)/2 doubles.
#include "args.hpp"

using namespace halfmex;

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    undoFlushSetAtLoad();
    requireCounts("halfpack", nlhs, nrhs, 1, "a real matrix A");
    const mxArray* A = prhs[0];
    requireFullRealDouble("halfpack", A, "A");
    if (mxGetN(A) < mxGetM(A))
        mexErrMsgIdAndTxt("halfpack:shape",
                          "A must have at least as many columns as rows, but it is "
                          "%lld-by-%lld.",
                          asLong(mxGetM(A)), asLong(mxGetN(A)));

    const double* a = realData(A);
    const Dim n = rowCount(A);
    // n*n doubles of A exist, so n(n+1)/2 fits a Dim; it may not fit mwSize.
    const Dim count = packedLength(n);
    requireFitsSize("halfpack", count, "the packed length n(n+1)/2");
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(count), 1, mxREAL);
    double* out = realData(plhs[0]);
    packUpper(a, n, out);
}
