// Time per packed element of the kernel that halfmul runs, with nothing but
// the core and the standard library, so that the same program builds for
// the 64-bit host and for 32-bit Windows (run under wine), and the two
// builds compare in back-to-back processes.
//
//   wine_bench [REPEATS [VARIANT [N...]]]
//
// prints one line per size: bits=32|64 variant=NAME n=N ns_per_element=T
// median_ns_per_element=M rounds=REPEATS, T the fastest and M the median of
// REPEATS rounds (default 7), each of at least 20 ms.
// VARIANT forces that variant ("auto": the automatic choice), so that a
// 64-bit build with wider vectors can also be timed with the variant the
// 32-bit build runs; the sizes N default to 64, 500, 2000 and 4000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hooks.hpp"
#include "packed.hpp"

namespace {

using halfmex::Dim;
using Clock = std::chrono::steady_clock;

volatile double gSink;

struct Timing {
    double fastest, median;  // ns per packed element
};

Timing nsPerElement(Dim n, int repeats) {
    std::vector<double> p(halfmex::packedLength(n)), x(n), y(n);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : p) v = u(rng);
    for (double& v : x) v = u(rng);

    // Calls per round: enough for 20 ms, found by doubling.
    long calls = 1;
    for (;;) {
        const Clock::time_point start = Clock::now();
        for (long k = 0; k < calls; ++k) halfmex::multiplyPacked(p.data(), x.data(), n, y.data());
        if (Clock::now() - start >= std::chrono::milliseconds(20)) break;
        calls *= 2;
    }
    std::vector<double> rounds;
    for (int r = 0; r < repeats; ++r) {
        const Clock::time_point start = Clock::now();
        for (long k = 0; k < calls; ++k) halfmex::multiplyPacked(p.data(), x.data(), n, y.data());
        const std::chrono::duration<double, std::nano> took = Clock::now() - start;
        rounds.push_back(took.count() / calls / static_cast<double>(p.size()));
        gSink = y[0];
    }
    std::sort(rounds.begin(), rounds.end());
    const Timing t = {rounds.front(), rounds[rounds.size() / 2]};
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string variant = argc > 2 ? argv[2] : "auto";
    if (variant != "auto" && !halfmex::forceMultiplyVariant(variant.c_str())) {
        std::fprintf(stderr, "wine_bench: the variant %s does not run here\n", variant.c_str());
        return 1;
    }
    if (const char* fault = halfmex::multiplyPackedFault()) {
        std::fprintf(stderr, "wine_bench: the kernel cannot run here: %s\n", fault);
        return 1;
    }
    std::vector<Dim> sizes;
    for (int a = 3; a < argc; ++a) sizes.push_back(std::atol(argv[a]));
    if (sizes.empty()) sizes = {64, 500, 2000, 4000};
    // A core that was idle runs at a lower clock for a while: a fifth of a
    // second of work first, so that the first size is not timed slower.
    nsPerElement(500, 10);
    for (Dim n : sizes) {
        const Timing t = nsPerElement(n, repeats);
        std::printf(
            "bits=%d variant=%s n=%ld ns_per_element=%.4f median_ns_per_element=%.4f rounds=%d\n",
            static_cast<int>(sizeof(void*) * 8), halfmex::activeMultiplyVariant(),
            static_cast<long>(n), t.fastest, t.median, repeats);
    }
    return 0;
}
