// halfmul's kernels and halfpack's copy against their baselines and against
// the machine's own limits, each size measured side by side in one run, one
// thread: warm (one method repeated) and in turns (the methods alternating
// call by call), and the kernels built again as users' build commands
// build them (-O2, -O2 -fno-inline). Every benchmark at a size reports the
// packed elements it covers (items), so that time per packed element
// compares across methods.
//
// The limits: the fastest of several ways to read the same n(n+1)/2
// doubles (no multiply can take less than reading p), and, on x86, the
// core clock, the latencies and pipe counts of the vector operations and
// the time of each vector variant's own mix of operations, from which
// the results page takes the arithmetic floor of the fixed summation order.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arch.hpp"
#include "hooks.hpp"
#include "kernel_builds.hpp"
#include "packed.hpp"

namespace {

using halfmex::Dim;

const Dim kSizes[] = {16, 64, 128, 256, 500, 1000, 2000, 4000, 8000};

struct Inputs {
    std::vector<double> full, packed, x;
    explicit Inputs(Dim n) : full(n * n), packed(halfmex::packedLength(n)), x(n) {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (Dim c = 0; c < n; ++c)
            for (Dim r = 0; r <= c; ++r) full[r + c * n] = full[c + r * n] = u(rng);
        for (double& v : x) v = u(rng);
        halfmex::packUpper(full.data(), n, packed.data());
    }
};

// The inputs of every size stay allocated (about 1 GB, the full matrix at
// n = 8000 alone is 512 MB): the repetitions run interleaved in random
// order, and making them anew at each change of size took longer than the
// timing itself.
const Inputs& inputsFor(Dim n) {
    static std::map<Dim, std::unique_ptr<Inputs>> inputs;
    std::unique_ptr<Inputs>& in = inputs[n];
    if (!in) in.reset(new Inputs(n));
    return *in;
}

// The q-quantile of v (0.5: the median), the nearest round's value.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)];
}

void finish(benchmark::State& state, Dim n) {
    state.SetItemsProcessed(state.iterations() * halfmex::packedLength(n));
    state.counters["n"] = static_cast<double>(n);
}

void runKernel(benchmark::State& state, halfmex::MultiplyKernel kernel) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        kernel(in.packed.data(), in.x.data(), n, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// What halfmul calls: the dispatch included.
void dispatched(benchmark::State& state) {
    if (halfmex::multiplyPackedFault()) {
        state.SkipWithError(halfmex::multiplyPackedFault());
        return;
    }
    state.SetLabel(halfmex::activeMultiplyVariant());
    runKernel(state, halfmex::multiplyPacked);
}

void variant(benchmark::State& state, halfmex::MultiplyKernel kernel) { runKernel(state, kernel); }

void dspmv(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        cblas_dspmv(CblasColMajor, CblasUpper, static_cast<int>(n), 1.0, in.packed.data(),
                    in.x.data(), 1, 0.0, y.data(), 1);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

void dsymv(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        cblas_dsymv(CblasColMajor, CblasUpper, static_cast<int>(n), 1.0, in.full.data(),
                    static_cast<int>(n), in.x.data(), 1, 0.0, y.data(), 1);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

void dgemv(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        cblas_dgemv(CblasColMajor, CblasNoTrans, static_cast<int>(n), static_cast<int>(n), 1.0,
                    in.full.data(), static_cast<int>(n), in.x.data(), 1, 0.0, y.data(), 1);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// ---- Reading p: the memory limit ------------------------------------------
// Each strategy ORs the words of p together in vectors, eight of them
// independent, so that neither a dependency nor the ALUs limit it: only
// the loads do. One stream walks p front to back; 4 and 8 streams walk as
// many equal slices of it in step, which keeps more requests to memory in
// flight than one stream's prefetcher does on some machines. In 512-bit
// vectors too where the CPU has AVX-512.
typedef std::uint64_t Word4 __attribute__((vector_size(32)));
typedef std::uint64_t Word8 __attribute__((vector_size(64)));

#define HALFMEX_BENCH_INLINE inline __attribute__((always_inline))

template <class Word>
HALFMEX_BENCH_INLINE Word loadWord(const double* p) {
    Word v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

HALFMEX_BENCH_INLINE std::uint64_t wordOf(const double* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Word>
HALFMEX_BENCH_INLINE std::uint64_t fold(const Word* acc, int count) {
    Word all = acc[0];
    for (int k = 1; k < count; ++k) all |= acc[k];
    std::uint64_t rest = 0;
    for (unsigned k = 0; k < sizeof(Word) / 8; ++k) rest |= all[k];
    return rest;
}

template <class Word>
HALFMEX_BENCH_INLINE std::uint64_t readOne(const double* p, std::size_t count) {
    const std::size_t lanes = sizeof(Word) / 8;
    Word acc[8] = {};
    std::size_t k = 0;
    for (; k + 8 * lanes <= count; k += 8 * lanes)
        for (int a = 0; a < 8; ++a) acc[a] |= loadWord<Word>(p + k + lanes * a);
    std::uint64_t rest = fold(acc, 8);
    for (; k < count; ++k) rest |= wordOf(p + k);
    return rest;
}

// Streams slices of count / Streams doubles (a multiple of the vector),
// VectorsEach vectors from each per step; the tail after the slices is
// read last.
template <class Word, int Streams, int VectorsEach>
HALFMEX_BENCH_INLINE std::uint64_t readStreams(const double* p, std::size_t count) {
    const std::size_t lanes = sizeof(Word) / 8;
    const std::size_t slice = count / Streams / (lanes * VectorsEach) * (lanes * VectorsEach);
    Word acc[Streams * VectorsEach] = {};
    for (std::size_t k = 0; k < slice; k += lanes * VectorsEach)
        for (int s = 0; s < Streams; ++s)
            for (int v = 0; v < VectorsEach; ++v)
                acc[s * VectorsEach + v] |= loadWord<Word>(p + s * slice + k + lanes * v);
    std::uint64_t rest = fold(acc, Streams * VectorsEach);
    for (std::size_t k = Streams * slice; k < count; ++k) rest |= wordOf(p + k);
    return rest;
}

// On x86, built for AVX2 and for the baseline, chosen at load time.
#if HALFMEX_X86
#define HALFMEX_READ_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HALFMEX_READ_CLONES
#endif

HALFMEX_READ_CLONES std::uint64_t readOneStream(const double* p, std::size_t count) {
    return readOne<Word4>(p, count);
}

HALFMEX_READ_CLONES std::uint64_t readFourStreams(const double* p, std::size_t count) {
    return readStreams<Word4, 4, 2>(p, count);
}

HALFMEX_READ_CLONES std::uint64_t readEightStreams(const double* p, std::size_t count) {
    return readStreams<Word4, 8, 1>(p, count);
}

#if HALFMEX_X86_64
// The same reads in 512-bit vectors, registered only where the CPU has
// AVX-512: some cores load twice the bytes per cycle that way.
__attribute__((target("avx512f"))) std::uint64_t readOneStreamZmm(const double* p,
                                                                  std::size_t count) {
    return readOne<Word8>(p, count);
}

__attribute__((target("avx512f"))) std::uint64_t readFourStreamsZmm(const double* p,
                                                                    std::size_t count) {
    return readStreams<Word8, 4, 2>(p, count);
}

__attribute__((target("avx512f"))) std::uint64_t readEightStreamsZmm(const double* p,
                                                                     std::size_t count) {
    return readStreams<Word8, 8, 1>(p, count);
}
#endif

void readPacked(benchmark::State& state, std::uint64_t (*read)(const double*, std::size_t)) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    for (auto _ : state) {
        std::uint64_t acc = read(in.packed.data(), in.packed.size());
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

#if HALFMEX_X86_64
// ---- The core clock and the vector units ------------------------------------
// A chain of dependent adds runs one add per add latency. An integer add
// takes one cycle on every x86 core, so its chain gives the clock; the
// chains of vector adds and multiplies then give their latencies in
// cycles. Operations that depend on nothing but constants run as many per
// cycle as the core has pipes for them: that gives the pipe counts, and
// the kernels' own mix of operations gives their arithmetic floor.
// Every block runs 1000 operations (the mixes: about as many, over a
// counted number of packed elements).
void intAddChain() {
    std::uint64_t v = 0, one = 1;
    asm volatile(".rept 1000\n\taddq %1, %0\n\t.endr" : "+r"(v) : "r"(one));
}

void doubleAddChain() {
    double v = 0, tiny = 1e-300;
    asm volatile(".rept 1000\n\taddsd %1, %0\n\t.endr" : "+x"(v) : "x"(tiny));
}

#define HALFMEX_VECTOR_CLOBBERS                                                              \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"

// Each timed block sets its operands (zeros, or ones for multiplies, so
// that no subnormal slows anything), runs its operations and clears the
// upper halves so that later SSE code pays no transition.
#define HALFMEX_VECTOR_BLOCK(setup, body, ops, elements)               \
    []() {                                                             \
        static const double one[8] = {1, 1, 1, 1, 1, 1, 1, 1};         \
        asm volatile(setup "\n" body "\n\tvzeroupper"                  \
                     :                                                 \
                     : "r"(one)                                        \
                     : HALFMEX_VECTOR_CLOBBERS, "memory");             \
    },                                                                 \
        (ops), (elements)

#define HALFMEX_YMM_SETUP                                                                   \
    "vbroadcastsd (%0), %%ymm12\n\tvmovapd %%ymm12, %%ymm0\n\tvxorpd %%ymm13, %%ymm13, %%ymm13" \
    "\n\tvmovapd %%ymm13, %%ymm1\n\tvmovapd %%ymm12, %%ymm14\n\tvmovapd %%ymm13, %%ymm15"
#define HALFMEX_ZMM_SETUP                                                                   \
    "vbroadcastsd (%0), %%zmm12\n\tvmovapd %%zmm12, %%zmm0\n\tvxorpd %%ymm13, %%ymm13, %%ymm13" \
    "\n\tvmovapd %%zmm13, %%zmm1\n\tvmovapd %%zmm12, %%zmm14\n\tvmovapd %%zmm13, %%zmm15"

// Latency chains: 1000 operations each feeding the next.
#define HALFMEX_CHAIN(op, reg, src) \
    ".rept 1000\n\t" op " %%" src "12, %%" reg ", %%" reg "\n\t.endr"

// Independent operations: constant sources, destinations never read.
#define HALFMEX_FREE4(op, w)                                                  \
    op " %%" w "12, %%" w "13, %%" w "2\n\t" op " %%" w "12, %%" w "13, %%" w \
       "3\n\t" op " %%" w "12, %%" w "13, %%" w "4\n\t" op " %%" w "12, %%" w \
       "13, %%" w "5\n\t"
#define HALFMEX_FREE4_IMM(op, imm, w)                                                       \
    op " $" imm ", %%" w "12, %%" w "13, %%" w "6\n\t" op " $" imm ", %%" w "12, %%" w "13, %%" \
    w "7\n\t" op " $" imm ", %%" w "12, %%" w "13, %%" w "8\n\t" op " $" imm ", %%" w       \
    "12, %%" w "13, %%" w "9\n\t"

// The operation mix of each vector variant's step, per packed element:
// 2 multiplies and 2 adds over the lanes, and the transpose of the
// column products (sse2, 2 x 2: one unpack per 2 elements; avx, 4 x 4: 4
// unpacks and 4 128-bit lane permutes per 16 elements; avx512, 8 x 8: 8
// unpacks and 16 128-bit lane shuffles per 64 elements).
#define HALFMEX_MIX_SSE2 \
    ".rept 100\n\t" HALFMEX_FREE4("vmulpd", "xmm") HALFMEX_FREE4("vaddpd", "xmm") \
    "vunpcklpd %%xmm12, %%xmm13, %%xmm10\n\tvunpckhpd %%xmm12, %%xmm13, %%xmm11\n\t.endr"
#define HALFMEX_MIX_AVX                                                                  \
    ".rept 40\n\t" HALFMEX_FREE4("vmulpd", "ymm") HALFMEX_FREE4("vaddpd", "ymm")         \
        HALFMEX_FREE4("vmulpd", "ymm") HALFMEX_FREE4("vaddpd", "ymm")                    \
            HALFMEX_FREE4("vunpcklpd", "ymm") HALFMEX_FREE4_IMM("vperm2f128", "0x20", "ymm") \
    ".endr"
#define HALFMEX_MIX_AVX512                                                                 \
    ".rept 16\n\t" HALFMEX_FREE4("vmulpd", "zmm") HALFMEX_FREE4("vaddpd", "zmm")           \
        HALFMEX_FREE4("vmulpd", "zmm") HALFMEX_FREE4("vaddpd", "zmm")                      \
            HALFMEX_FREE4("vmulpd", "zmm") HALFMEX_FREE4("vaddpd", "zmm")                  \
                HALFMEX_FREE4("vmulpd", "zmm") HALFMEX_FREE4("vaddpd", "zmm")              \
                    HALFMEX_FREE4("vunpcklpd", "zmm") HALFMEX_FREE4("vunpckhpd", "zmm")    \
                        HALFMEX_FREE4_IMM("vshuff64x2", "0x44", "zmm")                     \
                            HALFMEX_FREE4_IMM("vshuff64x2", "0xee", "zmm")                 \
                                HALFMEX_FREE4_IMM("vshuff64x2", "0x88", "zmm")             \
                                    HALFMEX_FREE4_IMM("vshuff64x2", "0xdd", "zmm")         \
    ".endr"

// How many of each operation the core runs per cycle at one width w, each
// independent of the others; the lane-crossing shuffle is named apart.
#define HALFMEX_PIPES(w, feature, setup, shuffle, op, imm)                                      \
    {"pipes/" w "_mul", feature,                                                                \
     HALFMEX_VECTOR_BLOCK(setup, ".rept 250\n\t" HALFMEX_FREE4("vmulpd", w) ".endr", 1000, 0)}, \
    {"pipes/" w "_add", feature,                                                                \
     HALFMEX_VECTOR_BLOCK(setup, ".rept 250\n\t" HALFMEX_FREE4("vaddpd", w) ".endr", 1000, 0)}, \
    {"pipes/" w "_mul_add", feature,                                                            \
     HALFMEX_VECTOR_BLOCK(setup,                                                                \
                          ".rept 125\n\t" HALFMEX_FREE4("vmulpd", w) HALFMEX_FREE4("vaddpd", w)  \
                          ".endr",                                                              \
                          1000, 0)},                                                            \
    {"pipes/" w "_unpack", feature,                                                             \
     HALFMEX_VECTOR_BLOCK(setup, ".rept 250\n\t" HALFMEX_FREE4("vunpcklpd", w) ".endr", 1000, 0)}, \
    {"pipes/" shuffle, feature,                                                                 \
     HALFMEX_VECTOR_BLOCK(setup, ".rept 250\n\t" HALFMEX_FREE4_IMM(op, imm, w) ".endr", 1000, 0)},

struct Probe {
    const char* name;
    const char* needs;  // the CPU feature, for __builtin_cpu_supports; null for none
    void (*block)();
    double ops;
    double elements;  // packed elements a mix stands for; 0 for the others
};

const Probe kProbes[] = {
    {"clock/double_add_chain", nullptr, doubleAddChain, 1000, 0},
    {"clock/ymm_add_chain", "avx",
     HALFMEX_VECTOR_BLOCK(HALFMEX_YMM_SETUP, HALFMEX_CHAIN("vaddpd", "ymm1", "ymm"), 1000, 0)},
    {"clock/ymm_mul_chain", "avx",
     HALFMEX_VECTOR_BLOCK(HALFMEX_YMM_SETUP, HALFMEX_CHAIN("vmulpd", "ymm0", "ymm"), 1000, 0)},
    {"clock/zmm_add_chain", "avx512f",
     HALFMEX_VECTOR_BLOCK(HALFMEX_ZMM_SETUP, HALFMEX_CHAIN("vaddpd", "zmm1", "zmm"), 1000, 0)},
    {"clock/zmm_mul_chain", "avx512f",
     HALFMEX_VECTOR_BLOCK(HALFMEX_ZMM_SETUP, HALFMEX_CHAIN("vmulpd", "zmm0", "zmm"), 1000, 0)},
    HALFMEX_PIPES("ymm", "avx", HALFMEX_YMM_SETUP, "ymm_lane_permute", "vperm2f128", "0x20")
    HALFMEX_PIPES("zmm", "avx512f", HALFMEX_ZMM_SETUP, "zmm_lane_shuffle", "vshuff64x2", "0x44")
    {"mix/sse2", "avx", HALFMEX_VECTOR_BLOCK(HALFMEX_YMM_SETUP, HALFMEX_MIX_SSE2, 1000, 400)},
    {"mix/avx", "avx", HALFMEX_VECTOR_BLOCK(HALFMEX_YMM_SETUP, HALFMEX_MIX_AVX, 960, 640)},
    // The avx2 step has the avx step's operations (4 rows by 8 columns).
    {"mix/avx2", "avx2", HALFMEX_VECTOR_BLOCK(HALFMEX_YMM_SETUP, HALFMEX_MIX_AVX, 960, 640)},
    {"mix/avx512", "avx512f", HALFMEX_VECTOR_BLOCK(HALFMEX_ZMM_SETUP, HALFMEX_MIX_AVX512, 896,
                                                     1024)},
};

bool cpuSupports(const char* feature) {
    __builtin_cpu_init();
    if (!feature) return true;
    if (std::strcmp(feature, "avx") == 0) return __builtin_cpu_supports("avx");
    if (std::strcmp(feature, "avx2") == 0) return __builtin_cpu_supports("avx2");
    if (std::strcmp(feature, "avx512f") == 0) return __builtin_cpu_supports("avx512f");
    return false;
}

// Runs of a block per timing. A chain's last few hundred operations may
// still run after the clock is read (nothing waits for them), and spill
// into the next timing: long timings keep that spill small beside them.
const int kBlockRuns = 100;

// Times one block run kBlockRuns times, in ns.
double timeBlock(void (*block)()) {
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < kBlockRuns; ++k) block();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Each probe right after an integer chain, round after round: the ratio of
// the two times in one round counts cycles at whatever clock the core ran
// then, and the median round leaves out those another process broke into.
// Counters: cycles (median ratio, and the 10th and 90th percentiles, which
// show how far a shared core moved), and ns per operation (per packed
// element for the mixes), fastest and median.
void probeCore(benchmark::State& state) {
    std::vector<const Probe*> probes;
    for (const Probe& p : kProbes)
        if (cpuSupports(p.needs)) probes.push_back(&p);
    const int kRounds = 200;
    for (auto _ : state) {
        for (const Probe* p : probes) timeBlock(p->block);  // wider units power up first
        std::vector<std::vector<double>> ratios(probes.size()), ns(probes.size());
        std::vector<double> intNs;
        for (int round = 0; round < kRounds; ++round)
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const double tInt = timeBlock(intAddChain) / (kBlockRuns * 1000.0);  // ns per cycle
                const double t = timeBlock(probes[i]->block);
                const double per = probes[i]->elements > 0 ? probes[i]->elements : probes[i]->ops;
                ratios[i].push_back(t / (kBlockRuns * per) / tInt);
                ns[i].push_back(t / (kBlockRuns * per));
                intNs.push_back(tInt);
            }
        state.counters["ns:clock/int_add_chain"] = quantile(intNs, 0);
        state.counters["ns_median:clock/int_add_chain"] = quantile(intNs, 0.5);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            const std::string name = probes[i]->name;
            state.counters["cycles:" + name] = quantile(ratios[i], 0.5);
            state.counters["cycles_q10:" + name] = quantile(ratios[i], 0.1);
            state.counters["cycles_q90:" + name] = quantile(ratios[i], 0.9);
            state.counters["ns:" + name] = quantile(ns[i], 0);
            state.counters["ns_median:" + name] = quantile(ns[i], 0.5);
        }
    }
}

#endif

// ---- The kernels as users' build commands build them ----------------------
// The same sources at -O2 and at -O2 -fno-inline (kernel_builds.hpp), run
// only where the variant runs here, and checked against the plain walk
// first: a build that gave other bits would time nothing.
void built(benchmark::State& state, kernel_builds::Kernel kernel) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n), reference(n);
    halfmex::multiplyPackedReference(in.packed.data(), in.x.data(), n, reference.data());
    kernel(in.packed.data(), in.x.data(), n, y.data());
    if (std::memcmp(y.data(), reference.data(), y.size() * sizeof(double)) != 0) {
        state.SkipWithError("this build gives other bits than the plain walk");
        return;
    }
    runKernel(state, kernel);
}

const kernel_builds::Build* const kBuilds[] = {&kernel_builds::o2, &kernel_builds::o2NoInline};
const Dim kBuildSizes[] = {64, 128, 500, 2000};

// ---- In turns ---------------------------------------------------------------
// A solver calls the kernel again and again on the same p (the warm
// figures above: Google Benchmark repeats one method for each
// repetition). Here the methods take turns instead, in a new random order
// each round, so that each turn starts with the caches as the other
// methods left them. A turn is as many calls of one method as take 20 ms
// (counted once per method and size, before the rounds), so that no
// method is judged on one call into a cache its peers emptied. Counters:
// ns per packed element of each method, median and fastest turn, and the
// clock measured in the same turns.
const double kTurnSeconds = 0.02;
const int kTurnRounds = 3;

struct Method {
    std::string name;
    std::function<void(const Inputs&, Dim, double*)> run;
    double units;  // what a call counts, for ns per unit; 0: the packed elements
};

std::vector<Method> turnMethods() {
    std::vector<Method> methods;
    methods.push_back({"multiplyPacked",
                       [](const Inputs& in, Dim n, double* y) {
                           halfmex::multiplyPacked(in.packed.data(), in.x.data(), n, y);
                       },
                       0});
    // The avx2 and avx variants where they are not the one multiplyPacked
    // runs, for the comparisons with OpenBLAS's Haswell kernel.
    for (const char* name : {"avx2", "avx"}) {
        halfmex::MultiplyKernel kernel = halfmex::multiplyVariant(name);
        if (kernel && std::strcmp(halfmex::activeMultiplyVariant(), name) != 0)
            methods.push_back({name,
                               [kernel](const Inputs& in, Dim n, double* y) {
                                   kernel(in.packed.data(), in.x.data(), n, y);
                               },
                               0});
    }
    methods.push_back({"dspmv",
                       [](const Inputs& in, Dim n, double* y) {
                           cblas_dspmv(CblasColMajor, CblasUpper, static_cast<int>(n), 1.0,
                                       in.packed.data(), in.x.data(), 1, 0.0, y, 1);
                       },
                       0});
    methods.push_back({"dsymv",
                       [](const Inputs& in, Dim n, double* y) {
                           cblas_dsymv(CblasColMajor, CblasUpper, static_cast<int>(n), 1.0,
                                       in.full.data(), static_cast<int>(n), in.x.data(), 1, 0.0, y,
                                       1);
                       },
                       0});
    methods.push_back({"dgemv",
                       [](const Inputs& in, Dim n, double* y) {
                           cblas_dgemv(CblasColMajor, CblasNoTrans, static_cast<int>(n),
                                       static_cast<int>(n), 1.0, in.full.data(),
                                       static_cast<int>(n), in.x.data(), 1, 0.0, y, 1);
                       },
                       0});
    std::vector<std::pair<std::string, std::uint64_t (*)(const double*, std::size_t)>> reads = {
        {"read_one_stream", readOneStream},
        {"read_four_streams", readFourStreams},
        {"read_eight_streams", readEightStreams}};
#if HALFMEX_X86_64
    if (__builtin_cpu_supports("avx512f")) {
        reads.push_back({"read_one_stream_zmm", readOneStreamZmm});
        reads.push_back({"read_four_streams_zmm", readFourStreamsZmm});
        reads.push_back({"read_eight_streams_zmm", readEightStreamsZmm});
    }
#endif
    for (const auto& r : reads) {
        auto read = r.second;
        methods.push_back({r.first,
                           [read](const Inputs& in, Dim, double* y) {
                               y[0] = static_cast<double>(read(in.packed.data(), in.packed.size()));
                           },
                           0});
    }
#if HALFMEX_X86_64
    // The core clock in the same turns: ns per integer add of a chain, one
    // cycle each, so that cycle figures in turns use the clock of the turns.
    methods.push_back({"clock",
                       [](const Inputs&, Dim, double*) {
                           for (int k = 0; k < 20; ++k) intAddChain();
                       },
                       20000});
#endif
    return methods;
}

void inTurns(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<Method> methods = turnMethods();
    const double elements = static_cast<double>(halfmex::packedLength(n));
    std::vector<double> y(n);
    // Each method's calls per turn: doubled until a turn takes 20 ms.
    std::vector<long> calls(methods.size());
    for (std::size_t i = 0; i < methods.size(); ++i) {
        for (calls[i] = 1;; calls[i] *= 2) {
            const auto start = std::chrono::steady_clock::now();
            for (long c = 0; c < calls[i]; ++c) methods[i].run(in, n, y.data());
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (took.count() >= kTurnSeconds) break;
        }
    }
    std::mt19937_64 rng(static_cast<std::uint64_t>(n));
    std::vector<std::vector<double>> ns(methods.size());
    std::vector<std::size_t> order(methods.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (auto _ : state) {
        for (int round = 0; round < kTurnRounds; ++round) {
            std::shuffle(order.begin(), order.end(), rng);
            for (std::size_t i : order) {
                const auto start = std::chrono::steady_clock::now();
                for (long c = 0; c < calls[i]; ++c) {
                    methods[i].run(in, n, y.data());
                    benchmark::ClobberMemory();
                }
                const std::chrono::duration<double, std::nano> took =
                    std::chrono::steady_clock::now() - start;
                const double units = methods[i].units > 0 ? methods[i].units : elements;
                ns[i].push_back(took.count() / static_cast<double>(calls[i]) / units);
            }
        }
    }
    for (std::size_t i = 0; i < methods.size(); ++i) {
        state.counters["ns:" + methods[i].name] = quantile(ns[i], 0.5);
        state.counters["ns_fastest:" + methods[i].name] = quantile(ns[i], 0);
    }
    state.counters["n"] = static_cast<double>(n);
}

// ---- halfpack's copy -------------------------------------------------------
void packUpper(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> out(in.packed.size());
    for (auto _ : state) {
        halfmex::packUpper(in.full.data(), n, out.data());
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// The copy that packUpper is held to: memcpy of the same number of bytes.
void memcpyPacked(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    std::vector<double> out(in.packed.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.full.data(), out.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

// The machine's noise only ever adds time: with repetitions, the fastest
// run is the one to compare.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}

void registerAll() {
    openblas_set_num_threads(1);
#if HALFMEX_X86_64
    timed(benchmark::RegisterBenchmark("clock/probe", probeCore))->Iterations(1);
#endif
    halfmex::MultiplyVariant variants[16];
    const int count = halfmex::multiplyVariants(variants, 16);
    for (Dim n : kSizes) {
        auto add = [n](const std::string& name, auto&&... how) {
            return timed(benchmark::RegisterBenchmark(name.c_str(), how...)->Arg(n));
        };
        add("multiply/multiplyPacked", dispatched);
        for (int v = 0; v < count; ++v) {
            auto* b = add(std::string("variant/") + variants[v].name, variant, variants[v].kernel);
            // The scalar walks take a tenth of a second at the largest sizes.
            const bool slow = std::strcmp(variants[v].name, "reference") == 0 ||
                              std::strcmp(variants[v].name, "blocked") == 0;
            if (slow && n > 2000) b->Iterations(2);
        }
        add("multiply/dspmv", dspmv);
        add("multiply/dsymv", dsymv);
        add("multiply/dgemv", dgemv);
        add("read/one_stream", readPacked, readOneStream);
        add("read/four_streams", readPacked, readFourStreams);
        add("read/eight_streams", readPacked, readEightStreams);
#if HALFMEX_X86_64
        if (__builtin_cpu_supports("avx512f")) {
            add("read/one_stream_zmm", readPacked, readOneStreamZmm);
            add("read/four_streams_zmm", readPacked, readFourStreamsZmm);
            add("read/eight_streams_zmm", readPacked, readEightStreamsZmm);
        }
#endif
        add("pack/packUpper", packUpper);
        add("pack/memcpy", memcpyPacked);
        timed(benchmark::RegisterBenchmark("turns/all", inTurns)->Arg(n))->Iterations(1);
    }
    for (Dim n : kBuildSizes)
        for (const kernel_builds::Build* b : kBuilds)
            for (std::size_t k = 0; k < b->count; ++k) {
                const kernel_builds::Built& v = b->kernels[k];
                if (!halfmex::multiplyVariant(v.variant)) continue;
                timed(benchmark::RegisterBenchmark(
                          (std::string("build_") + b->label + "/" + v.variant).c_str(), built,
                          v.kernel)
                          ->Arg(n));
            }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::AddCustomContext("openblas", openblas_get_config());
    benchmark::AddCustomContext("openblas_core", openblas_get_corename());
    halfmex::MultiplyVariant variants[16];
    std::string names;
    for (int v = 0, count = halfmex::multiplyVariants(variants, 16); v < count; ++v)
        names += (v ? " " : "") + std::string(variants[v].name);
    benchmark::AddCustomContext("variants", names);
    for (const kernel_builds::Build* b : kBuilds)
        benchmark::AddCustomContext(std::string("build_") + b->label, b->flags);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
