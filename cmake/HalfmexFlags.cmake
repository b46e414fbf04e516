# Warnings and sanitizers for every target of ours.
if(MSVC)
  add_compile_options(/W4)
else()
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
endif()
# The core and the gateways also flag silent narrowing between integers and doubles.
if(NOT MSVC)
  set(HALFMEX_STRICT_WARNINGS -Wconversion -Wno-sign-conversion)
endif()

# A multiply and the add after it are two roundings everywhere in the core.
if(MSVC)
  set(HALFMEX_NO_CONTRACT /fp:precise)
else()
  set(HALFMEX_NO_CONTRACT -ffp-contract=off)
endif()

# 32-bit x86: doubles in SSE2 registers, never x87, so results match the
# 64-bit builds; and a stack that a host may hand over 4-byte aligned.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86")
  if(NOT MSVC)
    add_compile_options(-msse2 -mfpmath=sse -mincoming-stack-boundary=2)
  endif()
endif()

if(HALFMEX_SANITIZE)
  set(HALFMEX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${HALFMEX_SANITIZER_FLAGS})
  add_link_options(${HALFMEX_SANITIZER_FLAGS})
endif()

# The fuzzing build: everything instrumented for coverage and checked by
# the sanitizers; the fuzz target itself adds libFuzzer's main.
if(HALFMEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HALFMEX_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
