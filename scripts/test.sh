#!/usr/bin/env bash
# Runs every test: the C++ suites, the gateways through our stand-in host,
# the host-level tests in Octave, all of it again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the 32-bit Windows plug-ins under wine,
# and a short fuzzing run. Installs what it needs when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
ensure_packages octave liboctave-dev g++-mingw-w64-i686 wine wine32 clang libclang-rt-14-dev

run_suite() {  # run_suite NAME CMAKE_ARGS...
    local name=$1
    shift
    echo "== $name"
    cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=Release "$@" >"build/$name.configure.log" ||
        { cat "build/$name.configure.log"; exit 1; }
    cmake --build "build/$name" -j "$(jobs)" >"build/$name.build.log" 2>&1 ||
        { tail -50 "build/$name.build.log"; exit 1; }
    ctest --test-dir "build/$name" -j "$(jobs)" --output-on-failure |
        grep -vE '^ *[0-9]+/[0-9]+ Test +#|^ *Start +[0-9]+:|^$' || return 1
}

mkdir -p build
run_suite native
run_suite sanitized -DHALFMEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
run_suite fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DHALFMEX_FUZZ=ON \
    -DHALFMEX_OCTAVE=OFF
echo "All test suites passed."
