// What the running CPU can execute, asked once per process by the dispatcher.
#ifndef HALFMEX_CPU_HPP
#define HALFMEX_CPU_HPP

#include "strict_fp.hpp"

namespace halfmex {

#if HALFMEX_X86
bool cpuHasSse2();
// The AVX instructions, and the operating system saves the ymm registers
// across context switches (without that, AVX code corrupts other programs).
bool cpuHasAvx();
// AVX2, besides all that cpuHasAvx asks.
bool cpuHasAvx2();
// AVX512F, and the operating system saves the opmask and zmm registers
// besides the xmm and ymm ones.
bool cpuHasAvx512();
#endif

}  // namespace halfmex

#endif
