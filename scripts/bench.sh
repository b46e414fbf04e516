#!/usr/bin/env bash
# Runs the benchmarks, one thread, and writes bench/results/README.md (the
# CPU and its measured clock, latencies and pipes; every target against its
# limit, met or not) and bench/results/ns_per_element.png: the kernels,
# OpenBLAS at its best kernel for this CPU and the machine's limits in one
# Google Benchmark run, the 32-bit Windows build under wine against the
# 64-bit build in alternating processes, and in Octave the native and MEX
# functions against the one-liners they replace.
# Takes about ten minutes (AMD EPYC family 26 model 2, CPUs 12 to 14 free,
# the others busy). Installs what it needs
# when it is missing. Builds and logs go under HALFMEX_BENCH_BUILD
# (default: build/ here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
needs=(cmake make g++ libbenchmark-dev libopenblas-dev python3-matplotlib octave liboctave-dev
    g++-mingw-w64-i686 wine wine32)
echo "Needs the Debian packages ${needs[*]} (Google Benchmark, OpenBLAS as the baseline," \
    "matplotlib for the plot, Octave, MinGW-w64 and wine for the 32-bit build)."
ensure_packages "${needs[@]}"

build=$(mkdir -p "${HALFMEX_BENCH_BUILD:-build}" && cd "${HALFMEX_BENCH_BUILD:-build}" && pwd)
out=$build/bench-run
rm -rf "$out"
mkdir -p "$out"
# mark STEP: the seconds since the last mark, for the page.
mark() {
    echo "step=$1 seconds=$SECONDS" >>"$out/times.txt"
    SECONDS=0
}
SECONDS=0
echo "== building (logs in $out)"
step() {  # step LOG COMMAND...: runs COMMAND into LOG, shows its end if it fails
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { tail -30 "$log" >&2; echo "failed: $*" >&2; exit 1; }
}
step "$out/configure.log" cmake -S . -B "$build/bench" -DCMAKE_BUILD_TYPE=Release \
    -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF
step "$out/build.log" cmake --build "$build/bench" -j "$(job_count)" --target halfmex_packed_bench halfmex_wine_bench
step "$out/configure-win32.log" cmake -S . -B "$build/bench-win32" -DCMAKE_BUILD_TYPE=Release \
    -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
step "$out/build-win32.log" cmake --build "$build/bench-win32" -j "$(job_count)" --target halfmex_wine_bench
# The baseline: the core of the commit before this round's kernel work,
# built both ways with this wine_bench.cpp, so that the 32-bit build and
# the kernels as they were then run beside the current ones.
baseline=9fa2e13b49999c271adaa91f6e1bccd9f4f0a5ac
baseline_src=$build/baseline-src
rm -rf "$baseline_src"
build_baseline() {  # in a subshell: a failed step ends only this
    cp bench/wine_bench.cpp "$baseline_src/bench/wine_bench.cpp"
    local kind toolchain
    for kind in 64 win32; do
        toolchain=()
        [ $kind = win32 ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$baseline_src/cmake/mingw-w64-i686.cmake")
        step "$out/configure-baseline-$kind.log" cmake -S "$baseline_src" -B "$build/baseline-$kind" \
            -DCMAKE_BUILD_TYPE=Release -DHALFMEX_BENCH=ON -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF \
            -DHALFMEX_MATLAB=OFF "${toolchain[@]}"
        step "$out/build-baseline-$kind.log" cmake --build "$build/baseline-$kind" -j "$(job_count)" \
            --target halfmex_wine_bench
    done
}
if ! { mkdir -p "$baseline_src" && git -C "$root" archive "$baseline" | tar -x -C "$baseline_src"; } 2>/dev/null; then
    echo "No commit ${baseline:0:7} here (not a clone with its history): the page compares with the" \
        "figures of the page before instead." >&2
    rm -rf "$baseline_src"
elif ! (build_baseline); then
    echo "The build of ${baseline:0:7} failed: the page compares with the figures of the page" \
        "before instead." >&2
    rm -rf "$baseline_src"
fi
mark build

# Everything timed runs on one CPU and every BLAS call on one thread,
# unless said otherwise. The CPU: of those this process may use, the one
# that reads p at n = 500 (from the shared cache) fastest, as a virtual or
# shared machine's CPUs differ there by a third.
export OPENBLAS_NUM_THREADS=1
# The automatic choice of variant is what the page times.
unset HALFMEX_VARIANT
# OpenBLAS at its best kernel for this CPU: the environment may force a
# core type (and an L2 size that goes with it); the timed commands run
# without both, and the page says which kernel OpenBLAS then took.
blas=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE)
# (Google Benchmark's context takes key=value pairs split at commas.)
blas_env="OPENBLAS_CORETYPE ${OPENBLAS_CORETYPE-unset} and OPENBLAS_L2_SIZE ${OPENBLAS_L2_SIZE-unset}"
cpu=""
best=""
for c in $(/usr/bin/python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))'); do
    us=$(taskset -c "$c" "$build"/bench/bench/packed_bench --benchmark_filter='^read/eight_streams/500$' \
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
# The pinned CPU's own entry: its vendor, family, model and vector features.
awk -v cpu="$cpu" '$1 == "processor" { on = ($3 == cpu) } on' /proc/cpuinfo >"$out/cpuinfo.txt"
mark cpu-probe
echo "== timing on CPU $cpu (read of p at n = 500: $best us; every CPU's in $out/cpu-probe.txt)"

# OpenBLAS's own detection falls back to an old SSE kernel on CPU models
# newer than its release (0.3.21 takes Emerald Rapids for a Prescott).
# Then the kernels this CPU's flags allow are timed on dsymv and dspmv and
# the fastest is used, named on the page beside what OpenBLAS detected.
blas_probe() {  # blas_probe [CORE]: dsymv and dspmv times (us) with that kernel
    local core=()
    [ -n "${1-}" ] && core=(OPENBLAS_CORETYPE="$1")
    "${blas[@]}" "${core[@]}" "${pin[@]}" "$build"/bench/bench/packed_bench \
        --benchmark_filter='^multiply/(dsymv|dspmv)/(128|1000|4000)$' --benchmark_min_time=0.05 \
        --benchmark_repetitions=3 --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
best = {}
for b in d["benchmarks"]:
    if b["run_type"] == "iteration":
        best[b["run_name"]] = min(best.get(b["run_name"], 1e300), b["real_time"])
print(d["context"]["openblas_core"], *("%s=%.2f" % kv for kv in sorted(best.items())))'
}
detected=$(blas_probe)
echo "detected $detected" >"$out/blas-probe.txt"
read -r detected_core _ <<<"$detected"
blas_choice="$detected_core"
flags=" $(grep -m1 '^flags' "$out/cpuinfo.txt" | cut -d: -f2) "
candidates=()
case "$detected_core" in
Prescott | Core2 | Penryn | Dunnington | Nehalem | Atom | Barcelona | Opteron* | Bobcat | Katmai | Coppermine | Northwood | Banias)
    [[ $flags == *" avx512_bf16 "* ]] && candidates+=(Cooperlake)
    [[ $flags == *" avx512bw "* && $flags == *" avx512vl "* ]] && candidates+=(SkylakeX)
    [[ $flags == *" avx2 "* && $flags == *" fma "* ]] && candidates+=(Haswell)
    [[ $flags == *" avx "* ]] && candidates+=(Sandybridge)
    ;;
esac
if [ ${#candidates[@]} -gt 0 ]; then
    for c in "${candidates[@]}"; do echo "candidate $(blas_probe "$c")" >>"$out/blas-probe.txt"; done
    # The kernel with the least geometric mean of time over the six probes.
    blas_choice=$(/usr/bin/python3 -c 'import math, sys
rows = [l.split()[1:] for l in open(sys.argv[1]) if l.startswith("candidate ")]
score = lambda r: sum(math.log(float(kv.split("=")[1])) for kv in r[1:])
print(min(rows, key=score)[0])' "$out/blas-probe.txt")
    blas=(env -u OPENBLAS_L2_SIZE OPENBLAS_CORETYPE="$blas_choice")
fi
mark blas-probe
echo "== OpenBLAS: detects $detected_core, runs $blas_choice (probes in $out/blas-probe.txt)"

echo "== Google Benchmark: kernels, OpenBLAS, reads, clock, packing (about eight minutes, both runs)"
step "$out/bench.txt" "${blas[@]}" "${pin[@]}" "$build"/bench/bench/packed_bench --benchmark_repetitions=9 \
    --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_context=pinned_cpu="$cpu" --benchmark_context=blas_environment="$blas_env" \
    --benchmark_context=openblas_detected="$detected_core" \
    --benchmark_out="$out/bench.json" \
    --benchmark_out_format=json

# The avx2 variant, as AVX2-only CPUs run it (and avx, as CPUs with AVX
# alone run it), against OpenBLAS at its AVX2 kernel (Haswell) on any CPU
# with AVX2, warm and in turns.
if [[ $flags == *" avx2 "* ]]; then
    echo "== The avx2 and avx variants against OpenBLAS at its Haswell kernel"
    step "$out/bench-haswell.txt" env -u OPENBLAS_L2_SIZE OPENBLAS_CORETYPE=Haswell "${pin[@]}" \
        "$build"/bench/bench/packed_bench --benchmark_repetitions=9 --benchmark_min_time=0.05 \
        --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
        --benchmark_filter='^(variant/avx2?|multiply/(dsymv|dspmv|dgemv)|turns/all)/' \
        --benchmark_context=pinned_cpu="$cpu" \
        --benchmark_out="$out/bench-haswell.json" --benchmark_out_format=json
fi

mark benchmark

echo "== 64-bit and 32-bit (wine) builds, now and at ${baseline:0:7}, alternating processes"
# A failed process leaves its lines out, and the page says what it lacks.
# wine's server and its services start with the first wine process and
# take its CPU: a server kept alive through the loop, and a first process,
# both unpinned, keep them off the timed CPU. (The server outlives its last
# process by 3 s; another user's may hold the prefix longer, and serves.)
wine_prefix=${WINEPREFIX:-${TMPDIR:-/tmp}/halfmex-wine-$(id -u)}
[ -d "$wine_prefix" ] || cmake/wine-run.sh "$build"/bench-win32/plugins/wine_bench.exe 1 >/dev/null || true
WINEPREFIX=$wine_prefix timeout 20 wineserver -w || true
WINEPREFIX=$wine_prefix wineserver -p60 2>/dev/null || true
# The first run names the 32-bit build's variant, which the 64-bit build
# also runs, forced, beside its own choice.
win32=$(cmake/wine-run.sh "$build"/bench-win32/plugins/wine_bench.exe 1 |
    awk -F 'variant=' 'NF > 1 && v == "" { split($2, w, " "); v = w[1] } END { print v }') || true
[ -n "$win32" ] || echo "The 32-bit build did not run under wine; the page shows it as not measured." >&2
all_sizes=(64 128 256 500 1000 2000 4000 8000)
wine_run() {  # wine_run LABEL COMMAND...: one process, its lines labelled
    "${pin[@]}" "${@:2}" | sed "s/^/$1 /" >>"$out/wine.txt" || echo "Failed: ${*:2}" >&2
}
# A shared core's speed changes in spells of seconds, which fall on whole
# processes: many short processes, three rounds each, alternating.
for round in 1 2 3 4 5; do
    wine_run code=now "$build"/bench/bench/wine_bench 3 auto "${all_sizes[@]}"
    if [ -d "$baseline_src" ]; then
        wine_run "code=baseline" "$build"/baseline-64/bench/wine_bench 3 auto "${all_sizes[@]}"
        wine_run "code=baseline forced=1" "$build"/baseline-64/bench/wine_bench 3 avx "${all_sizes[@]}"
    fi
    [ -n "$win32" ] || continue
    wine_run "code=now forced=1" "$build"/bench/bench/wine_bench 3 "$win32"
    wine_run code=now cmake/wine-run.sh "$build"/bench-win32/plugins/wine_bench.exe 3
    if [ -d "$baseline_src" ]; then
        wine_run code=baseline cmake/wine-run.sh "$build"/baseline-win32/plugins/wine_bench.exe 3
    fi
done
mark wine

echo "== Octave: native and MEX halfpack and halfmul, the fallback, the one-liners they replace"
run_octave() {  # run_octave [pinned|free] CODE: one Octave process
    local where=()
    [ "$1" = pinned ] && where=("${pin[@]}")
    "${blas[@]}" "${where[@]}" octave-cli --norc --no-history --quiet --eval "addpath('$root/bench'); $2" \
        2> >(grep -v 'ignoring const execution_exception' >&2)
}
# Beside the native functions that build_halfmex makes, in a folder of
# their own: the MEX files and the help files' own code under other names
# (halfmul_mex, halfmul_fallback, ...), so that all of them run side by
# side in one process, and the bounds (bench/octave).
octave_bench_build() {  # octave_bench_build DIR
    local dir=$1 f g b
    mkdir -p "$dir/obj"
    for f in core/*.cpp; do
        (cd "$dir/obj" && mkoctfile -c -ffp-contract=off -I"$root/core" -o "$(basename "$f" .cpp).o" \
            "$root/$f") &
    done
    wait
    cd "$dir"
    for g in halfpack halfmul; do
        mkoctfile --mex -ffp-contract=off -I"$root/core" -I"$root/gateway" -o "${g}_mex.mex" \
            "$root/mex/$g.cpp" obj/*.o
        sed "1s/= $g(/= ${g}_fallback(/" "$root/matlab/$g.m" >"${g}_fallback.m"
    done
    cp -r "$root/matlab/private" .
    for b in bench_empty bench_output bench_kernel; do
        mkoctfile -I"$root/core" -I"$root/gateway" -I"$root/octave" -o "$b.oct" "$root/bench/octave/$b.cc" \
            obj/*.o
    done
    mkoctfile --mex -o bench_empty_mex.mex "$root/bench/octave/bench_empty_mex.cpp"
    # halfmul and bench_kernel again, forced to the avx2 variant (the AVX2
    # path on a CPU with AVX-512), in a folder of their own.
    if [[ $flags == *" avx2 "* ]]; then
        mkdir -p avx2
        echo '#define HALFMEX_HELP "halfmul, forced to the avx2 variant"' >avx2/halfmul_help.h
        mkoctfile -ffp-contract=off -I"$root/core" -I"$root/gateway" -I"$root/octave" -Iavx2 \
            -DHALFMEX_FORCED_VARIANT=avx2 -o avx2/halfmul.oct "$root/octave/halfmul.cc" \
            "$root/bench/octave/force_variant.cc" obj/*.o
        mkoctfile -I"$root/core" -I"$root/gateway" -I"$root/octave" \
            -DHALFMEX_FORCED_VARIANT=avx2 -o avx2/bench_kernel.oct \
            "$root/bench/octave/bench_kernel.cc" "$root/bench/octave/force_variant.cc" obj/*.o
    fi
    cd "$root"
}
touch "$out/octave.txt"
oct=$out/octave
if run_octave free "addpath('$root/matlab'); build_halfmex('$oct/native');" >"$out/octave-build.log" &&
    octave_bench_build "$oct/bench" >>"$out/octave-build.log" 2>&1; then
    paths="addpath('$oct/bench'); addpath('$oct/native');"
    run_octave pinned "$paths octave_bench('halfmul', [100 500 2000 4000], '$out/octave.txt');" ||
        echo "Octave's halfmul benchmark failed." >&2
    run_octave pinned "$paths octave_bench('halfpack', [4000 8000], '$out/octave.txt');" ||
        echo "Octave's halfpack benchmark failed." >&2
    # The AVX2 path: halfmul forced to the avx2 variant against S*x with
    # OpenBLAS at its Haswell kernel, one BLAS thread.
    if [[ $flags == *" avx2 "* && ! -f "$oct/bench/avx2/halfmul.oct" ]]; then
        echo "Building halfmul forced to avx2 failed (log: $out/octave-build.log); no Octave" \
            "figures for the AVX2 path." >&2
    elif [ -f "$oct/bench/avx2/halfmul.oct" ]; then
        (blas=(env -u OPENBLAS_L2_SIZE OPENBLAS_CORETYPE=Haswell) &&
            run_octave pinned "addpath('$oct/bench'); addpath('$oct/bench/avx2'); octave_bench('halfmul', [100 500 2000 4000], '$out/octave-haswell.txt', {'native', 'mtimes', 'kernel_call'});") ||
            echo "Octave's halfmul benchmark on the AVX2 path failed." >&2
    fi
    # The host's default BLAS threads, on every CPU.
    (unset OPENBLAS_NUM_THREADS &&
        run_octave free "$paths octave_bench('halfmul', [500 4000], '$out/octave.txt', {'native', 'mtimes'});") ||
        echo "Octave's halfmul benchmark with default threads failed." >&2
    # The result's memory against an address-space limit: Octave's own size
    # at start, plus A = ones(15000) (1.8 GB), one result (0.9 GB) and half
    # a result to spare, which leaves room for one copy of the result and
    # not for two.
    base=$(run_octave pinned "$paths disp(regexp(fileread('/proc/self/status'), 'VmSize:\s*(\d+)', 'tokens', 'once'){1})")
    for name in halfpack halfpack_mex halfpack_fallback; do
        (ulimit -v $((base + 14 * 15000 * 15000 / 1024)) &&
            run_octave pinned "$paths octave_bench('ulimit', 15000, '$out/octave.txt', '$name');") ||
            echo "Octave's run of $name under ulimit -v failed." >&2
    done
else
    echo "Building the Octave functions failed (log: $out/octave-build.log); no Octave figures." >&2
fi
mark octave

/usr/bin/python3 bench/report "$out/bench.json" "$out/wine.txt" "$out/octave.txt" \
    bench/results
echo "Written: bench/results/README.md and bench/results/ns_per_element.png"
