#include <halfmex/packed.hpp>
#include <cstdio>

int main() {
    const double p[] = {1, 2, 5, 3, 6, 9}, x[] = {1, 1, 1};
    double y[3];
    if (const char* fault = halfmex::multiplyPackedFault()) {
        std::fprintf(stderr, "halfmex: %s\n", fault);
        return 1;
    }
    halfmex::multiplyPacked(p, x, 3, y);
    std::printf("%g %g %g\n", y[0], y[1], y[2]);
    return y[0] == 6 && y[1] == 13 && y[2] == 18 ? 0 : 1;
}
