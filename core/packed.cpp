#include "strict_fp.hpp"

#include "packed.hpp"

#include <cstring>

#include "cpu.hpp"
#include "fp_mode.hpp"
#include "multiply_variants.hpp"
#include "pack_sse2.hpp"
#include "self_check.hpp"

namespace halfmex {

void packUpper(const double* a, Dim n, double* out) {
#if HALFMEX_PACK_SSE2
    packUpperSse2(a, n, out);
#else
    // Column c's rows 0..c are contiguous in both arrays; memcpy keeps every
    // bit, signalling NaN payloads included, even where doubles would pass
    // through x87 registers.
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        std::memcpy(out + i, a + c * n, static_cast<std::size_t>(c + 1) * sizeof(double));
        i += c + 1;
    }
#endif
}

namespace {

// The plain C++ kernels are compiled for SSE2 on 32-bit x86 (isa_begin.hpp).
bool baselineRuns() {
#if HALFMEX_X86 && (defined(__i386__) || defined(_M_IX86))
    return cpuHasSse2();
#else
    return true;
#endif
}

struct Candidate {
    MultiplyVariant variant;
    bool (*cpuRuns)();
};

// Best first, the reference last. Every entry is a distinct function, so a
// name always means that code and nothing else.
const Candidate kCandidates[] = {
#if HALFMEX_X86
    {{"avx", multiplyPackedAvx}, cpuHasAvx},
    {{"sse2", multiplyPackedSse2}, cpuHasSse2},
#endif
    {{"blocked", multiplyPackedBlocked}, baselineRuns},
    {{"reference", multiplyPackedReference}, baselineRuns},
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
long gActive = 0;  // index + 1 of the candidate that multiplyPacked runs; 0 until chosen
const long kChosen = 1L << 30;

#if defined(__GNUC__) || defined(__clang__)
long load(const long* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
void store(long* word, long value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }
#else
long load(const long* word) { return *static_cast<const volatile long*>(word); }
void store(long* word, long value) { *static_cast<volatile long*>(word) = value; }
#endif

long usable() {
    long mask = load(&gUsable);
    if (mask == 0) {
        // Each kernel is judged by itself, not by the mode the host is in.
        const DefinedFpMode mode(baselineRuns());
        mask = kChosen;
        for (int k = 0; k < kCandidateCount; ++k)
            if (kCandidates[k].cpuRuns() && givesDefinedBits(kCandidates[k].variant.kernel))
                mask |= 1L << k;
        store(&gUsable, mask);
    }
    return mask;
}

bool runs(int k) { return (usable() >> k) & 1; }

// The index of the candidate multiplyPacked runs, or -1 when none runs.
int active() {
    const long a = load(&gActive);
    if (a != 0) return static_cast<int>(a - 1);
    for (int k = 0; k < kCandidateCount; ++k)
        if (runs(k)) {
            store(&gActive, k + 1);
            return k;
        }
    return -1;
}

int find(const char* name) {
    for (int k = 0; k < kCandidateCount; ++k)
        if (std::strcmp(kCandidates[k].variant.name, name) == 0 && runs(k)) return k;
    return -1;
}

}  // namespace

const char* multiplyPackedFault() {
    if (runs(kReference)) return 0;
    if (!kCandidates[kReference].cpuRuns())
        return "this 32-bit x86 build computes in SSE2 registers, which this CPU does not have";
    return "this build does not compute the defined sums (its plain walk failed its self-check): "
           "rebuild it without value-changing floating-point flags such as -ffast-math, "
           "-ffp-contract=fast or /fp:fast";
}

int multiplyVariants(MultiplyVariant* list, int capacity) {
    int count = 0;
    for (int k = 0; k < kCandidateCount; ++k)
        if (runs(k)) {
            if (count < capacity) list[count] = kCandidates[k].variant;
            ++count;
        }
    return count;
}

MultiplyKernel multiplyVariant(const char* name) {
    const int k = find(name);
    return k < 0 ? 0 : kCandidates[k].variant.kernel;
}

bool forceMultiplyVariant(const char* name) {
    const int k = find(name);
    if (k < 0) return false;
    store(&gActive, k + 1);
    return true;
}

const char* activeMultiplyVariant() {
    const int k = active();
    return k < 0 ? 0 : kCandidates[k].variant.name;
}

void multiplyPacked(const double* p, const double* x, Dim n, double* y) {
    const int k = active();
    const DefinedFpMode mode;
    kCandidates[k < 0 ? kReference : k].variant.kernel(p, x, n, y);
}

}  // namespace halfmex
