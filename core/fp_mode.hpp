// The floating-point mode that the results are defined in: round to
// nearest, subnormals kept, every exception masked. The caller's thread may
// be in another: one plug-in linked with -ffast-math switches the whole
// host process to flush-to-zero when it loads, and a caller may have
// enabled traps. DefinedFpMode sets the defined mode for its lifetime where
// it differs and then gives the caller back its mode and its sticky
// exception flags exactly as they were.
#ifndef HALFMEX_FP_MODE_HPP
#define HALFMEX_FP_MODE_HPP

#include "strict_fp.hpp"

// Where no register access is written out, <fenv.h> does it.
#if !HALFMEX_X86 && !HALFMEX_AARCH64 && (defined(__GNUC__) || defined(__clang__))
#define HALFMEX_FP_MODE_FENV 1
#include <fenv.h>
#else
#define HALFMEX_FP_MODE_FENV 0
#endif

namespace halfmex {

class DefinedFpMode {
public:
    // Pass false where the kernels cannot run (32-bit x86 without SSE2,
    // whose mode register would not exist).
    explicit DefinedFpMode(bool canRun = true);
    ~DefinedFpMode();

private:
    DefinedFpMode(const DefinedFpMode&);
    void operator=(const DefinedFpMode&);
#if HALFMEX_FP_MODE_FENV
    fenv_t saved_;
#else
    unsigned long long saved_;
#endif
#if HALFMEX_AARCH64 && (defined(__GNUC__) || defined(__clang__))
    unsigned long long savedFlags_;  // FPSR; x86 keeps its flags in MXCSR, saved_
#endif
    bool active_;
};

}  // namespace halfmex

#endif
