#!/usr/bin/env bash
# build_halfmex with names that a shell would read, each in turn in the
# checkout's path, in DIR and in TMPDIR: $(touch F), `touch F`, ", $HOME
# and \. Every build must work and give exact functions that find all
# their help names in DIR; no F may appear, and nothing may be written
# outside the DIRs (HOME is a folder of the test's, which stays empty).
#   build_names_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/trees" "$work/outs" "$work/tmp" "$work/home" "$work/cwd"
export HOME="$work/home"
names=('$(touch F)' '`touch F`' 'a"b' '$HOME' 'back\slash')
: >"$work/cases"
for k in "${!names[@]}"; do
    name=${names[$k]}
    tree="$work/trees/$k ${name}/checkout ${name}"
    mkdir -p "$tree/matlab" "$work/tmp/$k ${name}"
    cp -r "$root/core" "$root/gateway" "$root/mex" "$root/octave" "$tree/"
    cp -r "$root"/matlab/*.m "$root/matlab/private" "$tree/matlab/"
    printf '%s\t%s\t%s\n' "$tree" "$work/outs/$k ${name}" "$work/tmp/$k ${name}" >>"$work/cases"
done
# Every name outside the DIRs, and each file's size and time (the TMPDIRs
# see the compiler's own files come and go).
snapshot() {
    (cd "$work" && find . -path ./outs -prune -o -type f -printf '%p %s %T@\n' -o -printf '%p\n' |
         sort)
}
before=$(snapshot)

cd "$work/cwd"
"$octave" --norc --no-history --quiet --eval "
cases = strsplit(strtrim(fileread('$work/cases')), sprintf('\n'));
S = magic(6) + magic(6)';
x = (1:6)' / 7;
for k = 1:numel(cases)
  parts = strsplit(cases{k}, sprintf('\t'));
  [tree, out, tmp] = parts{:};
  setenv('TMPDIR', tmp);
  addpath(fullfile(tree, 'matlab'));
  assert(strcmp(build_halfmex(out), out));
  rmpath(fullfile(tree, 'matlab'));
  clear build_halfmex halfpack halfmul
  addpath(out);
  assert(strcmp(which('halfmul'), fullfile(out, 'halfmul.oct')), which('halfmul'));
  assert(strcmp(which('halfpack'), fullfile(out, 'halfpack.oct')), which('halfpack'));
  assert(isequal(typecast(halfmul(halfpack(S), x), 'uint64'), ...
                 typecast(halfmul_reference(S, x), 'uint64')));
  % Every function of ours that a help text in DIR links to is there.
  for name = {'halfmex', 'halfpack', 'halfmul', 'halfmul_reference', 'halfmex_example'}
    also = [regexp(help(name{1}), 'See also ([^.]*)', 'tokens', 'once'), {''}];
    for n = lower(regexp(also{1}, '\<HALF\w+|BUILD_HALFMEX', 'match'))
      assert(exist(fullfile(out, [n{1} '.m']), 'file') == 2, 'help %s: see also %s', name{1}, n{1});
    end
  end
  rmpath(out);
  clear halfmex halfpack halfmul halfmul_reference halfmex_example
end
" 2> >(grep -v 'ignoring const execution_exception' >&2)

failed=0
check() {  # check WHAT COMMAND...: passes when COMMAND succeeds
    local what=$1
    shift
    if "$@"; then echo "ok     $what"; else echo "FAILED $what"; failed=$((failed + 1)); fi
}
check 'no F made' test -z "$(find "$work" -name F)"
check 'nothing written outside the DIRs' test "$(snapshot)" = "$before"
expected=$(cd "$root/matlab" && { ls halfpack.m halfmul.m halfmul_reference.m halfmex.m \
    halfmex_example.m private/*.m; echo halfpack.oct; echo halfmul.oct; } | sort)
for k in "${!names[@]}"; do
    check "DIR with ${names[$k]} holds the build alone" \
        test "$(cd "$work/outs/$k ${names[$k]}" && find . -mindepth 1 -type f -printf '%P\n' |
                sort)" = "$expected"
done
check 'nothing beside the DIRs' test "$(ls "$work/outs" | wc -l)" -eq "${#names[@]}"
echo "$((${#names[@]} + 3 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
