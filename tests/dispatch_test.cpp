// The first use of multiplyPacked chooses the variant; several threads may
// make that first call at once. Each must get the defined bits, and the
// choice must be the one a single thread makes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bits.hpp"
#include "hooks.hpp"
#include "packed.hpp"

TEST(Dispatch, FirstUseFromManyThreadsAtOnce) {
    const halfmex::Dim n = 37;
    std::vector<double> p(halfmex::packedLength(n)), x(n);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = 1.0 / static_cast<double>(k + 3);
    for (halfmex::Dim k = 0; k < n; ++k) x[k] = static_cast<double>(k % 5) - 2.5;
    std::vector<double> reference(n);
    halfmex::multiplyPackedReference(p.data(), x.data(), n, reference.data());

    const int threads = 8;
    std::vector<std::vector<double>> y(threads, std::vector<double>(n));
    std::vector<const char*> chosen(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            halfmex::multiplyPacked(p.data(), x.data(), n, y[t].data());
            chosen[t] = halfmex::activeMultiplyVariant();
        });
    for (std::thread& t : pool) t.join();

    halfmex::MultiplyVariant best[8];
    ASSERT_GE(halfmex::multiplyVariants(best, 8), 1);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(testing_bits::bitDifference(y[t], reference), "") << "thread " << t;
        EXPECT_STREQ(chosen[t], best[0].name) << "thread " << t;
    }
}

// Tests force a variant in set-up and go back to the automatic choice in
// tear-down; the choice after that is the one first use made.
class ForcedVariant : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(halfmex::forceMultiplyVariant(GetParam().c_str())); }
    void TearDown() override { halfmex::resetMultiplyVariant(); }
};

TEST_P(ForcedVariant, RunsUntilResetThenTheAutomaticChoiceIsBack) {
    EXPECT_EQ(GetParam(), halfmex::activeMultiplyVariant());
    halfmex::resetMultiplyVariant();
    halfmex::MultiplyVariant best[8];
    ASSERT_GE(halfmex::multiplyVariants(best, 8), 1);
    EXPECT_STREQ(halfmex::activeMultiplyVariant(), best[0].name);
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, ForcedVariant, ::testing::ValuesIn([] {
                             halfmex::MultiplyVariant list[8];
                             const int count = halfmex::multiplyVariants(list, 8);
                             std::vector<std::string> names;
                             for (int k = 0; k < count; ++k) names.push_back(list[k].name);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });
