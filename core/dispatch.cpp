// The variant table: which kernels run here, judged once by their
// self-checks, and which one multiplyPacked calls.
#include "strict_fp.hpp"

#include "dispatch.hpp"

#include <cstring>

#include "built_for.hpp"
#include "cpu.hpp"
#include "fp_mode.hpp"
#include "variants.hpp"
#include "self_check.hpp"

namespace halfmex {
namespace {

// False on a 32-bit x86 CPU without SSE2, where no kernel and no mode
// register of theirs exists.
bool baselineRuns() {
#if HALFMEX_X86_32
    return cpuHasSse2();  // the plain C++ kernels are compiled for SSE2 (isa_begin.hpp)
#else
    return true;
#endif
}

// Each variant's kernel as the public table hands it out: in the defined
// mode, like multiplyPacked, so that every entry behaves alike.
template <MultiplyKernel Kernel>
void inDefinedMode(const double* p, const double* x, Dim n, double* y) {
    const DefinedFpMode mode;
    Kernel(p, x, n, y);
}

// Whether the CPU executes a variant, by the variant list's cpu column.
bool cpuRuns_none() { return baselineRuns(); }
#if HALFMEX_X86
bool cpuRuns_sse2() { return cpuHasSse2(); }
bool cpuRuns_avx() { return cpuHasAvx(); }
bool cpuRuns_avx2() { return cpuHasAvx2(); }
#endif
#if HALFMEX_AVX512_VARIANT
bool cpuRuns_avx512f() { return cpuHasAvx512(); }
#endif

struct Candidate {
    const char* name;
    MultiplyKernel kernel;  // in the caller's mode
    MultiplyKernel entry;   // the same in the defined mode
    bool (*cpuRuns)();
};

// The variants this build compiled, in the list's order. Every entry is a
// distinct function, so a name always means that code and nothing else.
#define HALFMEX_CANDIDATE(name, kernel, cpu) \
    {#name, kernel, inDefinedMode<kernel>, cpuRuns_##cpu},
#define HALFMEX_VARIANT(name, kernel, source, compiled, cpu, description) \
    HALFMEX_COMPILED_##compiled(HALFMEX_CANDIDATE(name, kernel, cpu))
const Candidate kCandidates[] = {
#include "variants.def"
};
#undef HALFMEX_VARIANT
#undef HALFMEX_CANDIDATE
const int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);
const int kReference = kCandidateCount - 1;

// The choice is made on first use and kept in two words that every thread
// reads and writes whole. A thread that finds them unset makes the choice
// itself; any two threads make the same one, and the words index constant
// tables only, so indivisible access is all the ordering that is needed.
// (C++03 has no atomics: GCC and clang have builtins, and Visual C++
// accesses an aligned volatile long in one instruction.)
long gVerdicts = 0;  // kJudged | kRuns << 2k | kPassed << 2k for each candidate k
long gForced = 0;    // index + 1 of the candidate forced; 0 for the automatic choice
const long kJudged = 1L << 30;
const long kRuns = 1, kPassed = 2;  // the CPU executes it; it gave the defined bits

#if defined(__GNUC__) || defined(__clang__)
long load(const long* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
void store(long* word, long value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }
#else
long load(const long* word) { return *static_cast<const volatile long*>(word); }
void store(long* word, long value) { *static_cast<volatile long*>(word) = value; }
#endif

// Two bits per candidate: whether this CPU executes it, and whether it
// passed its self-check. The first call judges them all, running every
// self-check; later calls read its verdict.
long verdicts() {
    long bits = load(&gVerdicts);
    if (bits == 0) {
        // Each kernel is judged in the defined mode, whatever mode the
        // caller is in, so the verdict is the build's alone.
        const DefinedFpMode mode(baselineRuns());
        bits = kJudged;
        for (int k = 0; k < kCandidateCount; ++k)
            if (kCandidates[k].cpuRuns()) {
                bits |= kRuns << 2 * k;
                if (givesDefinedBits(kCandidates[k].kernel)) bits |= kPassed << 2 * k;
            }
        store(&gVerdicts, bits);
    }
    return bits;
}

long verdict(int k) { return (verdicts() >> 2 * k) & 3; }

// A variant is usable when the CPU executes it and it passed its check.
bool usable(int k) { return verdict(k) == (kRuns | kPassed); }

// The candidate multiplyPacked runs: the forced one, else the best usable
// one; -1 when none is.
int active() {
    const long forced = load(&gForced);
    if (forced != 0) return static_cast<int>(forced - 1);
    for (int k = 0; k < kCandidateCount; ++k)
        if (usable(k)) return k;
    return -1;
}

int usableNamed(const char* name) {
    for (int k = 0; k < kCandidateCount; ++k)
        if (std::strcmp(kCandidates[k].name, name) == 0 && usable(k)) return k;
    return -1;
}

}  // namespace

MultiplyKernel chosenKernel() {
    const int k = active();
    return kCandidates[k < 0 ? kReference : k].kernel;
}

// The entry points below are compiled for the baseline and check first
// what the build is compiled for: on a CPU that lacks it, no variant runs.
HALFMEX_BASELINE const char* multiplyPackedFault() {
    if (const char* lacked = lackedInstructions()) return lacked;
    if (usable(kReference)) return 0;
    if (!kCandidates[kReference].cpuRuns())
        return "this 32-bit x86 build computes in SSE2 registers, which this CPU does not have";
    return "this build does not compute the defined sums (its plain walk failed its self-check): "
           "rebuild it without value-changing floating-point flags such as -ffast-math, "
           "-ffp-contract=fast or /fp:fast";
}

namespace {

MultiplyVariant described(int k) {
    MultiplyVariant v;
    v.name = kCandidates[k].name;
    v.kernel = kCandidates[k].entry;
    v.cpuRuns = (verdict(k) & kRuns) != 0;
    v.passedCheck = (verdict(k) & kPassed) != 0;
    return v;
}

}  // namespace

HALFMEX_BASELINE int multiplyVariants(MultiplyVariant* list, int capacity) {
    if (lackedInstructions()) return 0;
    int count = 0;
    for (int k = 0; k < kCandidateCount; ++k)
        if (usable(k)) {
            if (count < capacity) list[count] = described(k);
            ++count;
        }
    return count;
}

HALFMEX_BASELINE int compiledMultiplyVariants(MultiplyVariant* list, int capacity) {
    const bool lacked = lackedInstructions() != 0;
    for (int k = 0; k < kCandidateCount && k < capacity; ++k) {
        if (!lacked) {
            list[k] = described(k);
            continue;
        }
        list[k].name = kCandidates[k].name;
        list[k].kernel = kCandidates[k].entry;
        list[k].cpuRuns = list[k].passedCheck = false;
    }
    return kCandidateCount;
}

HALFMEX_BASELINE MultiplyKernel multiplyVariant(const char* name) {
    if (lackedInstructions()) return 0;
    const int k = usableNamed(name);
    return k < 0 ? 0 : kCandidates[k].entry;
}

HALFMEX_BASELINE bool forceMultiplyVariant(const char* name) {
    if (lackedInstructions()) return false;
    const int k = usableNamed(name);
    if (k < 0) return false;
    store(&gForced, k + 1);
    return true;
}

void resetMultiplyVariant() { store(&gForced, 0); }

HALFMEX_BASELINE const char* activeMultiplyVariant() {
    if (lackedInstructions()) return 0;
    const int k = active();
    return k < 0 ? 0 : kCandidates[k].name;
}

}  // namespace halfmex
