// One build's table of kernels: compiled once per build of the kernels
// (bench/CMakeLists.txt), with halfmex renamed to that build's namespace
// and the build's flags, beside the kernel sources compiled the same way.
#include "kernel_builds.hpp"
#include "multiply_variants.hpp"

namespace kernel_builds {
namespace {

const Built kKernels[] = {
#if HALFMEX_AVX512_VARIANT
    {"avx512", halfmex::multiplyPackedAvx512},
#endif
#if HALFMEX_X86
    {"avx2", halfmex::multiplyPackedAvx2},
    {"avx", halfmex::multiplyPackedAvx},
    {"sse2", halfmex::multiplyPackedSse2},
#endif
    {"blocked", halfmex::multiplyPackedBlocked},
};

}  // namespace

extern const Build HALFMEX_BUILD_NAME = {HALFMEX_BUILD_LABEL, HALFMEX_BUILD_FLAGS, kKernels,
                                         sizeof(kKernels) / sizeof(kKernels[0])};

}  // namespace kernel_builds
