// The floating-point mode that the results are defined in: round to
// nearest, subnormals kept. The caller's thread may be in another: one
// plug-in linked with -ffast-math switches the whole host process to
// flush-to-zero when it loads. DefinedFpMode sets the defined mode for its
// lifetime where it differs and then puts the caller's back, keeping the
// exception flags raised in between.
#ifndef HALFMEX_FP_MODE_HPP
#define HALFMEX_FP_MODE_HPP

#include "strict_fp.hpp"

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
    unsigned long long saved_;
    bool changed_;
};

}  // namespace halfmex

#endif
