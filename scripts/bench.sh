#!/usr/bin/env bash
# Runs the benchmarks, one thread, and writes bench/results/README.md (a
# table of ratios) and bench/results/ns_per_element.png. Takes some minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
ensure_packages libopenblas-dev python3-matplotlib octave liboctave-dev
out=build/bench-run
mkdir -p "$out"
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF \
    -DHALFMEX_OCTAVE=OFF >"$out/configure.log"
cmake --build build/bench -j "$(jobs)" --target packed_bench >"$out/build.log"
export OPENBLAS_NUM_THREADS=1
build/bench/bench/packed_bench --benchmark_repetitions=5 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_out="$out/bench.json" \
    --benchmark_out_format=json
# In the host, both functions built by a plain mex, as a user builds them.
octave-cli --norc --no-history --quiet --eval "
addpath('$root/matlab'); addpath('$root/bench');
addpath(build_halfmex('$root/$out/octave'));
octave_bench(4000, '$root/$out/octave.txt');
" 2> >(grep -v 'ignoring const execution_exception' >&2)
/usr/bin/python3 bench/report.py "$out/bench.json" "$out/octave.txt" bench/results
