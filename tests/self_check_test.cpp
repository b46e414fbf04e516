// The self-check's fixtures and stored results: the fixtures' tables made
// again from their description (core/self_check_fixtures.hpp), and the
// results recomputed from the definition and the plain walk, so that a
// changed fixture fails this test, which prints the values to store,
// rather than the first use in a user's host. And the fixture must stay
// sensitive: the definition with its sums regrouped, fused, kept in
// extended precision, flushed or started from the first term must miss
// the stored values at every size large enough to show it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"

#include "packed.hpp"
#include "self_check.hpp"

using halfmex::Dim;

namespace {

double element(const double* p, Dim r, Dim c) {
    if (r > c) std::swap(r, c);
    return p[c * (c + 1) / 2 + r];
}

enum class Fault { none, pairsFromColumn1, pairsFromColumn2, fused, extended, flushed, firstTerm };

// y[m] = (...((+0 + S(m,0)x[0]) + S(m,1)x[1]) + ...) + S(m,n-1)x[n-1],
// written from the packed layout alone, or with one fault put in.
template <Fault F>
void definition(const double* p, const double* x, Dim n, double* y) {
    for (Dim m = 0; m < n; ++m) {
        double sum = F == Fault::firstTerm && n > 0 ? element(p, m, 0) * x[0] : +0.0;
        long double wide = 0.0L;
        for (Dim l = F == Fault::firstTerm ? 1 : 0; l < n; ++l) {
            double term = element(p, m, l) * x[l];
            const bool pairStart = (F == Fault::pairsFromColumn1 && l % 2 == 1) ||
                                   (F == Fault::pairsFromColumn2 && l % 2 == 0 && l > 0);
            if (pairStart && l + 1 < n) {
                sum = sum + (term + element(p, m, l + 1) * x[l + 1]);
                ++l;
            } else if (F == Fault::fused) {
                sum = std::fma(element(p, m, l), x[l], sum);
            } else if (F == Fault::extended) {
                wide = wide + static_cast<long double>(element(p, m, l)) * x[l];
            } else {
                if (F == Fault::flushed && std::fabs(term) < std::numeric_limits<double>::min())
                    term = std::copysign(0.0, term);
                sum = sum + term;
            }
        }
        y[m] = F == Fault::extended ? static_cast<double>(wide) : sum;
    }
}

const Dim kOrder = 41;

struct Inputs {
    std::vector<double> p = std::vector<double>(kOrder * (kOrder + 1) / 2);
    std::vector<double> x = std::vector<double>(kOrder);
};

Inputs ties() {
    const std::uint64_t one = 0x3ff0000000000000, entry = 0x3ca0000000400000;
    Inputs f;
    f.x[0] = testing_bits::fromBits(one);
    for (Dim c = 1; c < kOrder; ++c) f.x[c] = testing_bits::fromBits(0x3fefffffff800001);
    Dim i = 0;
    for (Dim c = 0; c < kOrder; ++c)
        for (Dim r = 0; r <= c; ++r) f.p[i++] = testing_bits::fromBits(r == 0 ? one : entry);
    return f;
}

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// Both signs, a random mantissa and an exponent of 1 in 2^low..2^(low + span - 1).
std::uint64_t spreadBits(std::uint64_t& state, int low, int span) {
    const std::uint64_t r = splitmix64(state);
    const std::uint64_t exponent = static_cast<std::uint64_t>(1023 + low) + (r >> 8) % span;
    return (r & 0x8000000000000000) | (exponent << 52) | (splitmix64(state) >> 12);
}

bool zeroRow(Dim m) { return m == 3 || m == 12 || m == 21 || m == 37; }
bool tinyRow(Dim m) { return m == 6 || m == 19 || m == 33; }

Inputs spread() {
    Inputs f;
    std::uint64_t state = 20261222;
    for (Dim c = 0; c < kOrder; ++c) {
        const std::uint64_t b = spreadBits(state, -40, 41);
        f.x[c] = testing_bits::fromBits(zeroRow(c) ? b & ~0x8000000000000000 : b);
    }
    Dim i = 0;
    for (Dim c = 0; c < kOrder; ++c)
        for (Dim r = 0; r <= c; ++r, ++i) {
            const std::uint64_t b = spreadBits(state, -40, 81);
            if (zeroRow(r) || zeroRow(c)) {  // a zero signed against x of the other index
                const bool negative = testing_bits::bitsOf(f.x[zeroRow(r) ? c : r]) >> 63;
                f.p[i] = testing_bits::fromBits(negative ? 0 : 0x8000000000000000);
            } else if (tinyRow(r) || tinyRow(c)) {
                f.p[i] = testing_bits::fromBits((b & 0x800fffffffffffff) | 0x0170000000000000);
            } else {
                f.p[i] = testing_bits::fromBits(b);
            }
        }
    return f;
}

}  // namespace

TEST(SelfCheck, FixtureTablesAreTheirDescription) {
    const Inputs made[] = {ties(), spread()};
    const char* names[] = {"ties", "spread"};
    for (int k = 0; k < 2; ++k) {
        const halfmex::FixtureInputs table = halfmex::fixtureInputs(k);
        ASSERT_NE(table.p, nullptr) << names[k];
        using testing_bits::bitDifference;
        EXPECT_EQ(bitDifference(table.p, made[k].p.data(), made[k].p.size(), testing_bits::Nan::exact), "")
            << names[k] << ", p";
        EXPECT_EQ(bitDifference(table.x, made[k].x.data(), made[k].x.size(), testing_bits::Nan::exact), "")
            << names[k] << ", x";
    }
    EXPECT_EQ(halfmex::fixtureInputs(2).p, nullptr);
}

TEST(SelfCheck, StoredResultsAreThoseOfTheDefinitionAndThePlainWalk) {
    std::string found;
    for (int k = 0; k < halfmex::kFixtureResultCount; ++k) {
        const halfmex::FixtureResult& stored = halfmex::kFixtureResults[k];
        const unsigned long long defined = halfmex::fixtureHash(definition<Fault::none>, stored.n);
        EXPECT_EQ(defined, stored.hash) << "n = " << stored.n;
        EXPECT_EQ(halfmex::fixtureHash(halfmex::multiplyPackedReference, stored.n), defined)
            << "n = " << stored.n;
        char line[64];
        std::snprintf(line, sizeof line, "{%ld, 0x%016llxULL},\n", static_cast<long>(stored.n),
                      defined);
        found += line;
    }
    std::printf("kFixtureResults as the definition gives them:\n%s", found.c_str());
}

TEST(SelfCheck, FixtureShowsEachFaultAtEverySize) {
    struct Case {
        const char* fault;
        halfmex::MultiplyKernel kernel;
        Dim from;  // the smallest n whose rows can show it
    };
    const Case cases[] = {
        {"pairs of terms added first, from column 1", definition<Fault::pairsFromColumn1>, 3},
        {"pairs of terms added first, from column 2", definition<Fault::pairsFromColumn2>, 4},
        {"fused multiply-add", definition<Fault::fused>, 2},
        {"sum in long double", definition<Fault::extended>, 3},
        {"subnormal products flushed", definition<Fault::flushed>, 7},
        {"sum started from the first term, not +0", definition<Fault::firstTerm>, 4},
    };
    const bool wideLongDouble = std::numeric_limits<long double>::digits > 53;
    for (const Case& c : cases) {
        if (c.kernel == definition<Fault::extended> && !wideLongDouble) continue;
        for (int k = 0; k < halfmex::kFixtureResultCount; ++k) {
            const halfmex::FixtureResult& stored = halfmex::kFixtureResults[k];
            if (stored.n < c.from) continue;
            EXPECT_NE(halfmex::fixtureHash(c.kernel, stored.n), stored.hash)
                << c.fault << ", n = " << stored.n;
        }
    }
}
