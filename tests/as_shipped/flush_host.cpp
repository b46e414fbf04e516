// Someone else's plug-in: it does nothing but what crtfastmath.o does when
// it loads, switching the host process to flush-to-zero.
#include <xmmintrin.h>
#include "mex.h"
__attribute__((constructor)) static void flushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040); }
void mexFunction(int, mxArray**, int, const mxArray**) {}
