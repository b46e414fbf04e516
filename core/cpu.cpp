// What the running CPU executes and the operating system saves, from cpuid
// and XCR0. Compiled for the baseline: every check starts here.
#include "strict_fp.hpp"

#include "cpu.hpp"

#include "built_for.hpp"

#if HALFMEX_X86
#if defined(_MSC_VER)
#include <immintrin.h>  // _xgetbv
#include <intrin.h>     // __cpuidex
#else
#include <cpuid.h>
#endif

namespace halfmex {
namespace {

// cpuid and xgetbv as each compiler spells them. libgcc's own checks are
// not used: their OS-side test depends on the libgcc version a user links.
HALFMEX_BASELINE void cpuid(unsigned leaf, unsigned subleaf, unsigned regs[4]) {
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
    for (int k = 0; k < 4; ++k) regs[k] = static_cast<unsigned>(r[k]);
#else
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#endif
}

// XCR0, the register states the operating system saves. Only called when
// cpuid reports OSXSAVE, without which xgetbv faults. Visual C++ has
// _xgetbv from 2010 SP1 (the compiler of Windows SDK 7.1 may predate it):
// before that, its opcode in inline assembly, or on x64, which has none,
// no state, so no AVX.
HALFMEX_BASELINE unsigned long long xcr0() {
#if defined(_MSC_VER) && _MSC_FULL_VER >= 160040219
    return _xgetbv(0);
#elif defined(_MSC_VER) && defined(_M_IX86)
    unsigned lo, hi;
    __asm {
        xor ecx, ecx
        _emit 0x0f
        _emit 0x01
        _emit 0xd0
        mov lo, eax
        mov hi, edx
    }
    return (static_cast<unsigned long long>(hi) << 32) | lo;
#elif defined(_MSC_VER)
    return 0;
#else
    unsigned lo, hi;
    // The opcode of xgetbv, which older assemblers do not know by name.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
#endif
}

enum { eax, ebx, ecx, edx };

// Bit k of reg as the cpu:: feature f, or 0.
HALFMEX_BASELINE unsigned long long bit(unsigned reg, int k, unsigned long long f) {
    return ((reg >> k) & 1u) != 0 ? f : 0;
}

}  // namespace

HALFMEX_BASELINE unsigned long long cpuFeatures() {
    using namespace cpu;
    unsigned r[4];
    cpuid(0, 0, r);
    const unsigned top = r[eax];
    if (top < 1) return 0;
    cpuid(1, 0, r);
    unsigned long long f = bit(r[edx], 26, kSse2) | bit(r[ecx], 0, kSse3) |
                           bit(r[ecx], 9, kSsse3) | bit(r[ecx], 19, kSse41) |
                           bit(r[ecx], 20, kSse42) | bit(r[ecx], 22, kMovbe) |
                           bit(r[ecx], 23, kPopcnt);
    // XCR0 bits 1 and 2: the OS saves the xmm and the upper ymm halves; 5,
    // 6 and 7: the opmask registers, the upper halves of zmm0-15 and all of
    // zmm16-31. OSXSAVE (bit 27) says xgetbv may be asked.
    const unsigned long long saved = bit(r[ecx], 27, 1) ? xcr0() : 0;
    const bool ymm = (saved & 6) == 6, zmm = (saved & 0xe6) == 0xe6;
    if (ymm)
        f |= bit(r[ecx], 28, kAvx) | bit(r[ecx], 12, kFma) | bit(r[ecx], 29, kF16c);
    if (top >= 7) {
        cpuid(7, 0, r);
        const unsigned subleaves = r[eax];
        f |= bit(r[ebx], 3, kBmi1) | bit(r[ebx], 8, kBmi2) | bit(r[ecx], 8, kGfni);
        if (ymm) f |= bit(r[ebx], 5, kAvx2);
        if (zmm)
            f |= bit(r[ebx], 16, kAvx512f) | bit(r[ebx], 17, kAvx512dq) |
                 bit(r[ebx], 21, kAvx512ifma) | bit(r[ebx], 28, kAvx512cd) |
                 bit(r[ebx], 30, kAvx512bw) | bit(r[ebx], 31, kAvx512vl) |
                 bit(r[ecx], 1, kAvx512vbmi) | bit(r[ecx], 6, kAvx512vbmi2) |
                 bit(r[ecx], 11, kAvx512vnni) | bit(r[ecx], 12, kAvx512bitalg) |
                 bit(r[ecx], 14, kAvx512vpopcntdq) | bit(r[edx], 23, kAvx512fp16);
        if (subleaves >= 1) {
            cpuid(7, 1, r);
            if (ymm) f |= bit(r[eax], 4, kAvxvnni);
            if (zmm) f |= bit(r[eax], 5, kAvx512bf16);
        }
    }
    cpuid(0x80000000u, 0, r);
    if (r[eax] >= 0x80000001u) {
        cpuid(0x80000001u, 0, r);
        f |= bit(r[ecx], 5, kLzcnt) | bit(r[ecx], 6, kSse4a) | bit(r[ecx], 21, kTbm);
        if (ymm) f |= bit(r[ecx], 11, kXop) | bit(r[ecx], 16, kFma4);
    }
    return f;
}

HALFMEX_BASELINE bool cpuHasSse2() { return (cpuFeatures() & cpu::kSse2) != 0; }
HALFMEX_BASELINE bool cpuHasAvx() { return (cpuFeatures() & cpu::kAvx) != 0; }
HALFMEX_BASELINE bool cpuHasAvx2() { return (cpuFeatures() & cpu::kAvx2) != 0; }
HALFMEX_BASELINE bool cpuHasAvx512() { return (cpuFeatures() & cpu::kAvx512f) != 0; }

}  // namespace halfmex
#endif
