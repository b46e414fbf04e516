// multiplyPacked and every variant of it, compared bit for bit with the
// definition: y[m] = (...((+0 + S(m,0)x[0]) + S(m,1)x[1]) + ...) + S(m,n-1)x[n-1].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arch.hpp"
#include "bits.hpp"
#include "hooks.hpp"
#include "packed.hpp"
#include "variants.hpp"

using halfmex::Dim;
using halfmex::packedLength;
using testing_bits::bitDifference;
using testing_bits::bitsOf;

namespace {

// The definition, from the full matrix, written independently of the core.
std::vector<double> definition(const std::vector<double>& s, const std::vector<double>& x, Dim n) {
    std::vector<double> y(n);
    for (Dim m = 0; m < n; ++m) {
        double sum = +0.0;
        for (Dim l = 0; l < n; ++l) sum = sum + s[m + l * n] * x[l];
        y[m] = sum;
    }
    return y;
}

std::vector<double> packed(const std::vector<double>& s, Dim n) {
    std::vector<double> p(packedLength(n));
    halfmex::packUpper(s.data(), n, p.data());
    return p;
}

// Values with exponents spread over many decades and both signs, so that
// the order of the additions decides the last bits.
// One draw: a random mantissa and sign, an exponent of 2^-40 to 2^40.
double spread(std::mt19937_64& rng) {
    const std::uint64_t r = rng();
    const std::uint64_t exponent = 1023 - 40 + (r & 0xFFFF) % 81;
    return testing_bits::fromBits((r & 0x8000000000000000ULL) | exponent << 52 |
                                  (r >> 11 & 0x000FFFFFFFFFFFFFULL));
}

std::vector<double> randomSymmetric(Dim n, std::mt19937_64& rng) {
    std::vector<double> s(n * n);
    for (Dim c = 0; c < n; ++c)
        for (Dim r = 0; r <= c; ++r) s[r + c * n] = s[c + r * n] = spread(rng);
    return s;
}

std::vector<double> randomVector(Dim n, std::mt19937_64& rng) {
    std::vector<double> x(n);
    for (double& v : x) v = spread(rng);
    return x;
}

std::vector<halfmex::MultiplyVariant> variants() {
    std::vector<halfmex::MultiplyVariant> list(8);
    list.resize(halfmex::multiplyVariants(list.data(), static_cast<int>(list.size())));
    return list;
}

// Every variant this build compiled that this CPU executes, whether or not
// it passed its self-check: a variant whose bits break is tested all the
// same, so that its test says which bits.
std::vector<halfmex::MultiplyVariant> executableVariants() {
    std::vector<halfmex::MultiplyVariant> list(16);
    list.resize(halfmex::compiledMultiplyVariants(list.data(), static_cast<int>(list.size())));
    std::vector<halfmex::MultiplyVariant> out;
    for (const auto& v : list)
        if (v.cpuRuns) out.push_back(v);
    return out;
}

std::vector<std::string> variantNames() {
    std::vector<std::string> names;
    for (const auto& v : variants()) names.push_back(v.name);
    return names;
}

std::vector<double> run(halfmex::MultiplyKernel kernel, const std::vector<double>& p,
                        const std::vector<double>& x) {
    const Dim n = static_cast<Dim>(x.size());
    std::vector<double> y(n, 99.0);  // every element must be set
    kernel(p.data(), x.data(), n, y.data());
    return y;
}

}  // namespace

// Every test below runs once for each variant this CPU can execute, plus
// the dispatched entry point itself.
class Multiply : public ::testing::TestWithParam<std::string> {
protected:
    halfmex::MultiplyKernel kernel() const {
        if (GetParam() == "dispatched") return halfmex::multiplyPacked;
        for (const auto& v : executableVariants())
            if (GetParam() == v.name) return v.kernel;
        return nullptr;
    }
};

INSTANTIATE_TEST_SUITE_P(Variants, Multiply, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& v : executableVariants()) names.push_back(v.name);
                             names.push_back("dispatched");
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

struct WorkedCase {
    const char* name;
    std::vector<double> p, x, y;
};

TEST_P(Multiply, WorkedCases) {
    const WorkedCase cases[] = {
        {"3x3", {1, 2, 5, 3, 6, 9}, {1, 1, 1}, {6, 13, 18}},
        {"1e16 + 1 rounds before -1e16", {1e16, 1, 0, -1e16, 0, 0}, {1, 1, 1}, {0, 1, -1e16}},
        {"sums start from +0", {-1}, {0}, {+0.0}},
        {"empty", {}, {}, {}},
        {"extra elements of p are not read", {2, 1e300, 1e300}, {3}, {6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitDifference(run(kernel(), c.p, c.x), c.y), "") << c.name;
}

TEST_P(Multiply, MultiplyAndAddAreRoundedSeparately) {
    // y[0] = -(1 + 2^-29) + (1 + 2^-30)^2. The product rounds to 1 + 2^-29,
    // so the sum is 0; a fused multiply-add would keep the 2^-60 it drops.
    const double e = std::ldexp(1.0, -30);
    const std::vector<double> p = {-(1 + 2 * e), 1 + e, 1};
    const std::vector<double> x = {1, 1 + e};
    const std::vector<double> y = run(kernel(), p, x);
    EXPECT_EQ(bitsOf(y[0]), bitsOf(0.0)) << y[0];
}

TEST_P(Multiply, NaNReachesExactlyTheRowsThatUseIt) {
    const Dim n = 11;
    std::vector<double> s(n * n, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s[3 + 7 * n] = s[7 + 3 * n] = nan;  // above the diagonal: rows 3 and 7
    std::vector<double> y = run(kernel(), packed(s, n), std::vector<double>(n, 1.0));
    for (Dim m = 0; m < n; ++m) EXPECT_EQ(std::isnan(y[m]), m == 3 || m == 7) << m;

    std::vector<double> x(n, 1.0);
    x[5] = nan;  // every row has a term in x[5]
    y = run(kernel(), packed(std::vector<double>(n * n, 1.0), n), x);
    for (Dim m = 0; m < n; ++m) EXPECT_TRUE(std::isnan(y[m])) << m;
}

TEST_P(Multiply, EqualsTheDefinitionOnRandomInputsOfEverySize) {
    std::mt19937_64 rng(20261222);
    for (Dim n = 0; n <= 320; ++n) {
        const std::vector<double> s = randomSymmetric(n, rng);
        const std::vector<double> x = randomVector(n, rng);
        ASSERT_EQ(bitDifference(run(kernel(), packed(s, n), x), definition(s, x, n)), "")
            << "n = " << n;
    }
}

TEST_P(Multiply, EqualsTheReferenceOnSpecialValuesAndCancellation) {
    // Sums that cancel to zero, signed zeros, infinities and NaN among
    // ordinary values, at sizes around the block width.
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1e308,
                               -1e308,
                               std::numeric_limits<double>::denorm_min(),
                               1.0,
                               -1.0};
    std::mt19937_64 rng(7);
    for (Dim n : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 40, 47, 48, 49, 64, 65}) {
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<double> p(packedLength(n)), x(n);
            for (double& v : p) v = (rng() % 4 == 0) ? specials[rng() % 10] : spread(rng);
            for (double& v : x) v = (rng() % 5 == 0) ? specials[rng() % 10] : spread(rng);
            if (trial == 0)  // every product cancels its mirror's: large, opposite terms
                for (double& v : p) v = (rng() & 1) ? 1e300 : -1e300;
            ASSERT_EQ(
                bitDifference(run(kernel(), p, x), run(halfmex::multiplyPackedReference, p, x)), "")
                << "n = " << n << ", trial " << trial;
        }
    }
}

TEST_P(Multiply, EqualsTheReferenceFromMisalignedStarts) {
    // p, x and y each start 0 to 3 doubles past an aligned address and end
    // where their heap blocks end, so that a sanitizer sees any read past
    // them. Sizes around the block widths (8 and 16 columns), around the
    // column lengths from which the kernels prefetch (512 rows in AVX-512,
    // where a block also prefetches the next block's 8 or 16 columns; 1024
    // rows in AVX from n = 3500), and around 1024 columns; in AVX-512 alone,
    // whose schedule has a switch there, around n = 2800, from which it
    // takes blocks of 32 columns (then one of 16, 8 or fewer: n % 32 of 0,
    // 1, 11, 12, 13, 16, 23, 24, 31 below). Each of those sizes writes
    // hundreds of megabytes; the other variants have no switch near them.
    std::mt19937_64 rng(11);
    std::vector<Dim> sizes{0,    1,    3,    4,    5,    8,    9,    15,   16,   17,   23,   24,
                           25,   31,   32,   33,   39,   40,   41,   47,   48,   49,   100,  257,
                           513,  520,  521,  527,  528,  529,  535,  536,  537,  543,  544,  545,
                           1000, 1023, 1024, 1031, 1032, 1033, 1039, 1040, 1041, 1047, 1048, 1049,
                           1100, 3499, 3500, 3501};
    if (GetParam() == "avx512")
        sizes.insert(sizes.end(), {2799, 2800, 3511, 3512, 3519, 3520, 3521});
    for (const Dim n : sizes) {
        // One input and its reference result for every start.
        const Dim length = packedLength(n);
        std::vector<double> pAny(length), xAny(n), yRef(n);
        for (double& v : pAny) v = spread(rng);
        for (double& v : xAny) v = spread(rng);
        halfmex::multiplyPackedReference(pAny.data(), xAny.data(), n, yRef.data());
        for (int offset = 0; offset < 4; ++offset) {
            const int xOffset = 3 - offset, yOffset = (offset + 1) % 4;
            std::unique_ptr<double[]> pBuf(new double[length + offset]);
            std::unique_ptr<double[]> xBuf(new double[n + xOffset]);
            std::unique_ptr<double[]> yBuf(new double[n + yOffset]);
            double* p = pBuf.get() + offset;
            double* x = xBuf.get() + xOffset;
            double* y = yBuf.get() + yOffset;
            std::copy(pAny.begin(), pAny.end(), p);
            std::copy(xAny.begin(), xAny.end(), x);
            kernel()(p, x, n, y);
            ASSERT_EQ(bitDifference(y, yRef.data(), static_cast<std::size_t>(n)), "")
                << "n = " << n << ", offset " << offset;
        }
    }
}

TEST_P(Multiply, DropsWhatLiesPastEachColumnsEnd) {
    // The vector kernels read whole vectors down a column and past its
    // diagonal, into the top rows of the columns after it, and mask what
    // does not belong to the sum. A NaN or an infinity there must reach
    // exactly the rows that the definition gives it to. One special value
    // at a time in each of the top sixteen rows of every column, at sizes
    // around the block widths (up to 16 columns); then in x.
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(5);
    for (Dim n : {1,  2,  3,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19,
                  21, 23, 24, 25, 27, 30, 31, 32, 33, 39, 40, 41, 47, 48, 49}) {
        std::vector<double> s = randomSymmetric(n, rng);
        const std::vector<double> x = randomVector(n, rng);
        for (Dim c = 0; c < n; ++c)
            for (Dim r = 0; r <= c && r < 16; ++r)
                for (double special : specials) {
                    const double saved = s[r + c * n];
                    s[r + c * n] = s[c + r * n] = special;
                    ASSERT_EQ(bitDifference(run(kernel(), packed(s, n), x), definition(s, x, n)),
                              "")
                        << "n = " << n << ", S(" << r << ", " << c << ") = " << special;
                    s[r + c * n] = s[c + r * n] = saved;
                }
        // An infinite x[c] makes every row infinite; a lane masked before
        // its multiply instead of after would give 0 * inf = NaN.
        for (Dim c = 0; c < n; ++c) {
            std::vector<double> xc = x;
            xc[c] = std::numeric_limits<double>::infinity();
            ASSERT_EQ(bitDifference(run(kernel(), packed(s, n), xc), definition(s, xc, n)), "")
                << "n = " << n << ", x[" << c << "] = inf";
        }
    }
}

TEST(MultiplyVariants, ForcedVariantIsTheOneThatRuns) {
    const std::vector<halfmex::MultiplyVariant> list = variants();
    ASSERT_GE(list.size(), 2u);
    EXPECT_STREQ(list.back().name, "reference");
    EXPECT_EQ(halfmex::multiplyPackedFault(), nullptr);
    std::set<halfmex::MultiplyKernel> distinct;
    for (const auto& v : list) {
        distinct.insert(v.kernel);
        ASSERT_TRUE(halfmex::forceMultiplyVariant(v.name));
        EXPECT_STREQ(halfmex::activeMultiplyVariant(), v.name);
        EXPECT_EQ(halfmex::multiplyVariant(v.name), v.kernel);
    }
    EXPECT_EQ(distinct.size(), list.size()) << "a name stands for another's code";

    // Unknown names change nothing and never fall back to another variant.
    EXPECT_FALSE(halfmex::forceMultiplyVariant("avx9000"));
    EXPECT_EQ(halfmex::multiplyVariant("avx9000"), nullptr);
    EXPECT_STREQ(halfmex::activeMultiplyVariant(), "reference");
    ASSERT_TRUE(halfmex::forceMultiplyVariant(list[0].name));
}

// The operating system's own reading of the CPU, independent of the
// detector: the flags line of /proc/cpuinfo. Its "avx" implies that the
// kernel saves the ymm registers.
std::set<std::string> cpuinfoFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::set<std::string> flags;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string w; words >> w;) flags.insert(w);
            break;
        }
    return flags;
}

// The variants this build must have compiled, from the one list, with
// what each needs of the CPU as /proc/cpuinfo names it.
struct Listed {
    std::string name, cpu;
};
#define HALFMEX_LISTED(name, cpu) {#name, #cpu},
#define HALFMEX_VARIANT(name, kernel, source, compiled, cpu, description) \
    HALFMEX_COMPILED_##compiled(HALFMEX_LISTED(name, cpu))
const Listed kListed[] = {
#include "variants.def"
};
#undef HALFMEX_VARIANT
#undef HALFMEX_LISTED

TEST(MultiplyVariants, EveryVariantThisCpuSupportsIsOffered) {
    const std::set<std::string> flags = cpuinfoFlags();
    std::vector<std::string> expected;
    for (const Listed& v : kListed) {
        if (v.cpu != "none" && flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo here";
        if (v.cpu == "none" || flags.count(v.cpu)) expected.push_back(v.name);
    }
    EXPECT_EQ(variantNames(), expected);
    EXPECT_EQ(std::string(halfmex::activeMultiplyVariant()), expected.front());
}

// Every variant this CPU executes passed its self-check; the tests above
// say which bits a failing one gets wrong.
TEST(MultiplyVariants, EveryExecutableVariantPassedItsSelfCheck) {
    const auto variants = executableVariants();
    ASSERT_FALSE(variants.empty());
    for (const auto& v : variants) EXPECT_TRUE(v.passedCheck) << v.name;
}
