#!/usr/bin/env bash
# Runs the benchmarks, one thread, and writes bench/results/README.md (every
# target against its limit, met or not) and bench/results/ns_per_element.png:
# the kernels, OpenBLAS and the machine's limits in one Google Benchmark run,
# the 32-bit Windows build under wine against the 64-bit build in
# alternating processes, and halfmul against S*x in Octave. Takes two to
# three minutes on an idle machine. Installs what it needs when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
needs=(cmake make g++ libbenchmark-dev libopenblas-dev python3-matplotlib octave liboctave-dev
    g++-mingw-w64-i686 wine wine32)
echo "Needs the Debian packages ${needs[*]} (Google Benchmark, OpenBLAS as the baseline," \
    "matplotlib for the plot, Octave, MinGW-w64 and wine for the 32-bit build)."
ensure_packages "${needs[@]}"

out=build/bench-run
rm -rf "$out"
mkdir -p "$out"
echo "== building (logs in $out)"
step() {  # step LOG COMMAND...: runs COMMAND into LOG, shows its end if it fails
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { tail -30 "$log" >&2; echo "failed: $*" >&2; exit 1; }
}
step "$out/configure.log" cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release \
    -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF
step "$out/build.log" cmake --build build/bench -j "$(jobs)" --target halfmex_packed_bench halfmex_wine_bench
step "$out/configure-win32.log" cmake -S . -B build/bench-win32 -DCMAKE_BUILD_TYPE=Release \
    -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
step "$out/build-win32.log" cmake --build build/bench-win32 -j "$(jobs)" --target halfmex_wine_bench

# Everything timed runs on one CPU and every BLAS call on one thread,
# unless said otherwise. The CPU: of those this process may use, the one
# that reads p at n = 500 (from the shared cache) fastest, as a virtual or
# shared machine's CPUs differ there by a third.
export OPENBLAS_NUM_THREADS=1
cpu=""
best=""
for c in $(/usr/bin/python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))'); do
    us=$(taskset -c "$c" build/bench/bench/packed_bench --benchmark_filter='^read/eight_streams/500$' \
        --benchmark_min_time=0.05 --benchmark_repetitions=3 --benchmark_format=json 2>/dev/null |
        /usr/bin/python3 -c 'import json, sys
print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b["run_type"] == "iteration"))')
    echo "cpu=$c read_us=$us" >>"$out/cpu-probe.txt"
    if [ -z "$best" ] || /usr/bin/python3 -c "import sys; sys.exit(not $us < $best)"; then
        cpu=$c
        best=$us
    fi
done
pin=(taskset -c "$cpu")
echo "== timing on CPU $cpu (read of p at n = 500: $best us; every CPU's in $out/cpu-probe.txt)"

echo "== Google Benchmark: kernels, OpenBLAS, reads, clock, packing (about two minutes)"
"${pin[@]}" build/bench/bench/packed_bench --benchmark_repetitions=5 \
    --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_context=pinned_cpu="$cpu" --benchmark_out="$out/bench.json" \
    --benchmark_out_format=json >"$out/bench.txt"

echo "== 64-bit and 32-bit (wine) builds, alternating processes"
cmake/wine-run.sh build/bench-win32/plugins/wine_bench.exe 1 >/dev/null  # makes the wine prefix
for round in 1 2 3; do
    "${pin[@]}" build/bench/bench/wine_bench 5 >>"$out/wine.txt"
    "${pin[@]}" cmake/wine-run.sh build/bench-win32/plugins/wine_bench.exe 5 >>"$out/wine.txt"
done

echo "== Octave: compiled halfmul, its host-language fallback, S*x"
run_octave() {  # run_octave [pinned|free] CODE: one Octave process
    local where=()
    [ "$1" = pinned ] && where=("${pin[@]}")
    "${where[@]}" octave-cli --norc --no-history --quiet --eval "addpath('$root/bench'); $2" \
        2> >(grep -v 'ignoring const execution_exception' >&2)
}
run_octave free "addpath('$root/matlab'); build_halfmex('$root/$out/octave');" >/dev/null
compiled="addpath('$root/matlab'); addpath('$root/$out/octave');
    octave_bench('compiled', [500 4000], '$root/$out/octave.txt');"
run_octave pinned "$compiled"
# The host's default BLAS threads, on every CPU.
(unset OPENBLAS_NUM_THREADS && run_octave free "$compiled")
# Only matlab/ on the path: halfmul is the help file's own code.
run_octave pinned "addpath('$root/matlab'); warning('off', 'halfmex:notCompiled');
    octave_bench('fallback', [500 4000], '$root/$out/octave.txt');" ||
    echo "The fallback's benchmark failed; the page shows it as not measured." >&2

/usr/bin/python3 bench/report.py "$out/bench.json" "$out/wine.txt" "$out/octave.txt" \
    bench/results
echo "Written: bench/results/README.md and bench/results/ns_per_element.png"
