#!/usr/bin/env bash
# build_halfmex must fail loudly, with the compiler's own words, when a
# source does not compile: run it on a copy of the tree with a broken
# native gateway (what Octave builds) and check the error it raises.
#   build_failure_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/tree/matlab"
cp -r "$root/core" "$root/gateway" "$root/mex" "$root/octave" "$work/tree/"
cp -r "$root"/matlab/{build_halfmex,halfpack,halfmul}.m "$root/matlab/private" "$work/tree/matlab/"
echo 'this is not C++' >> "$work/tree/octave/halfmul.cc"
"$octave" --norc --no-history --quiet --eval "
addpath('$work/tree/matlab');
try
  build_halfmex('$work/out');
  error('build_halfmex accepted a source that does not compile');
catch err
  assert(strcmp(err.identifier, 'halfmex:build'), err.identifier);
  assert(~isempty(strfind(err.message, 'halfmul')), err.message);
  assert(~isempty(strfind(err.message, 'error')), err.message);
end
" 2> >(grep -v 'ignoring const execution_exception' >&2)
echo "1 passed, 0 failed"
