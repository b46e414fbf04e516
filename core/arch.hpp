// Which architecture this build is for, said once for the core: every
// other test of the target's family and width reads these.
#ifndef HALFMEX_ARCH_HPP
#define HALFMEX_ARCH_HPP

#if defined(__x86_64__) || defined(_M_X64)
#define HALFMEX_X86 1
#define HALFMEX_X86_64 1
#define HALFMEX_X86_32 0
#elif defined(__i386__) || defined(_M_IX86)
#define HALFMEX_X86 1
#define HALFMEX_X86_64 0
#define HALFMEX_X86_32 1
#else
#define HALFMEX_X86 0
#define HALFMEX_X86_64 0
#define HALFMEX_X86_32 0
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#define HALFMEX_AARCH64 1
#else
#define HALFMEX_AARCH64 0
#endif

#if defined(__arm__) || defined(_M_ARM)
#define HALFMEX_ARM32 1
#else
#define HALFMEX_ARM32 0
#endif

#if defined(__powerpc64__) || defined(__ppc64__)
#define HALFMEX_PPC64 1
#else
#define HALFMEX_PPC64 0
#endif

#if defined(__s390x__)
#define HALFMEX_S390X 1
#else
#define HALFMEX_S390X 0
#endif

#if defined(__riscv) && defined(__riscv_flen) && __riscv_flen >= 64
#define HALFMEX_RISCV_D 1
#else
#define HALFMEX_RISCV_D 0
#endif

#endif
