// The variant table and the first-use choice, behind the public entry
// points of packed.hpp. The kernels named here compute in whatever mode the
// thread is in; the entry points put the thread in the defined mode.
#ifndef HALFMEX_DISPATCH_HPP
#define HALFMEX_DISPATCH_HPP

#include "strict_fp.hpp"

#include "hooks.hpp"

namespace halfmex {

// The kernel that multiplyPacked runs: the chosen or forced variant, or the
// plain walk when none passed its check (multiplyPackedFault says why).
MultiplyKernel chosenKernel();

}  // namespace halfmex

#endif
