// bench_empty_mex(...): does nothing, as a MEX function: what Octave spends
// calling one.
#include "mex.h"

extern "C" void mexFunction(int, mxArray*[], int, const mxArray*[]) {}
