// Hooks beside the API of packed.hpp, not installed with it: the variant
// table, for tests and benchmarks, and what a plug-in's entry point calls
// first.
#ifndef HALFMEX_HOOKS_HPP
#define HALFMEX_HOOKS_HPP

#include "packed.hpp"

namespace halfmex {

// Every kernel the table hands out has multiplyPacked's contract, its
// floating-point mode included.
typedef void (*MultiplyKernel)(const double* p, const double* x, Dim n, double* y);

struct MultiplyVariant {
    const char* name;      // as core/variants.def names it
    MultiplyKernel kernel;
    bool cpuRuns;          // this CPU executes it
    bool passedCheck;      // and it gave the defined bits in its self-check
};

// Copies the variants that run here, best first, into list (at most
// capacity of them) and returns how many there are. A variant runs here
// when this CPU executes it and it gave the defined bits in its self-check
// on first use; the reference walk, when it runs, is the last.
int multiplyVariants(MultiplyVariant* list, int capacity);

// The same for every variant this build compiled, in the list's order,
// whether or not it runs here: for tests, which check each one's bits
// whatever its self-check said. Only a variant whose cpuRuns is set may
// be called.
int compiledMultiplyVariants(MultiplyVariant* list, int capacity);

// The kernel of the named variant, or null when it is unknown or does not
// run here; never a stand-in for another.
MultiplyKernel multiplyVariant(const char* name);

// Makes multiplyPacked run the named variant from now on. Returns false,
// changing nothing, if it does not run here.
bool forceMultiplyVariant(const char* name);

// Back to the automatic choice, the best variant that runs here.
void resetMultiplyVariant();

// The name of the variant that multiplyPacked runs now, or null when none runs.
const char* activeMultiplyVariant();

// For a plug-in's entry point, first thing on every call: if this library's
// own loading switched the thread to flush subnormals to zero (code linked
// with -ffast-math does so for the whole host process when it loads), puts
// that back as it was before. Does anything only on the first call.
void undoLoadFlushOnFirstCall();

// For a plug-in's constructor without a priority: the same while the
// plug-in loads, where crtfastmath.o's constructor has already run
// (Windows runs a DLL's constructors last to first, with crtfastmath.o
// linked last; clang links it first), so that no plug-in loaded after this
// one takes the flush for the host's own. Where it has not run yet (GCC
// links it last on ELF, which runs it after every constructor of ours),
// this finds nothing to undo and leaves it to the first call.
void undoLoadFlushFromConstructor();

}  // namespace halfmex

#endif
