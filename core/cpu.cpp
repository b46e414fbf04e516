// What the running CPU executes and the operating system saves, from cpuid
// and XCR0.
#include "strict_fp.hpp"

#include "cpu.hpp"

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
void cpuid(unsigned leaf, unsigned regs[4]) {
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), 0);
    for (int k = 0; k < 4; ++k) regs[k] = static_cast<unsigned>(r[k]);
#else
    __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
#endif
}

// XCR0, the register states the operating system saves. Only called when
// cpuid reports OSXSAVE, without which xgetbv faults. Visual C++ has
// _xgetbv from 2010 SP1 (the compiler of Windows SDK 7.1 may predate it):
// before that, its opcode in inline assembly, or on x64, which has none,
// no state, so no AVX.
unsigned long long xcr0() {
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

bool bit(unsigned reg, int k) { return ((reg >> k) & 1u) != 0; }

}  // namespace

bool cpuHasSse2() {
    unsigned r[4];
    cpuid(0, r);
    if (r[eax] < 1) return false;
    cpuid(1, r);
    return bit(r[edx], 26);
}

bool cpuHasAvx() {
    unsigned r[4];
    cpuid(0, r);
    if (r[eax] < 1) return false;
    cpuid(1, r);
    const bool avx = bit(r[ecx], 28), osxsave = bit(r[ecx], 27);
    // XCR0 bits 1 and 2: the OS saves the xmm and the upper ymm halves.
    return avx && osxsave && (xcr0() & 6) == 6;
}

bool cpuHasAvx2() {
    unsigned r[4];
    cpuid(0, r);
    if (r[eax] < 7 || !cpuHasAvx()) return false;
    cpuid(7, r);
    return bit(r[ebx], 5);
}

bool cpuHasAvx512() {
    unsigned r[4];
    cpuid(0, r);
    if (r[eax] < 7) return false;
    cpuid(1, r);
    if (!bit(r[ecx], 27)) return false;  // OSXSAVE, without which xgetbv faults
    cpuid(7, r);
    // XCR0 bits 1 and 2 as for AVX; 5, 6 and 7: the opmask registers, the
    // upper halves of zmm0-15 and all of zmm16-31.
    return bit(r[ebx], 16) && (xcr0() & 0xe6) == 0xe6;
}

}  // namespace halfmex
#endif
