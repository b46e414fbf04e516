// Every core source and header includes this first, so that whatever flags
// a host's build command passes, each product is rounded before its add
// and each sum is added in the written order: the bits of halfmul's result
// are fixed, and none of these rules depends on include order.
#ifndef HALFMEX_STRICT_FP_HPP
#define HALFMEX_STRICT_FP_HPP

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define HALFMEX_X86 1
#else
#define HALFMEX_X86 0
#endif

// Flags that let the compiler reorder sums or drop the sign of a zero cannot
// be undone for a function on every compiler, and -ffast-math also links
// code that makes the whole host process flush subnormals to zero.
#if defined(__FAST_MATH__)
#error "halfmex: -ffast-math or -Ofast reorders sums and switches the host to flush-to-zero; drop it (use -O2 or -O3)"
#elif defined(__ASSOCIATIVE_MATH__)
#error "halfmex: -fassociative-math or -funsafe-math-optimizations reorders sums; drop it"
#elif defined(__NO_SIGNED_ZEROS__)
#error "halfmex: -fno-signed-zeros lets -0 stand for +0 in results; drop it"
#elif defined(_M_FP_FAST)
#error "halfmex: /fp:fast reorders and fuses sums; use /fp:precise"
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

// No multiply fused with its add. clang's float_control also switches off,
// for this file, the reordering that -funsafe-math-optimizations and
// -fno-signed-zeros allow without defining any macro.
#if defined(__clang__)
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

// HALFMEX_PIN(v) makes the value v opaque to the optimiser at no cost, so
// that a product cannot be fused with the add that uses it even where a
// flag overrides every pragma (clang's -ffp-contract=fast does). Where no
// register constraint is known the pragmas above stand alone, and the
// self-check at first use (self_check.cpp) stands behind them.
#if (defined(__GNUC__) || defined(__clang__)) && HALFMEX_X86
#define HALFMEX_PIN(v) __asm__("" : "+x"(v))
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
#define HALFMEX_PIN(v) __asm__("" : "+w"(v))
#else
#define HALFMEX_PIN(v) ((void)0)
#endif

#endif
