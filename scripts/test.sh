#!/usr/bin/env bash
# Runs every test: the C++ suites, the gateways through our stand-in host,
# the host-level tests in Octave, all of it again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the 32-bit Windows plug-ins under wine,
# the 64-bit Arm build under qemu, the shipped sources built as users'
# build commands build them (other compilers, flags, CPUs, C++03, Visual
# C++ mode), and a short fuzzing run. Installs what it needs when it is
# missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
ensure_packages cmake make g++ clang libclang-rt-14-dev libgtest-dev python3 octave liboctave-dev \
    g++-mingw-w64-i686 wine wine32 g++-aarch64-linux-gnu qemu-user \
    g++-powerpc64le-linux-gnu g++-s390x-linux-gnu g++-riscv64-linux-gnu g++-arm-linux-gnueabihf \
    g++-i686-linux-gnu ccache
# A compiler cache: a second run compiles only what changed. Paths below
# the checkout count relative to it, so that another checkout hits too.
export CCACHE_BASEDIR=$root

run_suite() {  # run_suite NAME CMAKE_ARGS...
    local name=$1
    shift
    echo "== $name"
    cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" \
        >"build/$name.configure.log" ||
        { cat "build/$name.configure.log"; exit 1; }
    cmake --build "build/$name" -j "$(job_count)" >"build/$name.build.log" 2>&1 ||
        { tail -50 "build/$name.build.log"; exit 1; }
    ctest --test-dir "build/$name" -j "$(job_count)" --output-on-failure |
        grep -vE '^ *[0-9]+/[0-9]+ Test +#|^ *Start +[0-9]+:|^$' || return 1
}

mkdir -p build
# The fuzzing build runs beside the others, its output kept until the end:
# its 20 seconds of fuzzing hold one core, which the rest then share.
run_suite fuzz -DCMAKE_CXX_COMPILER=clang++ -DHALFMEX_FUZZ=ON -DHALFMEX_OCTAVE=OFF \
    >build/fuzz.log 2>&1 &
fuzz=$!
trap 'kill "$fuzz" 2>/dev/null || true' EXIT
# The 32-bit Windows build first: the native suite's MATLAB stand-in runs
# its MinGW plug-ins in that build's stand-in host.
run_suite win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
run_suite native
# Its debugging information names the checkout's folders relative to it:
# the cache keys a -g compile by the folder it runs in, as written there.
run_suite sanitized -DHALFMEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fdebug-prefix-map=$root=."
run_suite aarch64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
echo "== as shipped"
# Built as users build, with no flag of ours: the folder a -g job compiles
# in is left out of the cache key instead (nothing reads their debugging
# information).
CCACHE_NOHASHDIR=1 python3 tests/as_shipped/run.py --work build/as-shipped --native build/native \
    --win32 build/win32 --aarch64 build/aarch64 --octave --jobs "$(job_count)" --launcher ccache
wait "$fuzz" || { cat build/fuzz.log; exit 1; }
cat build/fuzz.log
echo "All test suites passed."
