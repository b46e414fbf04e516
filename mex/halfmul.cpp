// y = halfmul(p, x): S*x for the symmetric S whose packed upper triangle is
// p, with n the number of rows of x; each row summed in column order from +0.
#include "args.hpp"

using namespace halfmex;

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    undoFlushSetAtLoad();
    requireCounts("halfmul", nlhs, nrhs, 2, "a packed vector p and a vector x");
    requireFullRealDouble("halfmul", prhs[0], "p");
    requireFullRealDouble("halfmul", prhs[1], "x");
    const double* p = realData(prhs[0]);
    const double* x = realData(prhs[1]);
    if (mxGetNumberOfElements(prhs[1]) < mxGetM(prhs[1]))
        mexErrMsgIdAndTxt("halfmul:shape", "x must have at least one column, but it is %lld-by-0.",
                          asLong(mxGetM(prhs[1])));
    const Dim n = rowCount(prhs[1]);
    const Dim need = packedLength(n);
    const size_t have = mxGetNumberOfElements(prhs[0]);
    if (need < 0)
        mexErrMsgIdAndTxt("halfmul:length",
                          "x has n = %lld rows, whose packed length n(n+1)/2 is too "
                          "large for this host; p holds %lld element%s.",
                          static_cast<long long>(n), asLong(have), plural(asLong(have)));
    if (have < static_cast<size_t>(need))
        mexErrMsgIdAndTxt("halfmul:length",
                          "x has n = %lld row%s, so p must hold n(n+1)/2 = %lld "
                          "element%s, but it holds %lld.",
                          static_cast<long long>(n), plural(n), static_cast<long long>(need),
                          plural(need), asLong(have));
    requireFitsSize("halfmul", n, "x's row count n");
    if (const char* fault = multiplyPackedFault()) mexErrMsgIdAndTxt("halfmul:build", "%s.", fault);

    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    double* y = realData(plhs[0]);
    multiplyPacked(p, x, n, y);
}
