// libFuzzer target: n, p and x from the input, every variant against the
// reference walk, bit for bit (a NaN matches any NaN).
//   multiply_fuzz -max_total_time=600 corpus/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bits.hpp"
#include "hooks.hpp"
#include "packed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Two bytes of n (up to 300), one of misalignment (its top four bits
    // all set add 1024 to n: columns long enough for the kernels' prefetch
    // loops; 1110 adds 3500, past n = 2800 from which AVX-512 takes blocks
    // of 32 columns), then the doubles of p and x as raw bits, repeated
    // when the input is short: every NaN, infinity, subnormal and signed zero is
    // reachable, also in the elements past each column's end that the
    // vector kernels read and mask.
    const bool longColumns = (data[2] & 0xf0) == 0xf0;
    const bool wideBlocks = (data[2] & 0xf0) == 0xe0;
    const halfmex::Dim n = (data[0] | (data[1] << 8)) % 301 + (longColumns ? 1024 : 0) +
                           (wideBlocks ? 3500 : 0);
    const int shift = data[2] % 4;
    data += 3;
    size -= 3;
    const std::size_t words = size / 8;
    const std::size_t length = static_cast<std::size_t>(halfmex::packedLength(n));
    const std::size_t count = static_cast<std::size_t>(n);
    // p, x and y start `shift` or 3 - `shift` doubles into their heap blocks
    // and end where the blocks end, so that AddressSanitizer reports any
    // read past them.
    std::unique_ptr<double[]> pBlock(new double[length + shift]);
    std::unique_ptr<double[]> xBlock(new double[count + 3 - shift]);
    std::unique_ptr<double[]> yBlock(new double[count + shift]);
    double* p = pBlock.get() + shift;
    double* x = xBlock.get() + 3 - shift;
    double* y = yBlock.get() + shift;
    for (std::size_t k = 0; k < length + count; ++k) {
        double v = 1.0 + static_cast<double>(k % 7);
        if (words > 0) std::memcpy(&v, data + 8 * (k % words), 8);
        (k < length ? p[k] : x[k - length]) = v;
    }
    std::vector<double> reference(count);
    halfmex::multiplyPackedReference(p, x, n, reference.data());
    // Every variant this CPU executes, whatever its self-check said.
    halfmex::MultiplyVariant variants[16];
    const int found = halfmex::compiledMultiplyVariants(variants, 16);
    for (int v = 0; v < found && v < 16; ++v) {
        if (!variants[v].cpuRuns) continue;
        variants[v].kernel(p, x, n, y);
        const std::string diff = testing_bits::bitDifference(y, reference.data(), count);
        if (!diff.empty()) {
            std::fprintf(stderr, "variant %s differs at n = %ld: %s\n", variants[v].name,
                         static_cast<long>(n), diff.c_str());
            std::abort();
        }
    }
    return 0;
}
