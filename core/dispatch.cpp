// The variant table: which kernels run here, judged once by their
// self-checks, and which one multiplyPacked calls.
#include "strict_fp.hpp"

#include "dispatch.hpp"

#include <cstring>

#include "built_for.hpp"
#include "cpu.hpp"
#include "fp_mode.hpp"
#include "multiply_variants.hpp"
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

struct Candidate {
    const char* name;
    MultiplyKernel kernel;  // in the caller's mode
    MultiplyKernel entry;   // the same in the defined mode
    bool (*cpuRuns)();
};

// Best first, the plain walk last. Every entry is a distinct function, so a
// name always means that code and nothing else.
const Candidate kCandidates[] = {
#if HALFMEX_AVX512_VARIANT
    {"avx512", multiplyPackedAvx512, inDefinedMode<multiplyPackedAvx512>, cpuHasAvx512},
#endif
#if HALFMEX_X86
    {"avx", multiplyPackedAvx, inDefinedMode<multiplyPackedAvx>, cpuHasAvx},
    {"sse2", multiplyPackedSse2, inDefinedMode<multiplyPackedSse2>, cpuHasSse2},
#endif
    {"blocked", multiplyPackedBlocked, inDefinedMode<multiplyPackedBlocked>, baselineRuns},
    {"reference", walkPacked, multiplyPackedReference, baselineRuns},
};
const int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);
const int kReference = kCandidateCount - 1;

// The choice is made on first use and kept in two words that every thread
// reads and writes whole. A thread that finds them unset makes the choice
// itself; any two threads make the same one, and the words index constant
// tables only, so indivisible access is all the ordering that is needed.
// (C++03 has no atomics: GCC and clang have builtins, and Visual C++
// accesses an aligned volatile long in one instruction.)
long gUsable = 0;  // kChosen | bit k for each candidate k that runs here
long gActive = 0;  // index + 1 of the candidate forced; 0 for the automatic choice
const long kChosen = 1L << 30;

#if defined(__GNUC__) || defined(__clang__)
long load(const long* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
void store(long* word, long value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }
#else
long load(const long* word) { return *static_cast<const volatile long*>(word); }
void store(long* word, long value) { *static_cast<volatile long*>(word) = value; }
#endif

// The mask of candidates that run here. The first call judges them all,
// running every self-check; later calls read its verdict.
long judgedCandidates() {
    long mask = load(&gUsable);
    if (mask == 0) {
        // Each kernel is judged in the defined mode, whatever mode the
        // caller is in, so the verdict is the build's alone.
        const DefinedFpMode mode(baselineRuns());
        mask = kChosen;
        for (int k = 0; k < kCandidateCount; ++k)
            if (kCandidates[k].cpuRuns() && givesDefinedBits(kCandidates[k].kernel))
                mask |= 1L << k;
        store(&gUsable, mask);
    }
    return mask;
}

bool runs(int k) { return (judgedCandidates() >> k) & 1; }

// The candidate multiplyPacked runs: the forced one, else the best that
// runs here; -1 when none does.
int active() {
    const long forced = load(&gActive);
    if (forced != 0) return static_cast<int>(forced - 1);
    for (int k = 0; k < kCandidateCount; ++k)
        if (runs(k)) return k;
    return -1;
}

int find(const char* name) {
    for (int k = 0; k < kCandidateCount; ++k)
        if (std::strcmp(kCandidates[k].name, name) == 0 && runs(k)) return k;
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
    if (runs(kReference)) return 0;
    if (!kCandidates[kReference].cpuRuns())
        return "this 32-bit x86 build computes in SSE2 registers, which this CPU does not have";
    return "this build does not compute the defined sums (its plain walk failed its self-check): "
           "rebuild it without value-changing floating-point flags such as -ffast-math, "
           "-ffp-contract=fast or /fp:fast";
}

HALFMEX_BASELINE int multiplyVariants(MultiplyVariant* list, int capacity) {
    if (lackedInstructions()) return 0;
    int count = 0;
    for (int k = 0; k < kCandidateCount; ++k)
        if (runs(k)) {
            if (count < capacity) {
                list[count].name = kCandidates[k].name;
                list[count].kernel = kCandidates[k].entry;
            }
            ++count;
        }
    return count;
}

HALFMEX_BASELINE MultiplyKernel multiplyVariant(const char* name) {
    if (lackedInstructions()) return 0;
    const int k = find(name);
    return k < 0 ? 0 : kCandidates[k].entry;
}

HALFMEX_BASELINE bool forceMultiplyVariant(const char* name) {
    if (lackedInstructions()) return false;
    const int k = find(name);
    if (k < 0) return false;
    store(&gActive, k + 1);
    return true;
}

void resetMultiplyVariant() { store(&gActive, 0); }

HALFMEX_BASELINE const char* activeMultiplyVariant() {
    if (lackedInstructions()) return 0;
    const int k = active();
    return k < 0 ? 0 : kCandidates[k].name;
}

}  // namespace halfmex
