// p = halfpack(A): the upper triangle of A's leading n x n block (n = rows
// of A) as a packed column of n(n+1)/2 doubles.
#include "mex_arguments.hpp"

using namespace halfmex;

namespace {

void halfpack(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ArrayDescription given[1];
    describeInputs(nrhs, prhs, given, 1);
    PackArguments pack = PackArguments();
    Refusal refusal;
    if (!checkHalfpack(nlhs, nrhs, given, sizeMax(), pack, refusal)) raise(refusal);

    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(pack.length), 1, mxREAL);
    packUpper(pack.a, pack.n, realData(plhs[0]));
}

}  // namespace

extern "C" HALFMEX_BASELINE void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                             const mxArray* prhs[]) {
    undoLoadFlushOnFirstCall();
    refuseOnLackingCpu("halfpack:build");
    halfpack(nlhs, plhs, nrhs, prhs);
}
