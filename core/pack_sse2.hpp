// packUpper's copy in SSE2 moves, for x86-64, where every CPU has them.
// Reached only through packUpper (packed.cpp).
#ifndef HALFMEX_PACK_SSE2_HPP
#define HALFMEX_PACK_SSE2_HPP

#include "strict_fp.hpp"

#include "packed.hpp"

namespace halfmex {

#if HALFMEX_X86_64
#define HALFMEX_PACK_SSE2 1
// Both with the contract of packUpper. The first is packUpper there; it
// hands outputs far larger than any cache to the second, which writes
// with non-temporal stores.
void packUpperSse2(const double* a, Dim n, double* out);
void packUpperStreaming(const double* a, Dim n, double* out);
#else
#define HALFMEX_PACK_SSE2 0
#endif

}  // namespace halfmex

#endif
