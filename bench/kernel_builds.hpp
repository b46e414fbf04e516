// The kernels built again from the core's sources with the flags of a
// user's build command, once per set of flags (bench/CMakeLists.txt), each
// build in a namespace of its own, so that one benchmark run times them
// side by side.
#ifndef HALFMEX_BENCH_KERNEL_BUILDS_HPP
#define HALFMEX_BENCH_KERNEL_BUILDS_HPP

#include <cstddef>

namespace kernel_builds {

typedef void (*Kernel)(const double* p, const double* x, std::ptrdiff_t n, double* y);

struct Built {
    const char* variant;  // as the variant table names it
    Kernel kernel;        // computes in the caller's floating-point mode
};

struct Build {
    const char* label;  // for benchmark names
    const char* flags;  // the compiler flags it was built with
    const Built* kernels;
    std::size_t count;
};

// Defined by kernel_build.cpp, once per build.
extern const Build o2;
extern const Build o2NoInline;

}  // namespace kernel_builds

#endif
