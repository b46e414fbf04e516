#!/usr/bin/env bash
# pcg through halfmul gives the same iterates bit for bit whatever the
# number of BLAS threads: one Octave session per count (1, 2, every CPU),
# each printing digests of pcg's solution and residual norms through
# halfmul and on S. With OpenBLAS's kernel for this CPU, and, where the
# CPU has AVX2, its Haswell kernel too, which splits S*x differently.
# pcg on S is reported, not required: whether its bits move is the BLAS
# library's affair. Skips (77) when Octave's BLAS is not OpenBLAS, whose
# thread count the environment sets.
#   blas_threads_test.sh OCTAVE_CLI 'ADDPATH COMMANDS'
set -euo pipefail
octave=$1
paths=$2
run() { "$octave" --norc --no-history --quiet --eval "$paths $1"; }
blas=$(run "disp(version('-blas'))")
case "$blas" in
    *OpenBLAS*) ;;
    *) echo "SKIPPED: Octave's BLAS is not OpenBLAS ($blas), so the thread count is not ours to set"
       exit 77 ;;
esac
echo "BLAS: $blas"
cores=("")
grep -qw avx2 /proc/cpuinfo && cores+=(Haswell)
counts=(1 2 "$(nproc)")
failed=0
for core in "${cores[@]}"; do
    declare -A seen=()
    for t in "${counts[@]}"; do
        out=$(OPENBLAS_CORETYPE=$core OPENBLAS_NUM_THREADS=$t OMP_NUM_THREADS=$t \
              run "halfmex_solver_test('iterates')")
        echo "kernel ${core:-default}, $t threads: $(tr '\n' ' ' <<<"$out")"
        for method in halfmul S; do
            line=$(grep "^$method: " <<<"$out")
            seen[$method]+="$line"$'\n'
        done
    done
    distinct_halfmul=$(printf '%s' "${seen[halfmul]}" | sort -u | wc -l)
    distinct_S=$(printf '%s' "${seen[S]}" | sort -u | wc -l)
    echo "kernel ${core:-default}: pcg through halfmul gives $distinct_halfmul result(s), pcg on S $distinct_S, over ${#counts[@]} thread counts"
    [ "$distinct_halfmul" -eq 1 ] || { echo "FAILED pcg through halfmul depends on the thread count"; failed=1; }
    unset seen
done
[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
