// Checks a build of the core against tests/data/result_table.txt through
// every variant it offers, not only the dispatched one:
//   variant_table_runner TABLE EXPECTED_VARIANTS
// EXPECTED_VARIANTS is the comma-separated list this CPU must offer, best
// first; a variant missing from it failed its self-check in this build.
#include <cstdio>
#include <string>
#include <vector>

#include "packed.hpp"
#include "result_table.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE EXPECTED_VARIANTS\n", argv[0]);
        return 2;
    }
    std::vector<std::string> expected;
    if (!result_table::read(argv[1], expected)) return 2;

    halfmex::MultiplyVariant variants[8];
    const int count = halfmex::multiplyVariants(variants, 8);
    std::string offered;
    for (int v = 0; v < count; ++v) offered += (v ? "," : "") + std::string(variants[v].name);
    int failed = 0;
    if (offered != argv[2]) {
        std::printf("FAILED variants offered: %s, expected %s\n", offered.c_str(), argv[2]);
        ++failed;
    }
    const std::vector<result_table::Input> inputs = result_table::inputs();
    for (int v = 0; v < count; ++v) {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const result_table::Input& in = inputs[k];
            const halfmex::Dim n = static_cast<halfmex::Dim>(in.n);
            std::vector<double> p(halfmex::packedLength(n)), y(in.n);
            halfmex::packUpper(in.s.data(), n, p.data());
            variants[v].kernel(p.data(), in.x.data(), n, y.data());
            const std::string got = result_table::line(in.n, result_table::hash(p.data(), p.size()),
                                                       result_table::hash(y.data(), y.size()));
            const std::string want = k < expected.size() ? expected[k] : "(nothing)";
            if (got != want) {
                std::printf("FAILED %s: %s, expected %s\n", variants[v].name, got.c_str(),
                            want.c_str());
                ++failed;
            }
        }
    }
    std::printf("%s: %d variants x %d table lines, %d failed\n", offered.c_str(), count,
                static_cast<int>(inputs.size()), failed);
    return failed == 0 ? 0 : 1;
}
