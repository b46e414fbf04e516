// The thread's floating-point mode: how each architecture's mode register
// is read and written, the defined mode that every kernel call runs in
// (DefinedFpMode), and the undoing of the flush-to-zero that code linked
// with -ffast-math sets when a plug-in loads (undoLoadFlushFromConstructor,
// undoLoadFlushOnFirstCall).
#include "strict_fp.hpp"

#include "fp_mode.hpp"

#include "built_for.hpp"
#include "cpu.hpp"
#include "hooks.hpp"

// ---- The mode registers ----------------------------------------------------

#if HALFMEX_X86
// MXCSR is what the kernels compute under, also in 32-bit builds, whose
// x87 control word they never use. Read and written in the SSE2 region:
// these free functions are compiled for it, where the members declared
// outside it could not be.
#include "isa_begin.hpp"

namespace halfmex {
namespace {
// Flush-to-zero (bit 15), denormals-are-zero (bit 6), rounding (bits
// 13-14), and the exception masks (bits 7-12), which must all be set.
const unsigned kModeBits = 0x8000u | 0x0040u | 0x6000u;
const unsigned kMasks = 0x1F80u;
const unsigned kFlushBits = 0x8000u | 0x0040u;
const unsigned kCsrFlags = 0x3Fu;

unsigned readCsr() { return _mm_getcsr(); }
void writeCsr(unsigned csr) { _mm_setcsr(csr); }
}  // namespace
}  // namespace halfmex

#include "isa_end.hpp"

#elif HALFMEX_AARCH64 && (defined(__GNUC__) || defined(__clang__))

namespace halfmex {
namespace {
// FPCR: FZ (bit 24) flushes subnormals, DN (bit 25) makes every NaN the
// default one, RMode (bits 22-23) rounds, the trap enables are bits 8-12
// and 15, and where the CPU has them FIZ (bit 0) flushes inputs and AH (bit
// 1) changes how NaNs and minima come out. The flags are in FPSR.
const unsigned long long kModeBits =
    (3ULL << 24) | (3ULL << 22) | (0x1FULL << 8) | (1ULL << 15) | 3ULL;
const unsigned long long kFlushBits = 1ULL << 24;

unsigned long long readFpcr() {
    unsigned long long v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}

void writeFpcr(unsigned long long v) { __asm__ volatile("msr fpcr, %0" : : "r"(v)); }

unsigned long long readFpsr() {
    unsigned long long v;
    __asm__ volatile("mrs %0, fpsr" : "=r"(v));
    return v;
}

void writeFpsr(unsigned long long v) { __asm__ volatile("msr fpsr, %0" : : "r"(v)); }
}  // namespace
}  // namespace halfmex

#elif HALFMEX_ARM32 && defined(__ARM_FP) && (defined(__GNUC__) || defined(__clang__))

namespace halfmex {
namespace {
// FPSCR: FZ (bit 24) flushes subnormals; the flags are NZCV, QC and the
// cumulative exception bits. The defined mode itself goes through
// <fenv.h> here.
const unsigned kFpscrFlush = 1u << 24;
const unsigned kFpscrFlags = 0xF800009Fu;

unsigned readFpscr() { return __builtin_arm_get_fpscr(); }
void writeFpscr(unsigned v) { __builtin_arm_set_fpscr(v); }
}  // namespace
}  // namespace halfmex

#endif

// ---- The defined mode ------------------------------------------------------

namespace halfmex {

#if HALFMEX_X86

DefinedFpMode::DefinedFpMode(bool canRun) : saved_(0), active_(canRun) {
    if (!canRun) return;
    const unsigned csr = readCsr();
    saved_ = csr;
    if ((csr & (kModeBits | kMasks)) != kMasks) writeCsr((csr & ~kModeBits) | kMasks);
}

DefinedFpMode::~DefinedFpMode() {
    if (active_ && readCsr() != saved_) writeCsr(static_cast<unsigned>(saved_));
}

#elif HALFMEX_AARCH64 && (defined(__GNUC__) || defined(__clang__))

DefinedFpMode::DefinedFpMode(bool canRun) : saved_(0), savedFlags_(0), active_(canRun) {
    if (!canRun) return;
    saved_ = readFpcr();
    savedFlags_ = readFpsr();
    if ((saved_ & kModeBits) != 0) writeFpcr(saved_ & ~kModeBits);
}

DefinedFpMode::~DefinedFpMode() {
    if (!active_) return;
    if (readFpcr() != saved_) writeFpcr(saved_);
    if (readFpsr() != savedFlags_) writeFpsr(savedFlags_);
}

#elif HALFMEX_FP_MODE_FENV

// The default environment is the defined mode: round to nearest, no
// flushing (arm's FZ and ppc's NI cleared), no traps, no flags.
DefinedFpMode::DefinedFpMode(bool canRun) : active_(canRun) {
    if (!canRun) return;
    fegetenv(&saved_);
    fesetenv(FE_DFL_ENV);
}

DefinedFpMode::~DefinedFpMode() {
    if (active_) fesetenv(&saved_);
}

#else

// Elsewhere (no register access written out, no <fenv.h> of GCC's or
// clang's) the caller's mode stays: flushing set before the first call
// fails the self-check there, and halfmul refuses from then on; set only
// after it, it goes unseen, and results lose their subnormals.
DefinedFpMode::DefinedFpMode(bool) : saved_(0), active_(false) {}
DefinedFpMode::~DefinedFpMode() {}

#endif

}  // namespace halfmex

// ---- The flush-to-zero set at load -----------------------------------------

// Code linked with -ffast-math (crtfastmath.o) sets flush-to-zero in a
// constructor of the plug-in itself, which runs after every constructor
// with a priority. One records the mode before it; a mode that is exactly
// what crtfastmath.o makes of that one is put back: by the plug-in's
// constructors where they run after crtfastmath.o's (Windows; ELF where
// clang links it before the objects), else at the first call. A host that
// changed the mode in any other way keeps its change.
namespace halfmex {
namespace {
#if (defined(__GNUC__) || defined(__clang__)) && \
    (HALFMEX_X86 || HALFMEX_AARCH64 || (HALFMEX_ARM32 && defined(__ARM_FP)))
#define HALFMEX_UNDOES_LOAD_FLUSH 1
#if HALFMEX_X86
// MXCSR without its flags; crtfastmath.o adds FTZ and DAZ. By instruction,
// compiled for the baseline: this runs while the plug-in loads and first
// in every call, before the check of what the build is compiled for.
HALFMEX_BASELINE unsigned readCsrBaseline() {
    unsigned v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}
HALFMEX_BASELINE unsigned long long readMode() { return readCsrBaseline() & ~kCsrFlags; }
HALFMEX_BASELINE void writeMode(unsigned long long mode) {
    const unsigned v = static_cast<unsigned>(mode) | (readCsrBaseline() & kCsrFlags);
    __asm__ volatile("ldmxcsr %0" : : "m"(v));
}
HALFMEX_BASELINE unsigned long long afterFastMath(unsigned long long mode) {
    return mode | kFlushBits;
}
#elif HALFMEX_AARCH64
// FPCR, which crtfastmath.o overwrites with FZ alone.
unsigned long long readMode() { return readFpcr(); }
void writeMode(unsigned long long mode) { writeFpcr(mode); }
unsigned long long afterFastMath(unsigned long long) { return kFlushBits; }
#else
// FPSCR without its flags; crtfastmath.o adds FZ.
unsigned long long readMode() { return readFpscr() & ~kFpscrFlags; }
void writeMode(unsigned long long mode) {
    writeFpscr(static_cast<unsigned>(mode) | (readFpscr() & kFpscrFlags));
}
unsigned long long afterFastMath(unsigned long long mode) { return mode | kFpscrFlush; }
#endif

unsigned long long gModeBeforeLoad = 0;
int gLoadRecorded = 0;  // 1 once recorded, 2 after the first call

HALFMEX_BASELINE __attribute__((constructor(101))) void recordModeBeforeLoad() {
#if HALFMEX_X86_32
    if (!cpuHasSse2()) return;  // no MXCSR to read
#endif
    gModeBeforeLoad = readMode();
    gLoadRecorded = 1;
}
#endif
}  // namespace

HALFMEX_BASELINE void undoLoadFlushFromConstructor() {
#if defined(HALFMEX_UNDOES_LOAD_FLUSH)
    if (gLoadRecorded != 1) return;
    const unsigned long long fast = afterFastMath(gModeBeforeLoad);
    if (fast == gModeBeforeLoad) {
        gLoadRecorded = 2;  // crtfastmath.o would change nothing
    } else if (readMode() == fast) {
        writeMode(gModeBeforeLoad);
        gLoadRecorded = 2;
    }
#endif
}

HALFMEX_BASELINE void undoLoadFlushOnFirstCall() {
#if defined(HALFMEX_UNDOES_LOAD_FLUSH)
    if (gLoadRecorded != 1) return;
    gLoadRecorded = 2;
    const unsigned long long fast = afterFastMath(gModeBeforeLoad);
    if (fast != gModeBeforeLoad && readMode() == fast) writeMode(gModeBeforeLoad);
#endif
}

}  // namespace halfmex
