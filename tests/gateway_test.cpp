// The gateway case table through the stand-in host, one test per case.
#include <gtest/gtest.h>

#include "gateway_cases.hpp"

namespace {

std::unique_ptr<host::Plugin> load(const char* path) {
    std::string error;
    auto plugin = host::Plugin::open(path, &error);
    if (!plugin) ADD_FAILURE() << error;
    return plugin;
}

class Gateway : public ::testing::TestWithParam<gateway_cases::Case> {
protected:
    static void SetUpTestSuite() {
        halfpack_ = load(HALFPACK_PATH).release();
        halfmul_ = load(HALFMUL_PATH).release();
    }
    static host::Plugin* halfpack_;
    static host::Plugin* halfmul_;
};
host::Plugin* Gateway::halfpack_ = nullptr;
host::Plugin* Gateway::halfmul_ = nullptr;

std::string testName(const ::testing::TestParamInfo<gateway_cases::Case>& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

}  // namespace

TEST_P(Gateway, Case) {
    ASSERT_TRUE(halfpack_ && halfmul_);
    gateway_cases::Expect expect;
    gateway_cases::runCase(GetParam(), {*halfpack_, *halfmul_}, expect);
    for (const std::string& failure : expect.failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Table, Gateway, ::testing::ValuesIn(gateway_cases::cases()), testName);
