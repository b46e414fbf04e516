#include "strict_fp.hpp"

#include "fp_mode.hpp"

#if HALFMEX_X86
// The SSE2 region: MXCSR is what the kernels compute under, also in 32-bit
// builds, whose x87 control word they never use.
#include "isa_begin.hpp"

namespace halfmex {
namespace {
// Flush-to-zero (bit 15), denormals-are-zero (bit 6), rounding (bits 13-14).
const unsigned kModeBits = 0x8000u | 0x0040u | 0x6000u;
const unsigned kFlagBits = 0x003Fu;  // the sticky exception flags

// Free functions, which the region compiles for SSE2; the members were
// declared outside it.
unsigned readCsr() { return _mm_getcsr(); }
void writeCsr(unsigned csr) { _mm_setcsr(csr); }
}  // namespace

DefinedFpMode::DefinedFpMode(bool canRun) : saved_(0), changed_(false) {
    if (!canRun) return;
    const unsigned csr = readCsr();
    if ((csr & kModeBits) == 0) return;
    saved_ = csr;
    changed_ = true;
    writeCsr(csr & ~kModeBits);
}

DefinedFpMode::~DefinedFpMode() {
    if (changed_) writeCsr(static_cast<unsigned>(saved_) | (readCsr() & kFlagBits));
}

}  // namespace halfmex

#include "isa_end.hpp"

#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))

namespace halfmex {
namespace {
// FPCR: FZ (bit 24) flushes subnormals, RMode (bits 22-23) rounds, and
// where the CPU has them FIZ (bit 0) flushes inputs and AH (bit 1) changes
// how NaNs and minima come out. The flags are in FPSR, left alone.
const unsigned long long kModeBits = (1ULL << 24) | (3ULL << 22) | 3ULL;

unsigned long long readFpcr() {
    unsigned long long v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}

void writeFpcr(unsigned long long v) { __asm__ volatile("msr fpcr, %0" : : "r"(v)); }
}  // namespace

DefinedFpMode::DefinedFpMode(bool canRun) : saved_(0), changed_(false) {
    if (!canRun) return;
    const unsigned long long fpcr = readFpcr();
    if ((fpcr & kModeBits) == 0) return;
    saved_ = fpcr;
    changed_ = true;
    writeFpcr(fpcr & ~kModeBits);
}

DefinedFpMode::~DefinedFpMode() {
    if (changed_) writeFpcr(saved_);
}

}  // namespace halfmex

#else

namespace halfmex {
// Elsewhere the mode is left as it is: the self-check at first use sees
// a flushing mode there, and halfmul refuses.
DefinedFpMode::DefinedFpMode(bool) : saved_(0), changed_(false) {}
DefinedFpMode::~DefinedFpMode() {}
}  // namespace halfmex

#endif
