// The instruction sets that a translation unit is compiled for beyond its
// architecture's baseline (x86-64; SSE2 on 32-bit x86), as the compiler's
// macros say (-march=x86-64-v3, -mavx512f, /arch:AVX2 ...), checked
// against the running CPU. Copied to an older CPU, such a build dies on
// the first instruction the CPU lacks, anywhere: the compiler uses them in
// any code, not only the kernels. So what runs before the check (the
// load-time constructors, the entry points) is compiled for the baseline
// (HALFMEX_BASELINE), asks lackedInstructions first, and only then calls
// code compiled as the command line says. Visual C++ has no per-function
// target: there the check's own code is compiled for the /arch given, and
// holds integer code only.
//
// Include it before any kernel region: GCC's target pragmas change these
// macros inside one.
#ifndef HALFMEX_BUILT_FOR_HPP
#define HALFMEX_BUILT_FOR_HPP

#include "strict_fp.hpp"

#include "cpu.hpp"

#ifdef HALFMEX_IN_ISA_REGION
#error "halfmex: include built_for.hpp before isa_begin.hpp"
#endif

// 32-bit builds count SSE2 as their baseline: the build routes add it, and
// the core checks it itself (dispatch.cpp).
#if HALFMEX_X86 &&                                                                               \
    (defined(__SSE3__) ||                                                                        \
     defined(__SSSE3__) || defined(__SSE4_1__) || defined(__SSE4_2__) || defined(__POPCNT__) ||  \
     defined(__AVX__) || defined(__AVX2__) || defined(__BMI__) || defined(__BMI2__) ||           \
     defined(__F16C__) || defined(__FMA__) || defined(__LZCNT__) || defined(__MOVBE__) ||        \
     defined(__AVX512F__) || defined(__AVXVNNI__) || defined(__GFNI__) || defined(__SSE4A__) || \
     defined(__FMA4__) || defined(__XOP__) || defined(__TBM__))
#define HALFMEX_BUILT_FOR_NEWER_CPU 1
#else
#define HALFMEX_BUILT_FOR_NEWER_CPU 0
#endif

// The baseline: GCC's arch= resets every instruction set of the command
// line, -m flags included; clang's resets those of -march, and the rest are
// switched off by name. Only where the build is compiled for more, so that
// other builds compile exactly as before.
#if HALFMEX_BUILT_FOR_NEWER_CPU && defined(__clang__)
#define HALFMEX_BASELINE_OFF                                                                   \
    "no-sse3,no-ssse3,no-sse4.1,no-sse4.2,no-popcnt,no-avx,no-avx2,no-bmi,no-bmi2,no-f16c,"    \
    "no-fma,no-lzcnt,no-movbe,no-avx512f,no-avx512bw,no-avx512cd,no-avx512dq,no-avx512vl,"     \
    "no-avx512ifma,no-avx512vbmi,no-avx512vbmi2,no-avx512vnni,no-avx512bitalg,"                \
    "no-avx512vpopcntdq,no-avx512bf16,no-avx512fp16,no-avxvnni,no-gfni,no-sse4a,no-fma4,"     \
    "no-xop,no-tbm"
#if HALFMEX_X86_64
#define HALFMEX_BASELINE_TARGET "arch=x86-64," HALFMEX_BASELINE_OFF
#else
#define HALFMEX_BASELINE_TARGET "arch=pentium4," HALFMEX_BASELINE_OFF
#endif
#define HALFMEX_BASELINE __attribute__((target(HALFMEX_BASELINE_TARGET)))
#elif HALFMEX_BUILT_FOR_NEWER_CPU && defined(__GNUC__) && HALFMEX_X86_64
#define HALFMEX_BASELINE_TARGET "arch=x86-64"
#define HALFMEX_BASELINE __attribute__((target(HALFMEX_BASELINE_TARGET)))
#elif HALFMEX_BUILT_FOR_NEWER_CPU && defined(__GNUC__)
#define HALFMEX_BASELINE_TARGET "arch=pentium4"
#define HALFMEX_BASELINE __attribute__((target(HALFMEX_BASELINE_TARGET)))
#else
#define HALFMEX_BASELINE
#endif

namespace halfmex {
namespace {

#if HALFMEX_BUILT_FOR_NEWER_CPU
// One instruction set this unit is compiled for, as its cpu:: bit, and the
// refusal that names it.
struct NeededInstructions {
    unsigned long long features;
    const char* lacked;
};

#define HALFMEX_LACKS(name)                                                                   \
    "this build is compiled for a CPU with " name ", which this one does not have: rebuild "  \
    "it without flags for a newer CPU (-march=native, -mavx2, /arch:AVX2 and the like)"
#endif

#if HALFMEX_BUILT_FOR_NEWER_CPU
// The answer for this unit, once asked: kLacksNothing, or 1 + the entry lacked. A
// word that every thread reads and writes whole (as the dispatcher's
// choice); a thread that finds it unset asks the CPU itself.
long gLacked = 0;
const long kLacksNothing = -1;

#if defined(__GNUC__) || defined(__clang__)
#define HALFMEX_LOAD_LACKED() __atomic_load_n(&gLacked, __ATOMIC_RELAXED)
#define HALFMEX_STORE_LACKED(v) __atomic_store_n(&gLacked, (v), __ATOMIC_RELAXED)
#define HALFMEX_RARE __attribute__((noinline, cold))
#else
#define HALFMEX_LOAD_LACKED() (*static_cast<const volatile long*>(&gLacked))
#define HALFMEX_STORE_LACKED(v) (*static_cast<volatile long*>(&gLacked) = (v))
#define HALFMEX_RARE
#endif

// The first answer, and every one after on a CPU that lacks something.
HALFMEX_BASELINE HALFMEX_RARE const char* lackedInstructionsAsked() {
    // Oldest first (x86-64-v2, v3, v4, later), so that an older CPU hears
    // of the first level it misses.
    static const NeededInstructions kNeeded[] = {
#if defined(__SSE3__)
        {cpu::kSse3, HALFMEX_LACKS("SSE3")},
#endif
#if defined(__SSSE3__)
        {cpu::kSsse3, HALFMEX_LACKS("SSSE3")},
#endif
#if defined(__SSE4_1__)
        {cpu::kSse41, HALFMEX_LACKS("SSE4.1")},
#endif
#if defined(__SSE4_2__)
        {cpu::kSse42, HALFMEX_LACKS("SSE4.2")},
#endif
#if defined(__POPCNT__)
        {cpu::kPopcnt, HALFMEX_LACKS("POPCNT")},
#endif
#if defined(__AVX__)
        {cpu::kAvx, HALFMEX_LACKS("AVX")},
#endif
#if defined(__AVX2__)
        {cpu::kAvx2, HALFMEX_LACKS("AVX2")},
#endif
#if defined(__BMI__)
        {cpu::kBmi1, HALFMEX_LACKS("BMI1")},
#endif
#if defined(__BMI2__)
        {cpu::kBmi2, HALFMEX_LACKS("BMI2")},
#endif
#if defined(__F16C__)
        {cpu::kF16c, HALFMEX_LACKS("F16C")},
#endif
#if defined(__FMA__)
        {cpu::kFma, HALFMEX_LACKS("FMA")},
#endif
#if defined(__LZCNT__)
        {cpu::kLzcnt, HALFMEX_LACKS("LZCNT")},
#endif
#if defined(__MOVBE__)
        {cpu::kMovbe, HALFMEX_LACKS("MOVBE")},
#endif
#if defined(__AVX512F__)
        {cpu::kAvx512f, HALFMEX_LACKS("AVX512F")},
#endif
#if defined(__AVX512BW__)
        {cpu::kAvx512bw, HALFMEX_LACKS("AVX512BW")},
#endif
#if defined(__AVX512CD__)
        {cpu::kAvx512cd, HALFMEX_LACKS("AVX512CD")},
#endif
#if defined(__AVX512DQ__)
        {cpu::kAvx512dq, HALFMEX_LACKS("AVX512DQ")},
#endif
#if defined(__AVX512VL__)
        {cpu::kAvx512vl, HALFMEX_LACKS("AVX512VL")},
#endif
#if defined(__AVX512IFMA__)
        {cpu::kAvx512ifma, HALFMEX_LACKS("AVX512IFMA")},
#endif
#if defined(__AVX512VBMI__)
        {cpu::kAvx512vbmi, HALFMEX_LACKS("AVX512VBMI")},
#endif
#if defined(__AVX512VBMI2__)
        {cpu::kAvx512vbmi2, HALFMEX_LACKS("AVX512VBMI2")},
#endif
#if defined(__AVX512VNNI__)
        {cpu::kAvx512vnni, HALFMEX_LACKS("AVX512VNNI")},
#endif
#if defined(__AVX512BITALG__)
        {cpu::kAvx512bitalg, HALFMEX_LACKS("AVX512BITALG")},
#endif
#if defined(__AVX512VPOPCNTDQ__)
        {cpu::kAvx512vpopcntdq, HALFMEX_LACKS("AVX512VPOPCNTDQ")},
#endif
#if defined(__AVX512BF16__)
        {cpu::kAvx512bf16, HALFMEX_LACKS("AVX512BF16")},
#endif
#if defined(__AVX512FP16__)
        {cpu::kAvx512fp16, HALFMEX_LACKS("AVX512FP16")},
#endif
#if defined(__AVXVNNI__)
        {cpu::kAvxvnni, HALFMEX_LACKS("AVX-VNNI")},
#endif
#if defined(__GFNI__)
        {cpu::kGfni, HALFMEX_LACKS("GFNI")},
#endif
#if defined(__SSE4A__)
        {cpu::kSse4a, HALFMEX_LACKS("SSE4A")},
#endif
#if defined(__FMA4__)
        {cpu::kFma4, HALFMEX_LACKS("FMA4")},
#endif
#if defined(__XOP__)
        {cpu::kXop, HALFMEX_LACKS("XOP")},
#endif
#if defined(__TBM__)
        {cpu::kTbm, HALFMEX_LACKS("TBM")},
#endif
    };
    const long count = sizeof(kNeeded) / sizeof(kNeeded[0]);
    long v = HALFMEX_LOAD_LACKED();
    if (v == 0) {
        const unsigned long long have = cpuFeatures();
        v = 1;
        while (v <= count && (have & kNeeded[v - 1].features) == kNeeded[v - 1].features) ++v;
        if (v > count) v = kLacksNothing;
        HALFMEX_STORE_LACKED(v);
    }
    return v == kLacksNothing ? 0 : kNeeded[v - 1].lacked;
}
#endif

// True once this unit is known to run here: a load and a compare, for the
// usual path of an entry point whose other path asks lackedInstructions.
HALFMEX_BASELINE inline bool knownToRunHere() {
#if HALFMEX_BUILT_FOR_NEWER_CPU
    return HALFMEX_LOAD_LACKED() == kLacksNothing;
#else
    return true;
#endif
}

// Null when the running CPU has every instruction set that this unit is
// compiled for; otherwise a message that names the first one it lacks.
HALFMEX_BASELINE inline const char* lackedInstructions() {
#if HALFMEX_BUILT_FOR_NEWER_CPU
    return knownToRunHere() ? 0 : lackedInstructionsAsked();
#else
    return 0;
#endif
}

}  // namespace
}  // namespace halfmex

#undef HALFMEX_LACKS
#undef HALFMEX_RARE

#endif
