// halfmul's kernel and halfpack's copy against their baselines, each size
// measured side by side in one run, one thread. Every benchmark reports
// the packed elements it covers (items), so that time per packed element
// compares across methods.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "packed.hpp"

namespace {

using halfmex::Dim;

const Dim kSizes[] = {64, 128, 256, 500, 1000, 2000, 4000, 8000};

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

// One set of inputs at a time: at n = 8000 the full matrix alone is 512 MB.
const Inputs& inputsFor(Dim n) {
    static Dim current = -1;
    static std::unique_ptr<Inputs> inputs;
    if (current != n) {
        inputs.reset();
        inputs.reset(new Inputs(n));
        current = n;
    }
    return *inputs;
}

void finish(benchmark::State& state, Dim n) {
    state.SetItemsProcessed(state.iterations() * halfmex::packedLength(n));
    state.counters["n"] = static_cast<double>(n);
}

void multiplyVariant(benchmark::State& state, const char* variant) {
    const Dim n = state.range(0);
    const halfmex::MultiplyKernel kernel = halfmex::multiplyVariant(variant);
    if (!kernel) {
        state.SkipWithError("variant not runnable here");
        return;
    }
    const Inputs& in = inputsFor(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        kernel(in.packed.data(), in.x.data(), n, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    finish(state, n);
}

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

// The memory limit: one sequential read of the same n(n+1)/2 doubles,
// folded with XOR, which the compiler vectorizes freely.
void sequentialRead(benchmark::State& state) {
    const Dim n = state.range(0);
    const Inputs& in = inputsFor(n);
    const std::size_t count = in.packed.size();
    std::vector<std::uint64_t> words(count);
    std::memcpy(words.data(), in.packed.data(), count * sizeof(double));
    for (auto _ : state) {
        std::uint64_t acc = 0;
        for (std::size_t k = 0; k < count; ++k) acc ^= words[k];
        benchmark::DoNotOptimize(acc);
    }
    finish(state, n);
}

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

benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* b, Dim n) {
    return b->Arg(n)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}

void registerAll() {
    openblas_set_num_threads(1);
    int count = 0;
    const halfmex::MultiplyVariant* variants = halfmex::multiplyVariants(&count);
    for (Dim n : kSizes) {
        for (int v = 0; v < count; ++v) {
            const bool slow = std::strcmp(variants[v].name, "reference") == 0 ||
                              std::strcmp(variants[v].name, "blocked") == 0;
            const std::string name = std::string("multiply/") + variants[v].name;
            auto* b = sized(
                benchmark::RegisterBenchmark(name.c_str(), multiplyVariant, variants[v].name), n);
            if (slow && n > 2000) b->Iterations(2);
        }
        sized(benchmark::RegisterBenchmark("multiply/dspmv", dspmv), n);
        sized(benchmark::RegisterBenchmark("multiply/dsymv", dsymv), n);
        sized(benchmark::RegisterBenchmark("multiply/dgemv", dgemv), n);
        sized(benchmark::RegisterBenchmark("read/sequential", sequentialRead), n);
        sized(benchmark::RegisterBenchmark("pack/packUpper", packUpper), n);
        sized(benchmark::RegisterBenchmark("pack/memcpy", memcpyPacked), n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
