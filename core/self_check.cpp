// The first-use check of each kernel: known results and two fixtures whose
// bits any reordered, fused or flushed sum would change.
//
// It runs in the caller's first call, so it leaves the caller's x87 state
// alone, as the kernels do: doubles are only copied here, as bits through
// integers, in a kernel region, whose doubles are in SSE registers on
// 32-bit x86. No function takes or returns a double by value: 32-bit x86
// returns one in x87's st(0), and at -O0 passes one through it.
#include "strict_fp.hpp"

#include "self_check.hpp"

#include <cstring>

#include "self_check_fixtures.hpp"

#include "isa_begin.hpp"

namespace halfmex {
namespace {

unsigned long long bitsOf(const double& v) {
    unsigned long long b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void setBits(double& v, unsigned long long b) { std::memcpy(&v, &b, sizeof v); }

// Results the definition fixes, each of which a fused multiply-add, an
// extended-precision sum or flushing subnormals to zero would change.
struct KnownResult {
    Dim n;
    unsigned long long p[6], x[3];
    Dim m;                   // the element of y to check
    unsigned long long bits;  // and its bits
};

const KnownResult kKnownResults[] = {
    // -(1 + 2^-29) + (1 + 2^-30)^2 is 0: the square rounds to 1 + 2^-29; a
    // fused multiply-add keeps the 2^-60 that rounding drops.
    {2, {0xbff0000000800000ULL, 0x3ff0000000400000ULL, 0x3ff0000000000000ULL},
     {0x3ff0000000000000ULL, 0x3ff0000000400000ULL}, 0, 0},
    // (1e16 + 1) + -1e16 is 0, since 1e16 + 1 rounds to 1e16 first.
    {3, {0, 0, 0, 0x4341c37937e08000ULL, 0x3ff0000000000000ULL, 0xc341c37937e08000ULL},
     {0x3ff0000000000000ULL, 0x3ff0000000000000ULL, 0x3ff0000000000000ULL}, 2, 0},
    // 1 + (2^-53 + 2^-64) rounds up to 1 + 2^-52; rounded first to x87's
    // 64 bits it lands on the midpoint 1 + 2^-53 and then goes down to 1.
    {2, {0x3ff0000000000000ULL, 0x3ca0020000000000ULL, 0},
     {0x3ff0000000000000ULL, 0x3ff0000000000000ULL}, 0, 0x3ff0000000000001ULL},
    // 2^-1000 * 2^-40 is subnormal; a CPU set to flush subnormals gives 0
    // (code linked with -ffast-math sets it so for the whole process, which
    // DefinedFpMode undoes while the kernels run).
    {1, {0x0170000000000000ULL}, {0x3d70000000000000ULL}, 0, 0x0000000400000000ULL},
};

// Each fixture is at order fixtures::kOrder in packed order; the leading
// n x n part of a packed matrix is its first n(n+1)/2 elements, so every
// size reads a prefix of the same tables.
const Dim kOrder = fixtures::kOrder;

const FixtureInputs kFixtures[] = {
    {fixtures::kTiesP.values, fixtures::kTiesX.values},
    {fixtures::kSpreadP.values, fixtures::kSpreadX.values},
};
const int kFixtureCount = sizeof(kFixtures) / sizeof(kFixtures[0]);

// A hash of the bits of both fixtures' results at size n: each word goes
// through splitmix64's finaliser, a bijection, so any changed bit shows.
unsigned long long hashAt(MultiplyKernel kernel, Dim n) {
    unsigned long long h = 0xcbf29ce484222325ULL;
    double y[kOrder];
    for (int k = 0; k < kFixtureCount; ++k) {
        kernel(kFixtures[k].p, kFixtures[k].x, n, y);
        for (Dim m = 0; m < n; ++m) {
            unsigned long long z = h ^ bitsOf(y[m]);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            h = (z ^ (z >> 31)) + 0x9e3779b97f4a7c15ULL;
        }
    }
    return h;
}

}  // namespace

// Below 8, the plain walk (AVX-512: its narrow block alone; AVX2: below
// 4); 8 to 25, a narrow block of each width 1..7 (n mod 8; AVX2's narrow
// quad of 1..3 columns, n mod 4) beside whole blocks of 8 and, in
// AVX-512, of 16 columns (in AVX2, of one quad, as at 12 and 13), with
// 0..7 rows (16, 24 in AVX-512) above them; then up to five blocks, so
// that rows above take whole steps and masked tails of each length.
// Blocks with 512 rows or more above them, which prefetch, and the blocks
// of 32 columns of AVX-512 (from n = 2800) and AVX2 (from 2500) are beyond
// these sizes: they run the same steps, triangles and transposes.
const FixtureResult kFixtureResults[] = {
    {1, 0x15c086be444abca3ULL}, {2, 0x91a0083b7cbde70eULL}, {3, 0x93e118da248acc76ULL},
    {5, 0x97bc5472a39dc761ULL}, {7, 0x805d8927a5f509faULL}, {8, 0x34f1b65b5ef6df29ULL},
    {9, 0x932cff178fe65ad7ULL}, {10, 0x5daa0deec149a486ULL}, {11, 0x273eeb5573cad8c0ULL},
    {12, 0xc180b911d7e2dc5aULL}, {13, 0xdba5cbb7af03de56ULL}, {14, 0xf4891a1ec80a8923ULL},
    {15, 0x7bb46a7783d22082ULL}, {16, 0xa2b9949b24d39afcULL}, {17, 0xd151765deed9688aULL},
    {18, 0x087f6ecc53e16524ULL}, {19, 0x98b7463b5aa58558ULL}, {20, 0x142a271025d811e7ULL},
    {21, 0xee5c81ae9f473196ULL}, {22, 0x0a9c3bab9cb606b2ULL}, {23, 0x020edd103affd3efULL},
    {24, 0xf919cefb751c40c2ULL}, {25, 0x708f398526fbf7b7ULL}, {31, 0x5cdc5448b9b8f9c5ULL},
    {33, 0x9e61c10b40f0ba04ULL}, {40, 0x8fc0825b22ad4874ULL}, {41, 0x2cfbdb57ddb66091ULL},
};
const int kFixtureResultCount = sizeof(kFixtureResults) / sizeof(kFixtureResults[0]);

unsigned long long fixtureHash(MultiplyKernel kernel, Dim n) {
    if (n < 0 || n > kOrder) return 0;
    return hashAt(kernel, n);
}

FixtureInputs fixtureInputs(int k) {
    const FixtureInputs none = {0, 0};
    return k < 0 || k >= kFixtureCount ? none : kFixtures[k];
}

bool givesDefinedBits(MultiplyKernel kernel) {
    const int count = sizeof(kKnownResults) / sizeof(kKnownResults[0]);
    for (int k = 0; k < count; ++k) {
        const KnownResult& known = kKnownResults[k];
        double p[6], x[3], y[3];
        for (int i = 0; i < 6; ++i) setBits(p[i], known.p[i]);
        for (int i = 0; i < 3; ++i) setBits(x[i], known.x[i]);
        kernel(p, x, known.n, y);
        if (bitsOf(y[known.m]) != known.bits) return false;
    }
    for (int k = 0; k < kFixtureResultCount; ++k)
        if (hashAt(kernel, kFixtureResults[k].n) != kFixtureResults[k].hash) return false;
    return true;
}

}  // namespace halfmex

#include "isa_end.hpp"
