// y = halfmul(p, x): S*x for the symmetric S whose packed upper triangle is
// p, with n the number of rows of x; each row summed in column order from +0.
#include "mex_arguments.hpp"

using namespace halfmex;

namespace {

void halfmul(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ArrayDescription given[2];
    describeInputs(nrhs, prhs, given, 2);
    MultiplyArguments call = MultiplyArguments();
    Refusal refusal;
    if (!checkHalfmul(nlhs, nrhs, given, sizeMax(), call, refusal)) raise(refusal);

    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(call.n), 1, mxREAL);
    multiplyPacked(call.p, call.x, call.n, realData(plhs[0]));
}

}  // namespace

extern "C" HALFMEX_BASELINE void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                             const mxArray* prhs[]) {
    undoLoadFlushOnFirstCall();
    refuseOnLackingCpu("halfmul:build");
    halfmul(nlhs, plhs, nrhs, prhs);
}
