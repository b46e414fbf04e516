// The fixed-seed inputs of tests/data/result_table.txt and the format of its
// lines, shared by the runners that check a build against it: through the
// plug-ins (gateway_cases.cpp) and through every variant of the core
// (variant_table_runner.cpp).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace result_table {

// splitmix64: the same numbers on every platform and standard library.
struct Numbers {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Finite values over many decades, both signs, a few signed zeros.
    double value() {
        const std::uint64_t r = next();
        if ((r & 63) == 0) return (r & 64) ? -0.0 : 0.0;
        const std::uint64_t exponent = 1023 - 40 + (r >> 8) % 81;
        const std::uint64_t bits = (r & 0x8000000000000000ULL) | (exponent << 52) | (next() >> 12);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

// One input of the table: a symmetric n x n S, column-major, and x.
struct Input {
    std::size_t n;
    std::vector<double> s, x;
};

// The inputs in table order, all from one stream of numbers.
inline std::vector<Input> inputs() {
    std::vector<Input> all;
    Numbers numbers{20261222};
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 16, 17, 25, 31, 64, 100, 257, 600}) {
        Input in{n, std::vector<double>(n * n), std::vector<double>(n)};
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t r = 0; r <= c; ++r) in.s[r + c * n] = in.s[c + r * n] = numbers.value();
        for (double& v : in.x) v = numbers.value();
        all.push_back(std::move(in));
    }
    return all;
}

// FNV-1a over the bit patterns of count doubles.
inline std::uint64_t hash(const double* d, std::size_t count) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t b;
        std::memcpy(&b, d + k, sizeof b);
        for (int byte = 0; byte < 8; ++byte) {
            h ^= (b >> (8 * byte)) & 0xff;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}

inline std::string line(std::size_t n, std::uint64_t packed, std::uint64_t product) {
    char text[128];
    std::snprintf(text, sizeof text, "n=%u halfpack=%016" PRIx64 " halfmul=%016" PRIx64,
                  static_cast<unsigned>(n), packed, product);
    return text;
}

// The expected lines of the table file at path, comments and blank lines
// left out; false, with a message on stderr, when it cannot be read.
inline bool read(const char* path, std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, file)) {
        std::string l(buf);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (!l.empty() && l[0] != '#') lines.push_back(l);
    }
    std::fclose(file);
    return true;
}

}  // namespace result_table
