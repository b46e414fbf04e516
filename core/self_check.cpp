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

// The fixtures, made from bits alone so that they are the same on every
// platform. Each is generated at order kOrder in packed order; the leading
// n x n part of a packed matrix is its first n(n+1)/2 elements, so every
// size reads a prefix of the same arrays.
const Dim kOrder = 41;
const Dim kOrderLength = kOrder * (kOrder + 1) / 2;

// Ties. Row and column 0 hold 1 and x[0] = 1; every other product rounds
// to 2^-53 exactly, half an ulp of 1, while its exact value is a little
// more (S = 2^-53 (1 + 2^-30), x = 1 - 2^-30 + 2^-53). So y[m] for m >= 1
// is 1 + 2^-53 + 2^-53 + ..., and in the defined order each add is a tie
// that rounds back to 1. Adding any two of the half-ulps together first,
// a fused multiply-add, or a sum kept in extended precision gives at
// least 1 + 2^-52 instead. It holds in every row and every column's dot
// product, whatever the schedule, so each path of each variant sees it.
void makeTies(double* p, double* x) {
    const unsigned long long one = 0x3ff0000000000000ULL, entry = 0x3ca0000000400000ULL;
    setBits(x[0], one);
    for (Dim c = 1; c < kOrder; ++c) setBits(x[c], 0x3fefffffff800001ULL);
    Dim i = 0;
    for (Dim c = 0; c < kOrder; ++c)
        for (Dim r = 0; r <= c; ++r) setBits(p[i++], r == 0 ? one : entry);
}

// splitmix64
unsigned long long nextNumber(unsigned long long& state) {
    unsigned long long z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Both signs, a random mantissa and an exponent of 1 in 2^low..2^(low +
// span - 1): the order and the rounding of every sum show in its last bits.
unsigned long long spreadBits(unsigned long long& state, int low, int span) {
    const unsigned long long r = nextNumber(state);
    const unsigned long long exponent = static_cast<unsigned long long>(1023 + low) + (r >> 8) % span;
    return (r & 0x8000000000000000ULL) | (exponent << 52) | (nextNumber(state) >> 12);
}

// Rows (and columns) of the spread fixture with planted cases, inside
// several blocks at each size. A zero row holds zeros signed against x, so
// that y sums -0 terms there and must come out +0. A tiny row holds
// entries near 2^-1000, many of whose products with x (2^-40 to 1) are
// subnormal and still count in y there: flushing them to zero changes it.
// (Few such rows: each subnormal result costs today's CPUs ~100 cycles.)
bool zeroRow(Dim m) { return m == 3 || m == 12 || m == 21 || m == 37; }
bool tinyRow(Dim m) { return m == 6 || m == 19 || m == 33; }

void makeSpread(double* p, double* x) {
    unsigned long long state = 20261222;
    for (Dim c = 0; c < kOrder; ++c) {
        const unsigned long long b = spreadBits(state, -40, 41);
        setBits(x[c], zeroRow(c) ? b & ~0x8000000000000000ULL : b);
    }
    Dim i = 0;
    for (Dim c = 0; c < kOrder; ++c)
        for (Dim r = 0; r <= c; ++r, ++i) {
            const unsigned long long b = spreadBits(state, -40, 81);
            if (zeroRow(r) || zeroRow(c)) {
                // Against x of the other index (x of a zero row is positive).
                const Dim other = zeroRow(r) ? c : r;
                setBits(p[i], bitsOf(x[other]) >> 63 ? 0 : 0x8000000000000000ULL);
            } else if (tinyRow(r) || tinyRow(c)) {
                setBits(p[i], (b & 0x800fffffffffffffULL) | 0x0170000000000000ULL);
            } else {
                setBits(p[i], b);
            }
        }
}

struct Fixtures {
    double p[2][kOrderLength];
    double x[2][kOrder];
    Fixtures() {
        makeTies(p[0], x[0]);
        makeSpread(p[1], x[1]);
    }
};

// A hash of the bits of both fixtures' results at size n: each word goes
// through splitmix64's finaliser, a bijection, so any changed bit shows.
unsigned long long hashAt(MultiplyKernel kernel, const Fixtures& f, Dim n) {
    unsigned long long h = 0xcbf29ce484222325ULL;
    double y[kOrder];
    for (int k = 0; k < 2; ++k) {
        kernel(f.p[k], f.x[k], n, y);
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
    const Fixtures f;
    return hashAt(kernel, f, n);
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
    const Fixtures f;
    for (int k = 0; k < kFixtureResultCount; ++k)
        if (hashAt(kernel, f, kFixtureResults[k].n) != kFixtureResults[k].hash) return false;
    return true;
}

}  // namespace halfmex

#include "isa_end.hpp"
