// bench_empty(...): does nothing. Its time per call is what Octave spends
// calling any native function, the floor under halfmul's at small n.
#include <octave/oct.h>

DEFUN_DLD(bench_empty, , , "bench_empty(...): nothing; the cost of a call.") {
    return octave_value_list();
}
