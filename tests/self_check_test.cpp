// The self-check's stored results: recomputed here from the definition and
// the plain walk, so that a changed fixture fails this test, which prints
// the values to store, rather than the first use in a user's host. And the
// fixture must stay sensitive: the definition with its sums regrouped,
// fused, kept in extended precision, flushed or started from the first
// term must miss the stored values at every size large enough to show it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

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

}  // namespace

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
