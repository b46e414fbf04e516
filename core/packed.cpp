#include "packed.hpp"

#include <cstring>

#include "cpu.hpp"
#include "multiply_variants.hpp"
#include "no_contract.hpp"

namespace halfmex {

void packUpper(const double* a, Dim n, double* out) {
    // Column c's rows 0..c are contiguous in both arrays; memcpy keeps every
    // bit, signalling NaN payloads included, even where doubles would pass
    // through x87 registers.
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        std::memcpy(out + i, a + c * n, static_cast<std::size_t>(c + 1) * sizeof(double));
        i += c + 1;
    }
}

void multiplyPackedReference(const double* p, const double* x, Dim n, double* y) {
    for (Dim m = 0; m < n; ++m) y[m] = 0.0;
    Dim i = 0;
    for (Dim c = 0; c < n; ++c) {
        for (Dim r = 0; r <= c; ++r, ++i) {
            y[r] = y[r] + p[i] * x[c];
            if (r != c) y[c] = y[c] + p[i] * x[r];
        }
    }
}

namespace {

struct Candidate {
    MultiplyVariant variant;
    bool (*runnable)();
};

bool always() { return true; }

// Best first. Every entry is a distinct function, so a name always means
// that code and nothing else.
const Candidate kCandidates[] = {
#if HALFMEX_X86
    {{"avx2", multiplyPackedAvx2}, cpuHasAvx2},
    {{"sse2", multiplyPackedSse2}, cpuHasSse2},
#endif
    {{"blocked", multiplyPackedBlocked}, always},
    {{"reference", multiplyPackedReference}, always},
};
constexpr int kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);

struct Runnable {
    MultiplyVariant list[kCandidateCount];
    int count = 0;
    Runnable() {
        for (const Candidate& c : kCandidates)
            if (c.runnable()) list[count++] = c.variant;
    }
};

const Runnable& runnable() {
    static const Runnable r;
    return r;
}

const MultiplyVariant*& active() {
    static const MultiplyVariant* v = &runnable().list[0];
    return v;
}

}  // namespace

const MultiplyVariant* multiplyVariants(int* count) {
    *count = runnable().count;
    return runnable().list;
}

static const MultiplyVariant* findRunnable(const char* name) {
    const Runnable& r = runnable();
    for (int k = 0; k < r.count; ++k)
        if (std::strcmp(r.list[k].name, name) == 0) return &r.list[k];
    return nullptr;
}

MultiplyKernel multiplyVariant(const char* name) {
    const MultiplyVariant* v = findRunnable(name);
    return v ? v->kernel : nullptr;
}

bool forceMultiplyVariant(const char* name) {
    const MultiplyVariant* v = findRunnable(name);
    if (!v) return false;
    active() = v;
    return true;
}

const char* activeMultiplyVariant() { return active()->name; }

void multiplyPacked(const double* p, const double* x, Dim n, double* y) {
    active()->kernel(p, x, n, y);
}

}  // namespace halfmex
