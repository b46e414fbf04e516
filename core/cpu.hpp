// What the running CPU can execute, asked by the dispatcher once per
// process and by the check of what a build is compiled for (built_for.hpp).
#ifndef HALFMEX_CPU_HPP
#define HALFMEX_CPU_HPP

#include "strict_fp.hpp"

namespace halfmex {

#if HALFMEX_X86
// Instruction sets beyond the baseline of 64-bit x86, one bit each; the
// vector ones only where the operating system also saves their registers
// (without that, their code corrupts other programs).
namespace cpu {
const unsigned long long kSse2 = 1ULL << 1, kSse3 = 1ULL << 2,
                         kSsse3 = 1ULL << 3, kSse41 = 1ULL << 4, kSse42 = 1ULL << 5,
                         kPopcnt = 1ULL << 6, kAvx = 1ULL << 7, kAvx2 = 1ULL << 8,
                         kBmi1 = 1ULL << 9, kBmi2 = 1ULL << 10, kF16c = 1ULL << 11,
                         kFma = 1ULL << 12, kLzcnt = 1ULL << 13, kMovbe = 1ULL << 14,
                         kAvx512f = 1ULL << 15, kAvx512bw = 1ULL << 16, kAvx512cd = 1ULL << 17,
                         kAvx512dq = 1ULL << 18, kAvx512vl = 1ULL << 19,
                         kAvx512ifma = 1ULL << 20, kAvx512vbmi = 1ULL << 21,
                         kAvx512vbmi2 = 1ULL << 22, kAvx512vnni = 1ULL << 23,
                         kAvx512bitalg = 1ULL << 24, kAvx512vpopcntdq = 1ULL << 25,
                         kAvx512bf16 = 1ULL << 26, kAvx512fp16 = 1ULL << 27,
                         kAvxvnni = 1ULL << 28, kGfni = 1ULL << 29, kSse4a = 1ULL << 30,
                         kFma4 = 1ULL << 31, kXop = 1ULL << 32, kTbm = 1ULL << 33;
}  // namespace cpu

// The cpu:: bits of what this CPU executes. Compiled for the baseline:
// it runs before anything else is known.
unsigned long long cpuFeatures();

bool cpuHasSse2();
bool cpuHasAvx();
bool cpuHasAvx2();
bool cpuHasAvx512();  // AVX512F
#endif

}  // namespace halfmex

#endif
