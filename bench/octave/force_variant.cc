// Linked into the benchmark's own builds of halfmul and bench_kernel for
// the AVX2 path on a CPU that has more (AVX-512): from load on, the core
// they link runs the variant HALFMEX_FORCED_VARIANT names (a bare word:
// mkoctfile drops the quotes of a string on its command line), as that
// CPU's own choice would be on a CPU with AVX2 alone; where that variant
// does not run, it says so on stderr and the automatic choice stands.
#include <cstdio>

#include "hooks.hpp"

#define HALFMEX_NAME_OF(word) #word
#define HALFMEX_NAME(word) HALFMEX_NAME_OF(word)

namespace {

struct Forced {
    Forced() {
        const char* name = HALFMEX_NAME(HALFMEX_FORCED_VARIANT);
        if (!halfmex::forceMultiplyVariant(name))
            std::fprintf(stderr, "bench: the variant %s does not run here\n", name);
    }
};

const Forced forced;

}  // namespace
