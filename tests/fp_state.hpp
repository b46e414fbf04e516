// Puts the calling thread in the floating-point mode that a host process
// is left in by code linked with -ffast-math, made worse: subnormal results
// flushed to zero, subnormal inputs read as zero, rounding toward zero.
#pragma once

#include <cstdint>

#include "arch.hpp"

#if HALFMEX_X86
#include <xmmintrin.h>
#endif

namespace fp_state {

#if HALFMEX_X86
constexpr bool kCanSet = true;
// MXCSR: flush-to-zero, denormals-are-zero, round toward zero.
constexpr std::uint64_t kMangled = 0x8000 | 0x0040 | 0x6000;
inline std::uint64_t mode() { return _mm_getcsr() & 0xFFC0; }  // without the flags
inline void setMode(std::uint64_t m) { _mm_setcsr(static_cast<unsigned>((_mm_getcsr() & 0x3F) | m)); }
#elif HALFMEX_AARCH64
constexpr bool kCanSet = true;
// FPCR: FZ, and RMode = round toward zero.
constexpr std::uint64_t kMangled = (1ULL << 24) | (3ULL << 22);
inline std::uint64_t mode() {
    std::uint64_t v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
inline void setMode(std::uint64_t m) { __asm__ volatile("msr fpcr, %0" : : "r"(m)); }
#else
constexpr bool kCanSet = false;
constexpr std::uint64_t kMangled = 0;
inline std::uint64_t mode() { return 0; }
inline void setMode(std::uint64_t) {}
#endif

// The mangled mode for its lifetime; the one before it afterwards.
class Mangled {
public:
    Mangled() : before_(mode()) { setMode(before_ | kMangled); }
    ~Mangled() { setMode(before_); }
    Mangled(const Mangled&) = delete;
    Mangled& operator=(const Mangled&) = delete;
    std::uint64_t expected() const { return before_ | kMangled; }

private:
    std::uint64_t before_;
};

}  // namespace fp_state
