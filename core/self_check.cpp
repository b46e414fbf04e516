#include "strict_fp.hpp"

#include "self_check.hpp"

#include <cstring>

namespace halfmex {
namespace {

unsigned long long bitsOf(double v) {
    unsigned long long b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double fromBits(unsigned long long b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// splitmix64, so that the fixture is the same on every platform.
unsigned long long nextNumber(unsigned long long& state) {
    unsigned long long z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Both signs and exponents over 80 binades, so that the order and the
// rounding of every sum show in its last bits; made from bits alone.
double spreadValue(unsigned long long& state) {
    const unsigned long long r = nextNumber(state);
    const unsigned long long exponent = 1023 - 40 + (r >> 8) % 81;
    return fromBits((r & 0x8000000000000000ULL) | (exponent << 52) | (nextNumber(state) >> 12));
}

// The fixture of the self-check: n = 27 takes every variant through a head,
// whole blocks and leftover rows. Row and column 5 hold zeros signed against
// x, so that y[5] sums -0 terms and must come out +0.
const Dim kCheckN = 27;
const unsigned long long kCheckHash = 0x57958f9194fb2045ULL;

unsigned long long fixtureHash(MultiplyKernel kernel) {
    double s[kCheckN][kCheckN];
    double x[kCheckN], p[kCheckN * (kCheckN + 1) / 2], y[kCheckN];
    unsigned long long state = 20261222;
    for (Dim c = 0; c < kCheckN; ++c) x[c] = spreadValue(state);
    for (Dim c = 0; c < kCheckN; ++c)
        for (Dim r = 0; r <= c; ++r) s[r][c] = spreadValue(state);
    for (Dim c = 0; c < kCheckN; ++c) {
        const double against = bitsOf(x[c]) >> 63 ? 0.0 : -0.0;
        if (c <= 5) s[c][5] = against;
        if (c >= 5) s[5][c] = against;
    }
    Dim i = 0;
    for (Dim c = 0; c < kCheckN; ++c)
        for (Dim r = 0; r <= c; ++r) p[i++] = s[r][c];
    kernel(p, x, kCheckN, y);
    unsigned long long h = 0xcbf29ce484222325ULL;  // FNV-1a over the result's bits
    for (Dim m = 0; m < kCheckN; ++m)
        for (int byte = 0; byte < 8; ++byte) {
            h ^= (bitsOf(y[m]) >> (8 * byte)) & 0xff;
            h *= 0x100000001b3ULL;
        }
    return h;
}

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

}  // namespace

bool givesDefinedBits(MultiplyKernel kernel) {
    const int count = sizeof(kKnownResults) / sizeof(kKnownResults[0]);
    for (int k = 0; k < count; ++k) {
        const KnownResult& known = kKnownResults[k];
        double p[6], x[3], y[3];
        for (int i = 0; i < 6; ++i) p[i] = fromBits(known.p[i]);
        for (int i = 0; i < 3; ++i) x[i] = fromBits(known.x[i]);
        kernel(p, x, known.n, y);
        if (bitsOf(y[known.m]) != known.bits) return false;
    }
    return fixtureHash(kernel) == kCheckHash;
}

}  // namespace halfmex
