// The floating-point mode of the caller: every kernel that the library
// hands out computes in the defined mode whatever the calling thread's mode
// is, raises no trap that the caller enabled, and gives the thread back its
// mode and its sticky flags as they were.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"
#include "fp_state.hpp"
#include "hooks.hpp"
#include "packed.hpp"

using halfmex::Dim;
using testing_bits::bitDifference;

namespace {

std::vector<halfmex::MultiplyVariant> variants() {
    std::vector<halfmex::MultiplyVariant> list(8);
    list.resize(halfmex::multiplyVariants(list.data(), static_cast<int>(list.size())));
    return list;
}

// Every table entry and the dispatched kernel, as callers reach them.
std::vector<halfmex::MultiplyVariant> entries() {
    std::vector<halfmex::MultiplyVariant> list = variants();
    list.push_back({"multiplyPacked", halfmex::multiplyPacked, true, true});
    return list;
}

std::vector<double> run(halfmex::MultiplyKernel kernel, const std::vector<double>& p,
                        const std::vector<double>& x) {
    std::vector<double> y(x.size());
    kernel(p.data(), x.data(), static_cast<Dim>(x.size()), y.data());
    return y;
}

#if defined(__GLIBC__) && HALFMEX_X86
constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// Traps enabled for its lifetime, as a caller may have them.
class Trapping {
public:
    Trapping() { feenableexcept(kTraps); }
    ~Trapping() { fedisableexcept(kTraps); }
    Trapping(const Trapping&) = delete;
    Trapping& operator=(const Trapping&) = delete;
};

// What the test below stands on: with the traps on, an invalid operation
// kills the process here (not so where a platform or an emulator ignores
// the trap bits, and then the test below could not fail).
TEST(FpModeDeathTest, TrapsEnabledHereKillTheProcess) {
    volatile double zero = 0.0, inf = std::numeric_limits<double>::infinity();
    EXPECT_DEATH(
        {
            const Trapping traps;
            zero = zero * inf;
        },
        "");
}

// p all ones but one zero, x all ones but one infinity: whichever lanes a
// variant multiplies past a column's diagonal or past a block, one of these
// placements has 0 * Inf or Inf * 1 there, which the plain walk computes
// only where it counts. With traps on, a stray one kills the process.
TEST(FpMode, NoVariantTrapsWhereTheCallerEnabledTraps) {
    for (const Dim n : {2, 5, 9, 17, 19}) {
        const Dim len = halfmex::packedLength(n);
        for (const auto& v : entries()) {
            for (Dim zero = 0; zero < len; ++zero)
                for (Dim inf = 0; inf < n; ++inf) {
                    std::vector<double> p(len, 1.0), x(n, 1.0);
                    p[zero] = 0.0;
                    x[inf] = std::numeric_limits<double>::infinity();
                    std::vector<double> want = run(halfmex::multiplyPackedReference, p, x);
                    std::feclearexcept(FE_ALL_EXCEPT);
                    std::vector<double> got;
                    {
                        const Trapping traps;
                        got = run(v.kernel, p, x);
                    }
                    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0)
                        << v.name << " left flags raised, n = " << n;
                    ASSERT_EQ(bitDifference(got, want), "")
                        << v.name << ", n = " << n << ", zero at " << zero << ", inf at " << inf;
                }
        }
    }
}
#endif

// A caller that flushes subnormals, reads them as zero and rounds toward
// zero, with flags raised before the call: every entry gives the defined
// bits, and the mode and the flags are as they were afterwards.
TEST(FpMode, EveryEntryComputesInTheDefinedModeAndLeavesTheCallersMode) {
    if (!fp_state::kCanSet) GTEST_SKIP() << "no mode to set here";
    // 2^-1000 * 2^-40 is subnormal; 1/3 * 3 rounds up only in round-to-nearest.
    const std::vector<double> tiny = {std::ldexp(1.0, -1000)}, tinyX = {std::ldexp(1.0, -40)};
    const std::vector<double> third = {1.0 / 3.0}, three = {3.0};
    std::vector<double> p(halfmex::packedLength(23)), x(23);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::ldexp(1.0 / static_cast<double>(k + 3), -1000);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = 1.0 / static_cast<double>(k + 7);
    const std::vector<double> want[3] = {run(halfmex::multiplyPackedReference, tiny, tinyX),
                                         run(halfmex::multiplyPackedReference, third, three),
                                         run(halfmex::multiplyPackedReference, p, x)};
    ASSERT_GT(want[0][0], 0.0);
    ASSERT_EQ(want[1][0], 1.0);
    for (const auto& v : entries()) {
        const fp_state::Mangled mangled;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_INEXACT);
        EXPECT_EQ(bitDifference(run(v.kernel, tiny, tinyX), want[0]), "") << v.name;
        EXPECT_EQ(bitDifference(run(v.kernel, third, three), want[1]), "") << v.name;
        EXPECT_EQ(bitDifference(run(v.kernel, p, x), want[2]), "") << v.name;
        EXPECT_EQ(fp_state::mode(), mangled.expected()) << v.name << " changed the caller's mode";
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT)
            << v.name << " changed the caller's flags";
    }
}

// Each rounding mode a caller may be in, for every entry.
TEST(FpMode, EveryRoundingModeOfTheCallerGivesTheDefinedBits) {
    std::vector<double> p(halfmex::packedLength(41)), x(41);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = 1.0 / static_cast<double>(k + 3);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = 1.0 / static_cast<double>(k + 11) - 0.05;
    const std::vector<double> want = run(halfmex::multiplyPackedReference, p, x);
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const auto& v : entries()) {
            ASSERT_EQ(std::fesetround(mode), 0);
            const std::vector<double> got = run(v.kernel, p, x);
            const int after = std::fegetround();
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(bitDifference(got, want), "") << v.name << " in rounding mode " << mode;
            EXPECT_EQ(after, mode) << v.name;
        }
    }
}

}  // namespace
