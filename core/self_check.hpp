// The first-use check that a build of a kernel gives the defined bits.
#ifndef HALFMEX_SELF_CHECK_HPP
#define HALFMEX_SELF_CHECK_HPP

#include "strict_fp.hpp"

#include "packed.hpp"

namespace halfmex {

// True when kernel reproduces results that a fused multiply-add, an
// extended-precision sum or flushed subnormals would change, and the known
// hash of a fixture that takes it through every part of its schedule.
// Run it in the defined mode (DefinedFpMode).
bool givesDefinedBits(MultiplyKernel kernel);

}  // namespace halfmex

#endif
