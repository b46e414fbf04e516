// What the running CPU can execute, asked once per process by the dispatcher.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define HALFMEX_X86 1
#else
#define HALFMEX_X86 0
#endif

namespace halfmex {

#if HALFMEX_X86
bool cpuHasSse2();
bool cpuHasAvx2();  // the instructions and the operating system's saving of ymm state
#endif

}  // namespace halfmex
