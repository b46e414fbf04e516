// Console runner of the gateway case table, for targets without GoogleTest:
//   gateway_runner HALFPACK HALFMUL [EXPECTED_TABLE]
//   gateway_runner HALFPACK HALFMUL --lacks FEATURE
// Runs every case against the two plug-in files and, given a file of
// expected result-table lines, compares this build's table with it. It
// prints the files the system loaded, and the host's floating-point mode
// before loading, after loading, after a first call of halfmul alone and
// after the calls, which must be the mode before loading. (Where plug-ins
// linked with -ffast-math undo crtfastmath.o's flush-to-zero while they
// load, the as-shipped suite checks the first two as well.) With --lacks,
// the plug-ins are compiled for a newer CPU than this one, which lacks
// FEATURE: both must load, and refuse good calls with halfpack:build and
// halfmul:build naming it, the host alive and in its mode.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fp_state.hpp"
#include "gateway_cases.hpp"
#include "result_table.hpp"

namespace {

// The checks of --lacks; the failures, one line each.
std::vector<std::string> refusedOnThisCpu(const gateway_cases::Plugins& plugins, const char* feature) {
    host::Array a(mxCreateDoubleMatrix(2, 2, mxREAL)), p(mxCreateDoubleMatrix(3, 1, mxREAL)),
        x(mxCreateDoubleMatrix(2, 1, mxREAL));
    const struct {
        const char* id;
        host::CallResult result;
    } calls[] = {{"halfpack:build", plugins.halfpack.call(1, {a.get()})},
                 {"halfmul:build", plugins.halfmul.call(1, {p.get(), x.get()})}};
    std::vector<std::string> failures;
    for (const auto& c : calls) {
        std::printf("%s: %s\n", c.result.id.c_str(), c.result.message.c_str());
        if (c.result.ok || c.result.id != c.id ||
            c.result.message.find(feature) == std::string::npos)
            failures.push_back(std::string("not refused with ") + c.id + " naming " + feature);
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HALFPACK HALFMUL [EXPECTED_TABLE | --lacks FEATURE]\n",
                     argv[0]);
        return 2;
    }
    const bool lacks = argc == 5 && std::strcmp(argv[3], "--lacks") == 0;
    const std::uint64_t modeBefore = fp_state::mode();
    std::string error;
    auto halfpack = host::Plugin::open(argv[1], &error);
    auto halfmul = halfpack ? host::Plugin::open(argv[2], &error) : nullptr;
    if (!halfpack || !halfmul) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Which files ran, so that a caller can see they are the ones it meant.
    std::printf("loaded %s\nloaded %s\n", halfpack->file().c_str(), halfmul->file().c_str());
    const std::uint64_t modeLoaded = fp_state::mode();
    const gateway_cases::Plugins plugins{*halfpack, *halfmul};
    int passed = 0, failed = 0;
    auto report = [&](const std::string& name, const std::vector<std::string>& failures) {
        if (failures.empty()) {
            ++passed;
            return;
        }
        ++failed;
        std::printf("FAILED %s\n", name.c_str());
        for (const std::string& f : failures) std::printf("    %s\n", f.c_str());
    };
    if (lacks) {
        report("refused on this CPU", refusedOnThisCpu(plugins, argv[4]));
        const bool kept = fp_state::mode() == modeBefore;
        report("host's floating-point mode as before loading",
               kept ? std::vector<std::string>{} : std::vector<std::string>{"it changed"});
        std::printf("%d passed, %d failed\n", passed, failed);
        return failed == 0 ? 0 : 1;
    }
    // A host that calls halfmul alone first: 2^-1000 * 2^-40 is subnormal,
    // which a flushing mode inside the call would lose.
    {
        const double tiny = 0x1p-1000, small = 0x1p-40;
        host::Array p(mxCreateDoubleMatrix(1, 1, mxREAL)), x(mxCreateDoubleMatrix(1, 1, mxREAL));
        std::memcpy(mxGetPr(p.get()), &tiny, sizeof tiny);
        std::memcpy(mxGetPr(x.get()), &small, sizeof small);
        const host::CallResult y = halfmul->call(1, {p.get(), x.get()});
        const bool exact =
            y.ok && y.outputs.size() == 1 && *mxGetPr(y.outputs[0].get()) == 0x1p-1040;
        report("halfmul alone, first, on a subnormal product",
               exact ? std::vector<std::string>{}
                     : std::vector<std::string>{"not 2^-1040: " + y.message});
    }
    const std::uint64_t modeAlone = fp_state::mode();
    for (const gateway_cases::Case& c : gateway_cases::cases()) {
        gateway_cases::Expect expect;
        gateway_cases::runCase(c, plugins, expect);
        report(c.name, expect.failures);
    }
    if (argc > 3) {
        std::vector<std::string> expected;
        if (!result_table::read(argv[3], expected)) return 2;
        const std::vector<std::string> got = gateway_cases::resultTable(plugins);
        for (std::size_t k = 0; k < expected.size() || k < got.size(); ++k) {
            const std::string want = k < expected.size() ? expected[k] : "(nothing)";
            const std::string have = k < got.size() ? got[k] : "(nothing)";
            report("result table: " + want, have == want ? std::vector<std::string>{}
                                                         : std::vector<std::string>{"got " + have});
        }
    }
    // Code linked with -ffast-math switches the host to flush-to-zero when
    // it loads; the plug-ins must have put that back by now.
    const std::uint64_t modeAfter = fp_state::mode();
    std::printf("host mode %" PRIx64 " before loading, %" PRIx64 " after loading, %" PRIx64
                " after halfmul alone, %" PRIx64 " after the calls\n",
                modeBefore, modeLoaded, modeAlone, modeAfter);
    report("host's floating-point mode after the calls as before loading",
           modeAfter == modeBefore ? std::vector<std::string>{}
                                   : std::vector<std::string>{"it changed"});
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
