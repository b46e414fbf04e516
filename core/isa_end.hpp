// Closes the region that isa_begin.hpp opened.
#ifndef HALFMEX_IN_ISA_REGION
#error "halfmex: isa_end.hpp without isa_begin.hpp"
#endif

#if HALFMEX_X86 && defined(__clang__)
#pragma clang attribute pop
#elif HALFMEX_X86 && defined(__GNUC__)
#pragma GCC pop_options
#endif

#undef HALFMEX_IN_ISA_REGION
#undef HALFMEX_INLINE
#undef HALFMEX_NOINLINE
#undef HALFMEX_STEP
#undef HALFMEX_ISA_AVX
#undef HALFMEX_ISA_AVX2
#undef HALFMEX_ISA_AVX512
