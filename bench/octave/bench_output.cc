// bench_output(length): a column of `length` doubles made as halfpack and
// halfmul make theirs, every element written once (zeros). Its time is the
// floor under halfpack's at large n (allocating and first touching a fresh
// output) and, with halfmul's kernel, under halfmul's at small n.
#include "octave_arguments.hpp"

#include <algorithm>

DEFUN_DLD(bench_output, args, , "bench_output(length): a written column, made as halfpack's.") {
    const octave_idx_type length = args(0).idx_type_value();
    NDArray column = halfmex::native::uninitializedColumn(length);
    std::fill_n(column.fortran_vec(), length, 0.0);
    return ovl(column);
}
