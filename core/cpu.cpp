#include "cpu.hpp"

#if HALFMEX_X86
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace halfmex {

#if defined(__GNUC__) || defined(__clang__)

// libgcc's check covers the OS side (XSAVE enabled for ymm) as well.
bool cpuHasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

bool cpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#else

static bool cpuidBit(int leaf, int reg, int bit) {
    int r[4];
    __cpuidex(r, leaf, 0);
    return (r[reg] >> bit) & 1;
}

bool cpuHasSse2() { return cpuidBit(1, 3, 26); }

bool cpuHasAvx2() {
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7) return false;
    const bool osSavesYmm = cpuidBit(1, 2, 27) && (_xgetbv(0) & 6) == 6;
    return osSavesYmm && cpuidBit(1, 2, 28) && cpuidBit(7, 1, 5);
}

#endif

}  // namespace halfmex
#endif
