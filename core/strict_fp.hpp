// Every core source and header includes this first, so that whatever flags
// a host's build command passes, each product is rounded before its add
// and each sum is added in the written order: the bits of halfmul's result
// are fixed, and none of these rules depends on include order.
#ifndef HALFMEX_STRICT_FP_HPP
#define HALFMEX_STRICT_FP_HPP

#include "arch.hpp"

// Flags that let the compiler reorder sums, drop the sign of a zero or
// assume there are no infinities cannot be undone for a function on every
// compiler. Each is refused by what it leaves behind, as -fsigned-zeros or
// -fno-finite-math-only after -ffast-math take away __FAST_MATH__ but not
// the rest; GCC's __GCC_IEC_559 == 0 catches what no other macro names
// (below).
#if defined(__FAST_MATH__)
#error "halfmex: -ffast-math or -Ofast reorders sums and switches the host to flush-to-zero; drop it (use -O2 or -O3)"
#elif defined(__ASSOCIATIVE_MATH__)
#error "halfmex: -fassociative-math or -funsafe-math-optimizations reorders sums; drop it"
#elif defined(__NO_SIGNED_ZEROS__)
#error "halfmex: -fno-signed-zeros lets -0 stand for +0 in results; drop it"
#elif defined(__RECIPROCAL_MATH__)
#error "halfmex: -freciprocal-math (part of -ffast-math, -Ofast and -funsafe-math-optimizations, even with -fsigned-zeros) changes results; drop it"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "halfmex: -ffinite-math-only (part of -ffast-math and -Ofast) assumes no infinities or NaNs in p or x; drop it"
#elif defined(__GNUC__) && !defined(__clang__) && defined(__GCC_IEC_559) && __GCC_IEC_559 == 0
#define HALFMEX_IEEE_754_OFF 1
#elif defined(_M_FP_FAST)
#error "halfmex: /fp:fast reorders and fuses sums; use /fp:precise"
#endif

// What else sets __GCC_IEC_559 to 0 defines no macro of its own:
// -fsingle-precision-constant, which the type of a constant shows, and
// -funsafe-math-optimizations with each of its parts turned off again, or
// a target without IEEE 754 formats, exceptions or rounding modes. The
// preprocessor cannot tell them apart, so the refusal is a call that GCC
// stops at, with the message of the one that applies.
#if defined(HALFMEX_IEEE_754_OFF)
namespace halfmex {
namespace refused {
void singlePrecisionConstants() __attribute__((
    error("halfmex: -fsingle-precision-constant makes every floating constant a float; drop it")));
void ieee754Off() __attribute__((
    error("halfmex: a flag of this command line turns IEEE 754 arithmetic off (GCC sets "
          "__GCC_IEC_559 to 0); drop it")));
const int stop =
    sizeof(0.5) == sizeof(double) ? (ieee754Off(), 0) : (singlePrecisionConstants(), 0);
}  // namespace refused
}  // namespace halfmex
#endif

// x87 registers carry sums in 80 bits. GCC and clang compute the kernels in
// SSE2 whatever the command line says (isa_begin.hpp); Visual C++ cannot
// be told so per function, nor can a compiler for another architecture
// with excess precision.
#if defined(_MSC_VER) && !defined(__clang__) && defined(_M_IX86) && \
    (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "halfmex: 32-bit Visual C++ computes doubles in x87 registers by default; compile with /arch:SSE2"
#elif !HALFMEX_X86 && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "halfmex: this target evaluates doubles in extended precision (FLT_EVAL_METHOD != 0)"
#endif

// HALFMEX_PIN(v) makes the value v opaque to the optimiser at no cost, so
// that a product cannot be fused with the add that uses it, nor a load
// folded into two operations, whatever the flags say (clang's
// -ffp-contract=fast overrides every pragma). Every product in the core
// goes through it; the self-check at first use (self_check.cpp) stands
// behind it.
#if (defined(__GNUC__) || defined(__clang__)) && HALFMEX_X86
#define HALFMEX_PIN(v) __asm__("" : "+x"(v))
#elif (defined(__GNUC__) || defined(__clang__)) && HALFMEX_AARCH64
#define HALFMEX_PIN(v) __asm__("" : "+w"(v))
#elif (defined(__GNUC__) || defined(__clang__)) && HALFMEX_ARM32 && defined(__ARM_FP) && \
    (__ARM_FP & 8)
#define HALFMEX_PIN(v) __asm__("" : "+w"(v))
#elif (defined(__GNUC__) || defined(__clang__)) && (HALFMEX_PPC64 || HALFMEX_S390X || HALFMEX_RISCV_D)
#define HALFMEX_PIN(v) __asm__("" : "+f"(v))
#else
#define HALFMEX_PIN(v) ((void)0)
#define HALFMEX_PIN_NONE 1
#endif

// HALFMEX_ZERO(v) sets v to the +0 that a sum starts from, pinned. Where
// signed zeros are off and no macro says so (clang's -fno-signed-zeros,
// -funsafe-math-optimizations, -ffast-math -fno-finite-math-only on Arm and
// RISC-V, which have no float_control), an optimiser that saw the +0 would
// drop the first add, and a row of -0 terms would sum to -0. Every sum in
// the core starts from it.
#define HALFMEX_ZERO(v) \
    do {                \
        (v) = 0;        \
        HALFMEX_PIN(v); \
    } while (0)

// No multiply fused with its add. clang's float_control also switches off,
// for this file, the reordering that -funsafe-math-optimizations and
// -fno-signed-zeros allow without defining any macro, where clang has it. GCC gets no optimize
// pragma where products are pinned: its per-function options would turn
// back on the reassociation that the command line asked for and GCC itself
// disabled (-fassociative-math with signed zeros); elsewhere the pragma
// says every value-changing option explicitly.
#if defined(__clang__) && (HALFMEX_X86 || HALFMEX_PPC64 || HALFMEX_S390X)
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#elif defined(__clang__)
// Where clang has no float_control (Arm, RISC-V), it still takes this.
#pragma clang fp reassociate(off)
#pragma clang fp contract(off)
#elif defined(__GNUC__) && defined(HALFMEX_PIN_NONE)
#pragma GCC optimize("fp-contract=off", "no-associative-math", "no-reciprocal-math", \
                     "signed-zeros", "trapping-math", "no-finite-math-only")
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

#endif
