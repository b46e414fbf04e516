// Bit-level comparison of doubles. Copies must keep every bit. Arithmetic
// results must too, except inside NaNs: IEEE 754 does not say which NaN an
// operation on two NaNs returns, and compilers commute the operands of an
// add, so a NaN result matches any NaN; -0 and +0 stay distinct.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace testing_bits {

inline std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

enum class Nan { exact, any };

// Empty when a and b are the same bits; otherwise where they first differ.
inline std::string bitDifference(const double* a, const double* b, std::size_t count,
                                 Nan nan = Nan::any) {
    for (std::size_t k = 0; k < count; ++k) {
        const bool bothNan = a[k] != a[k] && b[k] != b[k];
        if (bitsOf(a[k]) != bitsOf(b[k]) && !(nan == Nan::any && bothNan)) {
            std::ostringstream s;
            s.precision(17);
            s << "element " << k << ": " << a[k] << " (0x" << std::hex << bitsOf(a[k]) << ") vs "
              << std::dec << b[k] << " (0x" << std::hex << bitsOf(b[k]) << ")";
            return s.str();
        }
    }
    return {};
}

inline std::string bitDifference(const std::vector<double>& a, const std::vector<double>& b,
                                 Nan nan = Nan::any) {
    if (a.size() != b.size()) return "sizes differ";
    return bitDifference(a.data(), b.data(), a.size(), nan);
}

}  // namespace testing_bits
