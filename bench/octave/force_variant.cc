// Linked into the benchmark's own builds of halfmul and bench_kernel for
// the AVX2 path on a CPU that has more (AVX-512): from load on, the core
// they link runs the variant HALFMEX_FORCED_VARIANT names, as that CPU's
// own choice would be on a CPU with AVX2 alone; where that variant does
// not run, it says so on stderr and the automatic choice stands.
#include <cstdio>

#include "hooks.hpp"

namespace {

struct Forced {
    Forced() {
        if (!halfmex::forceMultiplyVariant(HALFMEX_FORCED_VARIANT))
            std::fprintf(stderr, "bench: the variant %s does not run here\n",
                         HALFMEX_FORCED_VARIANT);
    }
};

const Forced forced;

}  // namespace
