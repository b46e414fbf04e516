// One build's table of kernels: compiled once per build of the kernels
// (bench/CMakeLists.txt), with halfmex renamed to that build's namespace
// and the build's flags, beside the kernel sources compiled the same way.
#include "kernel_builds.hpp"
#include "variants.hpp"

namespace kernel_builds {
namespace {

#define HALFMEX_BUILT(name, kernel) {#name, halfmex::kernel},
#define HALFMEX_VARIANT(name, kernel, source, compiled, cpu, description) \
    HALFMEX_COMPILED_##compiled(HALFMEX_BUILT(name, kernel))
const Built kKernels[] = {
#include "variants.def"
};
#undef HALFMEX_VARIANT
#undef HALFMEX_BUILT

}  // namespace

extern const Build HALFMEX_BUILD_NAME = {HALFMEX_BUILD_LABEL, HALFMEX_BUILD_FLAGS, kKernels,
                                         sizeof(kKernels) / sizeof(kKernels[0])};

}  // namespace kernel_builds
