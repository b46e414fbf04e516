// A build whose mwSize is 32 bits (MATLAB's -compatibleArrayDims, even on a
// 64-bit machine): the gateways refuse what does not fit it before any
// array is created, and read nothing of their inputs doing so.
#include <gtest/gtest.h>

#include "mex_arguments.hpp"
#include "plugin.hpp"

static_assert(sizeof(mwSize) == 4, "built with MX_COMPAT_32");

namespace {

// The packed length n(n+1)/2 on both sides of 2^31 - 1, and past 2^32,
// where a 32-bit cast would wrap to a small, plausible length (55607).
TEST(Compat32, SizesAreCheckedOnTheLengthAlone) {
    struct Case {
        halfmex::Dim n;
        bool fits;
    };
    const Case cases[] = {{0, true}, {65535, true}, {65536, false}, {92682, false}};
    for (const Case& c : cases)
        EXPECT_EQ(halfmex::fitsSize(halfmex::packedLength(c.n)), c.fits) << "n = " << c.n;
    EXPECT_FALSE(halfmex::fitsSize(-1));
}

std::unique_ptr<host::Plugin> load(const char* path) {
    std::string error;
    auto plugin = host::Plugin::open(path, &error);
    if (!plugin) ADD_FAILURE() << error;
    return plugin;
}

TEST(Compat32, HalfpackRefusesALengthPastMwSize) {
    const auto halfpack = load(HALFPACK_COMPAT32_PATH);
    ASSERT_TRUE(halfpack);
    for (mwSize n : {65536, 92682}) {
        // No elements behind A: reading any of them would crash the test.
        host::Array a(hostCreateUnbackedMatrix(n, n));
        const host::CallResult r = halfpack->call(1, {a.get()});
        EXPECT_FALSE(r.ok) << "n = " << n;
        EXPECT_EQ(r.id, "halfpack:size") << r.message;
        EXPECT_NE(r.message.find("2147483647"), std::string::npos) << r.message;
    }
}

TEST(Compat32, HalfmulStillWorksWithinMwSize) {
    const auto halfpack = load(HALFPACK_COMPAT32_PATH);
    const auto halfmul = load(HALFMUL_COMPAT32_PATH);
    ASSERT_TRUE(halfpack && halfmul);
    host::Array s(mxCreateDoubleMatrix(3, 3, mxREAL));
    const double values[] = {1, 2, 3, 2, 5, 6, 3, 6, 9};
    std::memcpy(mxGetPr(s.get()), values, sizeof values);
    host::Array x(mxCreateDoubleMatrix(3, 1, mxREAL));
    for (int k = 0; k < 3; ++k) mxGetPr(x.get())[k] = 1;
    const host::CallResult p = halfpack->call(1, {s.get()});
    ASSERT_TRUE(p.ok) << p.message;
    const host::CallResult y = halfmul->call(1, {p.outputs[0].get(), x.get()});
    ASSERT_TRUE(y.ok) << y.message;
    const double want[] = {6, 13, 18};
    EXPECT_EQ(std::memcmp(mxGetPr(y.outputs[0].get()), want, sizeof want), 0);
}

}  // namespace
