// The faster variants of multiplyPacked, each with the contract of
// multiplyPackedReference and its result bit for bit. Reached only through
// the dispatch table in packed.cpp.
#pragma once

#include "cpu.hpp"
#include "packed.hpp"

namespace halfmex {

void multiplyPackedBlocked(const double* p, const double* x, Dim n, double* y);
#if HALFMEX_X86
void multiplyPackedSse2(const double* p, const double* x, Dim n, double* y);
void multiplyPackedAvx2(const double* p, const double* x, Dim n, double* y);
#endif

}  // namespace halfmex
