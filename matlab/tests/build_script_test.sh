#!/usr/bin/env bash
# build_halfmex as a user runs it, in a checkout whose path has spaces: in
# one session the functions first run as the help files' code, then
# build_halfmex compiles them in place and the same session uses the
# compiled ones; then, while those are loaded, it builds into another
# folder with spaces, which gets the help files too. The host-level suite
# runs against each build, and in a fresh session with only that folder
# added to the path, help, test and demo find all they need.
#   build_script_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
tree="$work/a checkout/with spaces"
mkdir -p "$tree"
cp -r "$root/core" "$root/gateway" "$root/mex" "$root/octave" "$root/matlab" "$tree/"
mkdir -p "$tree/tests" && cp -r "$root/tests/data" "$tree/tests/"
rm -f "$tree"/matlab/*.mex "$tree"/matlab/*.oct
out="$work/another folder/with spaces"
"$octave" --norc --no-history --quiet --eval "
addpath('$tree/matlab');
addpath('$tree/matlab/tests');
warning('off', 'halfmex:notCompiled');
assert(exist('halfmul') == 2);
before = halfmul(halfpack(magic(5) + magic(5)'), (1:5)');
build_halfmex();
halfmex_test('native');
assert(strcmp(which('halfmul'), fullfile('$tree', 'matlab', 'halfmul.oct')), which('halfmul'));
assert(isequal(halfmul(halfpack(magic(5) + magic(5)'), (1:5)'), before));
addpath(build_halfmex('$out'));
assert(exist(fullfile('$out', 'halfpack.m'), 'file') && exist(fullfile('$out', 'halfmul.m'), 'file'));
halfmex_test('native');
assert(strcmp(which('halfmul'), fullfile('$out', 'halfmul.oct')), which('halfmul'));
" 2> >(grep -v 'ignoring const execution_exception' >&2)
cd "$work"
"$octave" --norc --no-history --quiet --eval "
addpath('$out');
assert(exist('halfpack') == 3 && exist('halfmul') == 3);
assert(~isempty(strfind(help('halfmul'), 'packed symmetric')));
assert(test('halfpack') && test('halfmul'), 'test halfpack or halfmul failed');
shown = evalc('demo(''halfmul'', 1)');
assert(isempty(strfind(shown, 'failed')) && ~isempty(strfind(shown, 'ans = 1')), 'demo: %s', shown);
" 2> >(grep -v 'ignoring const execution_exception' >&2)
echo "1 passed, 0 failed"
