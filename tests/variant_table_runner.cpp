// Checks a build of the core against tests/data/result_table.txt through
// every variant it offers and through the dispatched kernel, in the
// caller's floating-point modes too:
//   variant_table_runner TABLE EXPECTED_VARIANTS [--first MODE] [--caller MODES] [--stack BYTES]
//   variant_table_runner TABLE --lacks FEATURE
// EXPECTED_VARIANTS is the comma-separated list this CPU must offer, best
// first; a variant missing from it failed its self-check in this build,
// and its table lines say which bits it got wrong.
// --first MODE puts the caller in MODE before the first call into the core
// (its self-check runs in it); --caller MODES makes a first call in
// round-to-nearest and then one pass in each MODE. MODE is upward,
// downward, towardzero, flush (flush-to-zero and subnormal inputs read as
// zero, where the architecture has it), traps (invalid, divide-by-zero
// and overflow trap) or, on x86, x87traps (x87's underflow,
// denormal-operand, invalid, divide-by-zero and overflow traps on for each
// call into the core); "all" is every one this architecture has. MODE may
// also be thread or signal (Linux): the process's first call, in
// round-to-nearest, runs on a thread whose stack is PTHREAD_STACK_MIN
// bytes, or in a signal handler on an alternate stack of SIGSTKSZ bytes
// with a guard page below it; --stack gives another size for both (an
// unoptimised build's frames are larger). In every
// mode the results are the table's, which is in round-to-nearest, and the
// caller's mode and sticky flags, and on x86 the x87 status word, are as
// they were after each call, the first (the self-check) included.
// With --lacks, the build is compiled for a newer CPU than this one, which
// lacks FEATURE: the first call, multiplyPackedFault(), must name it, no
// variant may run, multiplyPacked must give NaN and packUpper still copy,
// and nothing may end the process.
#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "arch.hpp"
#include "bits.hpp"
#include "hooks.hpp"
#include "packed.hpp"
#include "result_table.hpp"

namespace {

using testing_bits::bitsOf;
using testing_bits::fromBits;

// The caller's control state: rounding, flushing and trap enables, not the
// sticky flags, read from the register where the architecture has one.
#if HALFMEX_X86
// MXCSR by instruction, not intrinsic: 32-bit builds without -msse have none.
const bool kHasFlush = true;
unsigned getCsr() {
    unsigned v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void setCsr(unsigned v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }
std::uint64_t control() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return (getCsr() & 0xFFC0u) | (std::uint64_t(cw) << 32);
}
void setFlush() { setCsr(getCsr() | 0x8040u); }  // FTZ and DAZ
// Both units by instruction too: MinGW's fesetenv does not restore MXCSR.
struct StartMode {
    unsigned csr;
    unsigned short cw;
    StartMode() : csr(getCsr()) { __asm__ volatile("fnstcw %0" : "=m"(cw)); }
    void restore() const {
        __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
        setCsr(csr & ~0x3Fu);
    }
};
// The x87 unit, which the core never uses: its status word (flags, stack
// top, condition codes) is the same after every call into the core. With
// x87 traps on, the first x87 instruction of the core that raises an
// unmasked exception stops the program (SIGFPE; 0xc0000093 under wine).
const bool kHasX87 = true;
unsigned short x87Status() {
    unsigned short sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
// Unmasks IM, DM, ZM, OM and UM, with the flags cleared first so that none
// fires at once; returns the control word to put back.
unsigned short x87TrapsOn() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    const unsigned short on = static_cast<unsigned short>(cw & ~0x001Fu);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(on));
    return cw;
}
void x87TrapsOff(unsigned short cw) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
#elif HALFMEX_AARCH64
const bool kHasFlush = true;
std::uint64_t readFpcr() {
    std::uint64_t v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
std::uint64_t control() { return readFpcr(); }
void setFlush() { __asm__ volatile("msr fpcr, %0" : : "r"(readFpcr() | (1ULL << 24))); }
#elif HALFMEX_ARM32 && defined(__ARM_FP)
const bool kHasFlush = true;
unsigned readFpscr() {
    unsigned v;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(v));
    return v;
}
// AHP, DN, FZ, RMode, Stride, Len, IDE and the trap enables.
std::uint64_t control() { return readFpscr() & 0x07F79F00u; }
void setFlush() { __asm__ volatile("vmsr fpscr, %0" : : "r"(readFpscr() | (1u << 24))); }
#elif HALFMEX_PPC64
const bool kHasFlush = false;
std::uint64_t control() {
    double f;
    __asm__ volatile("mffs %0" : "=d"(f));
    std::uint64_t v;
    std::memcpy(&v, &f, sizeof v);
    return v & 0xFF;  // RN, NI and the enables
}
void setFlush() {}
#elif HALFMEX_S390X
const bool kHasFlush = false;
std::uint64_t control() {
    unsigned v;
    __asm__ volatile("efpc %0" : "=d"(v));
    return v & 0xFF000007u;  // the masks and the rounding mode
}
void setFlush() {}
#elif HALFMEX_RISCV_D
const bool kHasFlush = false;
std::uint64_t control() {
    unsigned long v;
    __asm__ volatile("frrm %0" : "=r"(v));
    return v;
}
void setFlush() {}
#else
const bool kHasFlush = false;
std::uint64_t control() { return static_cast<std::uint64_t>(fegetround()); }
void setFlush() {}
#endif

#if !HALFMEX_X86
const bool kHasX87 = false;
unsigned short x87Status() { return 0; }
unsigned short x87TrapsOn() { return 0; }
void x87TrapsOff(unsigned short) {}

struct StartMode {
    std::fenv_t env;
    StartMode() { std::fegetenv(&env); }
    void restore() const { std::fesetenv(&env); }
};
#endif

const int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Traps on: false where the architecture cannot trap.
bool enableTraps() {
#if HALFMEX_X86
    // Both units, directly: MinGW has no feenableexcept.
    setCsr(getCsr() & ~0x0680u);  // IM, ZM, OM
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<unsigned short>(cw & ~0x000Du);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    return true;
#elif defined(__GLIBC__)
    std::feclearexcept(FE_ALL_EXCEPT);
    return feenableexcept(kTraps) != -1 && (fegetexcept() & kTraps) == kTraps;
#else
    return false;
#endif
}

bool gX87Traps = false;  // mode x87traps: on around each call into the core

bool setMode(const std::string& m) {
    std::feclearexcept(FE_ALL_EXCEPT);
    gX87Traps = false;
    if (m == "x87traps") return gX87Traps = kHasX87;
    if (m == "nearest") return std::fesetround(FE_TONEAREST) == 0;
#ifdef FE_UPWARD
    if (m == "upward") return std::fesetround(FE_UPWARD) == 0;
#endif
#ifdef FE_DOWNWARD
    if (m == "downward") return std::fesetround(FE_DOWNWARD) == 0;
#endif
#ifdef FE_TOWARDZERO
    if (m == "towardzero") return std::fesetround(FE_TOWARDZERO) == 0;
#endif
    if (m == "flush") {
        if (!kHasFlush) return false;
        setFlush();
        return true;
    }
    if (m == "traps") return enableTraps();
    return false;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t comma = s.find(',', at);
        const std::size_t end = comma == std::string::npos ? s.size() : comma;
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::vector<std::string> allModes() {
    std::vector<std::string> m{"upward", "downward", "towardzero"};
    if (kHasFlush) m.push_back("flush");
    m.push_back("traps");
    if (kHasX87) m.push_back("x87traps");
    return m;
}

// Inputs whose results a caller's mode would change where the table's do
// not: subnormal products, subnormal inputs, a product that rounds to 1
// only to nearest. n = 17 takes every variant through a block and its
// leftovers. Expected bits are constants, not computed in a caller's mode.
struct Probe {
    const char* what;
    std::uint64_t p, x, y;  // every element of p and of x; every y[m] (n terms)
};
const halfmex::Dim kProbeN = 17;
const Probe kProbes[] = {
    {"subnormal products", 0x0170000000000000ULL /* 2^-1000 */, 0x3D70000000000000ULL /* 2^-40 */,
     17ULL << 34 /* 17 * 2^-1040 */},
    {"subnormal inputs", 1ULL << 34 /* 2^-1040 */, 0x4630000000000000ULL /* 2^100 */,
     0x0571000000000000ULL /* 17 * 2^-940 */},
    {"(1/3)*3", 0x3FD5555555555555ULL, 0x4008000000000000ULL, 0x4031000000000000ULL /* 17 */},
};

// The process's first call into the core on a small stack: the fault
// query, which runs every self-check, and one probe through multiplyPacked.
struct SmallStackCall {
    const char* fault;
    std::vector<double> p, x, y;
    SmallStackCall()
        : fault("not run"), p(halfmex::packedLength(kProbeN), fromBits(kProbes[0].p)),
          x(kProbeN, fromBits(kProbes[0].x)), y(kProbeN) {}
    void run() {
        fault = halfmex::multiplyPackedFault();
        if (!fault) halfmex::multiplyPacked(p.data(), x.data(), kProbeN, y.data());
    }
};

#if defined(__linux__)
SmallStackCall* gSmallStackCall = nullptr;

extern "C" void* onSmallThread(void*) {
    gSmallStackCall->run();
    return nullptr;
}

extern "C" void onSmallStackSignal(int) { gSmallStackCall->run(); }

// The stack's size: bytes, or else the system's smallest of its kind.
std::size_t smallStackBytes(const std::string& where, std::size_t bytes) {
    if (bytes) return bytes;
    return where == "thread" ? std::size_t(PTHREAD_STACK_MIN) : std::size_t(SIGSTKSZ);
}

// False, saying why, when the stack could not be made; a first call that
// overflows it ends the process with SIGSEGV.
bool firstCallOnSmallStack(const std::string& where, std::size_t bytes, SmallStackCall& call,
                           std::string& why) {
    gSmallStackCall = &call;
    if (where == "thread") {
        pthread_attr_t attr;
        pthread_t thread;
        pthread_attr_init(&attr);
        const int e = pthread_attr_setstacksize(&attr, smallStackBytes(where, bytes));
        if (e != 0 || pthread_create(&thread, &attr, onSmallThread, nullptr) != 0) {
            why = "no thread of that stack size";
            return false;
        }
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        return true;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = smallStackBytes(where, bytes);
    const std::size_t mapped = page + (size + page - 1) / page * page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED || mprotect(base, page, PROT_NONE) != 0) {
        why = "no memory for the stack";
        return false;
    }
    stack_t stack{}, old{};
    // The stack's top at the end of the mapping, its guard page at the start.
    stack.ss_sp = static_cast<char*>(base) + mapped - size;
    stack.ss_size = size;
    struct sigaction action {}, previous {};
    action.sa_handler = onSmallStackSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaltstack(&stack, &old) != 0 || sigaction(SIGUSR1, &action, &previous) != 0) {
        why = "no alternate signal stack";
        return false;
    }
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);
    sigaltstack(&old, nullptr);
    munmap(base, mapped);
    return true;
}
#else
std::size_t smallStackBytes(const std::string&, std::size_t bytes) { return bytes; }

bool firstCallOnSmallStack(const std::string&, std::size_t, SmallStackCall&, std::string& why) {
    why = "no small stacks made on this system";
    return false;
}
#endif

const char* gWhere = "";  // what ran when a trap fired

extern "C" void onTrap(int) {
    std::printf("FAILED a floating-point trap fired in %s\n", gWhere);
    std::fflush(stdout);
    std::_Exit(1);
}

struct Kernel {
    std::string name;
    halfmex::MultiplyKernel kernel;
};

class Runner {
public:
    Runner(const std::vector<std::string>& expected, const std::vector<result_table::Input>& inputs)
        : expected_(expected), inputs_(inputs), failed_(0), calls_(0) {}

    void fail(const std::string& message) {
        if (++failed_ <= 40) std::printf("FAILED %s\n", message.c_str());
    }
    int failed() const { return failed_; }
    int calls() const { return calls_; }

    // One call into the core, f, in the caller's mode, which must still be
    // in force after it, with the sticky flags and the x87 status word as
    // they were.
    template <class F>
    void intoCore(const std::string& where, F f) {
        const unsigned short cw = gX87Traps ? x87TrapsOn() : 0;
        const std::uint64_t before = control();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        const unsigned short status = x87Status();
        gWhere = where.c_str();
        f();
        const unsigned short statusAfter = x87Status();
        gWhere = "";
        const std::uint64_t after = control();
        const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
        if (gX87Traps) x87TrapsOff(cw);
        char text[96];
        if (flagsAfter != flags) {
            std::snprintf(text, sizeof text, ": sticky flags %x before, %x after", flags,
                          flagsAfter);
            fail(where + text);
        }
        if (after != before) {
            std::snprintf(text, sizeof text, ": caller's mode %llx before, %llx after",
                          static_cast<unsigned long long>(before),
                          static_cast<unsigned long long>(after));
            fail(where + text);
        }
        if (statusAfter != status) {
            std::snprintf(text, sizeof text, ": x87 status word %04x before, %04x after", status,
                          statusAfter);
            fail(where + text);
        }
    }

    void call(const Kernel& k, const std::string& mode, const double* p, const double* x,
              halfmex::Dim n, double* y) {
        intoCore(k.name + " in " + mode + " at n=" + std::to_string(n),
                 [&] { k.kernel(p, x, n, y); });
        ++calls_;
    }

    void table(const Kernel& k, const std::string& mode) {
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            const result_table::Input& in = inputs_[i];
            const halfmex::Dim n = static_cast<halfmex::Dim>(in.n);
            std::vector<double> p(halfmex::packedLength(n)), y(in.n);
            halfmex::packUpper(in.s.data(), n, p.data());
            call(k, mode, p.data(), in.x.data(), n, y.data());
            const std::string got = result_table::line(in.n, result_table::hash(p.data(), p.size()),
                                                       result_table::hash(y.data(), y.size()));
            const std::string want = i < expected_.size() ? expected_[i] : "(nothing)";
            if (got != want) {
                // Which bits: against the plain walk on the same input.
                std::vector<double> walk(in.n);
                halfmex::multiplyPackedReference(p.data(), in.x.data(), n, walk.data());
                const std::string bits = testing_bits::bitDifference(y, walk);
                fail(k.name + " in " + mode + ": " + got + ", expected " + want + "; against the " +
                     "plain walk, " + (bits.empty() ? "the same bits" : bits));
            }
        }
        for (const Probe& pr : kProbes) {
            std::vector<double> p(halfmex::packedLength(kProbeN), fromBits(pr.p));
            std::vector<double> x(kProbeN, fromBits(pr.x)), y(kProbeN);
            call(k, mode, p.data(), x.data(), kProbeN, y.data());
            for (halfmex::Dim m = 0; m < kProbeN; ++m)
                if (bitsOf(y[m]) != pr.y) {
                    char text[160];
                    std::snprintf(text, sizeof text, "%s in %s, %s: y[%d] = %016llx, expected %016llx",
                                  k.name.c_str(), mode.c_str(), pr.what, static_cast<int>(m),
                                  static_cast<unsigned long long>(bitsOf(y[m])),
                                  static_cast<unsigned long long>(pr.y));
                    fail(text);
                    break;
                }
        }
    }

    // With traps on: p all ones but one zero, x all ones but one Inf, at
    // every pair of positions where the plain walk raises nothing (so it
    // never meets 0 * Inf); no variant may trap, or differ from the walk.
    void traps(const std::vector<Kernel>& kernels, const std::string& mode) {
        for (halfmex::Dim n : {9, 17}) {
            const halfmex::Dim len = halfmex::packedLength(n);
            for (halfmex::Dim zero = 0; zero < len; ++zero)
                for (halfmex::Dim inf = 0; inf < n; ++inf) {
                    std::vector<double> p(len, 1.0), x(n, 1.0), want(n), y(n);
                    p[zero] = 0.0;
                    x[inf] = HUGE_VAL;
                    if (!quietReference(p, x, n, want)) continue;
                    for (const Kernel& k : kernels) {
                        call(k, mode, p.data(), x.data(), n, y.data());
                        if (std::memcmp(y.data(), want.data(), n * sizeof(double)) != 0) {
                            fail(k.name + " with traps on differs from the plain walk at n=" +
                                 std::to_string(n));
                            return;
                        }
                    }
                }
        }
    }

private:
    // The plain walk with traps off; false when it raised any trapping flag.
    bool quietReference(const std::vector<double>& p, const std::vector<double>& x, halfmex::Dim n,
                        std::vector<double>& y) {
        std::fenv_t env;
        std::feholdexcept(&env);  // saves the caller's state, traps off, flags cleared
        halfmex::multiplyPackedReference(p.data(), x.data(), n, y.data());
        const bool quiet = !std::fetestexcept(kTraps);
        std::fesetenv(&env);
        if (control() != traps_) enableTraps();  // where fesetenv leaves the traps off
        return quiet;
    }

public:
    std::uint64_t traps_ = 0;

private:
    const std::vector<std::string>& expected_;
    const std::vector<result_table::Input>& inputs_;
    int failed_, calls_;
};

// Every variant this CPU executes, whether or not it passed its
// self-check, so that a broken one shows the bits it gets wrong; then the
// dispatched kernel. offered: those that passed, as the dispatch offers them.
std::vector<Kernel> kernels(std::string& offered) {
    halfmex::MultiplyVariant variants[16];
    const int usable = halfmex::multiplyVariants(variants, 16);
    offered.clear();
    for (int v = 0; v < usable && v < 16; ++v)
        offered += (v ? "," : "") + std::string(variants[v].name);
    const int count = halfmex::compiledMultiplyVariants(variants, 16);
    std::vector<Kernel> out;
    for (int v = 0; v < count && v < 16; ++v)
        if (variants[v].cpuRuns) out.push_back(Kernel{variants[v].name, variants[v].kernel});
    const char* active = halfmex::activeMultiplyVariant();
    out.push_back(Kernel{std::string("multiplyPacked (") + (active ? active : "none") + ")",
                         halfmex::multiplyPacked});
    return out;
}

void pass(Runner& r, const std::vector<Kernel>& ks, const std::string& mode) {
    for (const Kernel& k : ks) r.table(k, mode);
    if (mode == "traps") r.traps(ks, mode);
}

// The checks of --lacks.
int lacking(const char* feature) {
    const char* fault = halfmex::multiplyPackedFault();
    std::vector<std::string> failures;
    if (!fault || !std::strstr(fault, feature))
        failures.push_back(std::string("fault names no ") + feature + ": " + (fault ? fault : "null"));
    halfmex::MultiplyVariant variants[8];
    if (halfmex::multiplyVariants(variants, 8) != 0) failures.push_back("variants run");
    if (halfmex::activeMultiplyVariant()) failures.push_back("a variant is active");
    const halfmex::Dim n = 9;
    std::vector<double> a(n * n), p(halfmex::packedLength(n)), y(n, 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<double>(k);
    halfmex::packUpper(a.data(), n, p.data());
    for (halfmex::Dim c = 0, i = 0; c < n; ++c)
        for (halfmex::Dim r = 0; r <= c; ++r, ++i)
            if (bitsOf(p[i]) != bitsOf(a[r + c * n])) {
                failures.push_back("packUpper did not copy");
                c = n;
                break;
            }
    halfmex::multiplyPacked(p.data(), a.data(), n, y.data());
    for (double v : y)
        if (v == v) {
            failures.push_back("multiplyPacked gave a number");
            break;
        }
    for (const std::string& f : failures) std::printf("FAILED %s\n", f.c_str());
    std::printf("refused: %s\n", fault ? fault : "(nothing)");
    return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[2], "--lacks") == 0) return lacking(argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE EXPECTED_VARIANTS [--first MODE] [--caller MODES]\n",
                     argv[0]);
        return 2;
    }
    std::string first = "nearest";
    std::vector<std::string> caller;
    std::size_t stackBytes = 0;
    for (int a = 3; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--first") == 0) {
            first = argv[a + 1];
        } else if (std::strcmp(argv[a], "--stack") == 0) {
            stackBytes = std::strtoul(argv[a + 1], nullptr, 10);
        } else if (std::strcmp(argv[a], "--caller") == 0) {
            caller = std::strcmp(argv[a + 1], "all") == 0 ? allModes() : split(argv[a + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[a]);
            return 2;
        }
    }
    if (first == "all") {
        std::fprintf(stderr, "--first takes one mode\n");
        return 2;
    }
    std::vector<std::string> expected;
    if (!result_table::read(argv[1], expected)) return 2;
    const std::vector<result_table::Input> inputs = result_table::inputs();
    std::signal(SIGFPE, onTrap);

    Runner r(expected, inputs);
    std::string skipped;
    // The mode the process started in, to go back to: not FE_DFL_ENV, which
    // is not the start on every system (MinGW's sets 64-bit x87 precision).
    const StartMode start;
    const std::uint64_t nearest = control();
    // The first call into the core on a small stack, in round-to-nearest.
    std::string stackNote;
    if (first == "thread" || first == "signal") {
        SmallStackCall call;
        std::string why;
        if (!firstCallOnSmallStack(first, stackBytes, call, why)) {
            std::printf("FAILED %s: %s\n", first.c_str(), why.c_str());
            return 1;
        }
        if (call.fault) r.fail("the first call on the small stack: fault: " + std::string(call.fault));
        for (halfmex::Dim m = 0; m < kProbeN && !call.fault; ++m)
            if (bitsOf(call.y[m]) != kProbes[0].y) {
                r.fail("the first call on the small stack: y[" + std::to_string(m) + "] wrong");
                break;
            }
        stackNote = (first == "thread" ? " on a thread of " : " on a signal stack of ") +
                    std::to_string(smallStackBytes(first, stackBytes)) + " bytes";
        first = "nearest";
    }
    // The first call into the core, which runs its self-check, in `first`.
    if (!setMode(first)) {
        std::printf("%s: not on this architecture\n", first.c_str());
        return first == "traps" || first == "flush" || first == "x87traps" ? 0 : 1;
    }
    if (first == "traps") r.traps_ = control();
    std::string offered;
    std::vector<Kernel> ks;
    r.intoCore("the self-check (the first call, in " + first + ")", [&] { ks = kernels(offered); });
    if (offered != argv[2])
        r.fail("variants offered in " + first + ": " + offered + ", expected " + argv[2]);
    if (const char* fault = halfmex::multiplyPackedFault()) r.fail(std::string("fault: ") + fault);
    pass(r, ks, first);
    std::string modes = first;

    start.restore();
    if (control() != nearest) r.fail("cannot put the caller back in round-to-nearest");
    for (const std::string& m : caller) {
        if (!setMode(m)) {
            skipped += (skipped.empty() ? "" : ",") + m;
            start.restore();
            continue;
        }
        if (m == "traps") r.traps_ = control();
        pass(r, ks, m);
        modes += "," + m;
        start.restore();
    }
    std::printf("%s: %d kernels x %d table lines and %d probes, first call in %s%s, modes %s%s%s: "
                "%d calls, %d failed\n",
                offered.c_str(), static_cast<int>(ks.size()), static_cast<int>(inputs.size()),
                static_cast<int>(sizeof kProbes / sizeof kProbes[0]), first.c_str(), stackNote.c_str(),
                modes.c_str(),
                skipped.empty() ? "" : " (none here: ", skipped.empty() ? "" : (skipped + ")").c_str(),
                r.calls(), r.failed());
    return r.failed() == 0 ? 0 : 1;
}
