#!/usr/bin/env bash
# build_halfmex must fail loudly, with halfmex:build and what to do, and a
# rebuild that fails midway must leave the previous build loading and
# exact. A good build into OUT first; then each case below, in a session
# of its own, must raise halfmex:build with a message matching its
# pattern, and afterwards OUT must still hold that build, unchanged.
#   build_failure_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
for tree in good broken; do
    mkdir -p "$work/$tree/matlab"
    cp -r "$root/core" "$root/gateway" "$root/mex" "$root/octave" "$work/$tree/"
    cp -r "$root"/matlab/{build_halfmex,halfpack,halfmul,halfmul_reference,halfmex,halfmex_example}.m \
        "$root/matlab/private" "$work/$tree/matlab/"
done
echo 'this is not C++' >> "$work/broken/octave/halfmul.cc"
# An Octave whose mkoctfile is missing, and one whose mkoctfile's path has
# a character that the shell running it would read.
mkdir -p "$work/no-mkoctfile" "$work/shell-read" "$work/bin \$HOME"
touch "$work/bin \$HOME/mkoctfile"
chmod +x "$work/bin \$HOME/mkoctfile"
for fake in no-mkoctfile:/nonexistent/bin "shell-read:$work/bin \$HOME"; do
    cat >"$work/${fake%%:*}/__octave_config_info__.m" <<EOF
function value = __octave_config_info__(varargin)
value = builtin('__octave_config_info__', varargin{:});
if isequal(varargin, {'bindir'})
  value = '${fake#*:}';
end
end
EOF
done
touch "$work/a file"
out="$work/out"
quiet() { "$@" 2> >(grep -v 'ignoring const execution_exception' >&2); }
octave_eval() { quiet "$octave" --norc --no-history --quiet --eval "$1"; }
octave_eval "addpath('$work/good/matlab'); build_halfmex('$out');"

# fails NAME TREE DIR PATTERN [PATH_FIRST]: build_halfmex(DIR) from TREE
# raises halfmex:build matching PATTERN; OUT holds its build still. With
# LIMIT set, every file written is limited to LIMIT KiB.
fails() {
    local name=$1 tree=$2 dir=$3 pattern=$4 first=${5:-} before
    before=$(cd "$out" && ls -lR --time-style=full-iso . | md5sum)
    if (if [ -n "${LIMIT:-}" ]; then trap '' XFSZ; ulimit -f "$LIMIT"; fi
        octave_eval "
warning('off', 'Octave:shadowed-function');
addpath('$work/$tree/matlab');
if ~isempty('$first'), addpath('$work/$first'); end
try
  build_halfmex('$dir');
  error('test:accepted', 'build_halfmex accepted it');
catch err
  assert(strcmp(err.identifier, 'halfmex:build'), '%s: %s', err.identifier, err.message);
  assert(~isempty(regexp(err.message, '$pattern', 'once')), 'message: %s', err.message);
  disp(err.message);
end
rmpath('$work/$tree/matlab');
addpath('$out');
assert(strcmp(which('halfmul'), '$out/halfmul.oct'), which('halfmul'));
S = magic(7) + magic(7)';
x = (1:7)' / 3;
assert(isequal(typecast(halfmul(halfpack(S), x), 'uint64'), ...
               typecast(halfmul_reference(S, x), 'uint64')));
") >"$work/$name.log" 2>&1 &&
        [ "$(cd "$out" && ls -lR --time-style=full-iso . | md5sum)" = "$before" ]; then
        echo "ok     $name"
    else
        echo "FAILED $name"
        cat "$work/$name.log"
        return 1
    fi
}
# full_disk: a first build on a tmpfs of 20 MB, then filled to 1.5 MB free,
# in a mount namespace of this test's own.
full_disk() {
    local free
    out="$work/full/out"
    mount -t tmpfs -o size=20m tmpfs "$work/full" &&
        octave_eval "addpath('$work/good/matlab'); build_halfmex('$out');" >/dev/null &&
        free=$(df -k "$work/full" | awk 'NR == 2 {print $4}') &&
        dd if=/dev/zero of="$work/full/filler" bs=1k count=$((free - 1500)) 2>/dev/null
    fails 'no space left on the disk' good "$out" "disk is full.*$kept"
}
kept='still holds the previous build, unchanged'
failed=0
cases=0
expect() { cases=$((cases + 1)); "$@" || failed=$((failed + 1)); }
expect fails 'a source that does not compile' broken "$out" \
    "Compiling octave/halfmul.cc failed:.*error.*$kept"
# A file size limit stops the compiles midway (multiply_avx512.o with
# mkoctfile's -g is larger), as a full disk would.
LIMIT=1500 expect fails 'a file size limit' good "$out" "disk is full or a file size limit.*$kept"
mkdir "$work/full"
if unshare -rm true 2>/dev/null; then
    export octave work kept
    expect unshare -rm bash -c "$(declare -f quiet octave_eval fails full_disk); full_disk"
else
    echo "skipped no space left on the disk (no mount namespace here)"
fi
CXX=halfmex-no-such-compiler expect fails 'no C++ compiler' good "$out" \
    "cannot run the C\\+\\+ compiler \"halfmex-no-such-compiler\": install one.*$kept"
expect fails 'no mkoctfile' good "$out" "liboctave-dev.*$kept" no-mkoctfile
expect fails 'mkoctfile where a shell reads its path' good "$out" 'holds \$, which the shell' \
    shell-read
expect fails 'DIR is a file' good "$work/a file" 'a file is a file, not a folder'
expect fails 'DIR cannot be made' good "$work/a file/sub" 'Cannot make the folder'
expect fails 'DIR is not writable' good /proc/self 'Cannot write in /proc/'
echo "$((cases - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
