// y = bench_kernel(p, x): a native halfmul without its checks: p and x
// read in place, y made as halfmul makes it and written by the kernel, so
// its time per call is the floor under halfmul's, the checks aside.
// seconds = bench_kernel(p, x, calls): the kernel alone, timed over
// `calls` calls inside the function, without Octave's call around each.
#include "octave_arguments.hpp"

#include <chrono>

DEFUN_DLD(bench_kernel, args, ,
          "y = bench_kernel(p, x), seconds = bench_kernel(p, x, calls): halfmul's work.") {
    const NDArray p = args(0).array_value();
    const NDArray x = args(1).array_value();
    const halfmex::Dim n = x.rows();
    NDArray y = halfmex::native::uninitializedColumn(n);
    if (args.length() < 3) {
        halfmex::multiplyPacked(p.data(), x.data(), n, y.fortran_vec());
        return ovl(y);
    }
    double* out = y.fortran_vec();
    const long calls = args(2).long_value();
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < calls; ++k) halfmex::multiplyPacked(p.data(), x.data(), n, out);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ovl(took.count() / calls);
}
