// The first-use check that a build of a kernel gives the defined bits.
#ifndef HALFMEX_SELF_CHECK_HPP
#define HALFMEX_SELF_CHECK_HPP

#include "strict_fp.hpp"

#include "hooks.hpp"

namespace halfmex {

// True when kernel reproduces known results of the plain walk: a few tiny
// cases that a fused multiply-add, an extended-precision sum or flushed
// subnormals would change, and fixtures at sizes that take every variant
// through each part of its schedule, where any regrouped sum or fused add
// changes bits. Run it in the defined mode (DefinedFpMode).
bool givesDefinedBits(MultiplyKernel kernel);

// The fixture's sizes, each with the hash of its results, and the hash that
// kernel gives at size n; for the test that recomputes the stored values.
struct FixtureResult {
    Dim n;
    unsigned long long hash;
};
extern const FixtureResult kFixtureResults[];
extern const int kFixtureResultCount;
unsigned long long fixtureHash(MultiplyKernel kernel, Dim n);

// Fixture k's inputs at order 41 (0: the ties, 1: the spread fixture), for
// the test that makes them again from their description; null past the last.
struct FixtureInputs {
    const double* p;
    const double* x;
};
FixtureInputs fixtureInputs(int k);

}  // namespace halfmex

#endif
