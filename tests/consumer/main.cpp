#include <halfmex/packed.hpp>
#include <cstdio>

// On x86 the library is called with x87's underflow and denormal-operand
// traps on, as a program of its own may have them, and the x87 status and
// control words and MXCSR must be as they were after the calls: it computes
// in SSE2 and touches no x87 state.
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
struct FpState {
    unsigned short status, control;
    unsigned csr;
};
FpState fpState() {
    FpState s;
    __asm__ volatile("fnstsw %0\n\tfnstcw %1\n\tstmxcsr %2"
                     : "=m"(s.status), "=m"(s.control), "=m"(s.csr));
    return s;
}
void setX87Control(unsigned short cw) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
bool same(const FpState& a, const FpState& b) {
    if (a.status == b.status && a.control == b.control && a.csr == b.csr) return true;
    std::fprintf(stderr,
                 "x87 status %04x, control %04x, MXCSR %08x before the calls; %04x, %04x, "
                 "%08x after\n",
                 a.status, a.control, a.csr, b.status, b.control, b.csr);
    return false;
}
#endif

int main() {
    const double p[] = {1, 2, 5, 3, 6, 9}, x[] = {1, 1, 1};
    double y[3];
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    const unsigned short masked = fpState().control;
    setX87Control(static_cast<unsigned short>(masked & ~0x12u));  // UM, DM
    const FpState before = fpState();
#endif
    const char* fault = halfmex::multiplyPackedFault();
    if (!fault) halfmex::multiplyPacked(p, x, 3, y);
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    const bool kept = same(before, fpState());
    setX87Control(masked);
    if (!kept) return 1;
#endif
    if (fault) {
        std::fprintf(stderr, "halfmex: %s\n", fault);
        return 1;
    }
    std::printf("%g %g %g\n", y[0], y[1], y[2]);
    return y[0] == 6 && y[1] == 13 && y[2] == 18 ? 0 : 1;
}
