// A multiply and the add after it are two roundings in every kernel, also
// when a host's own build command compiles this code with its default flags
// (which on some targets fuse them into one multiply-add).
#pragma once

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif
