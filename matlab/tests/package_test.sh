#!/usr/bin/env bash
# Makes the Octave package, installs it into a fresh local prefix (no
# network), loads it and runs its own tests with pkg test.
#   package_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/prefix"
tarball=$("$root/scripts/make-octave-package.sh" "$work")
cd "$work"
"$octave" --norc --no-history --quiet --eval "
pkg('prefix', '$work/prefix', '$work/prefix');
pkg('local_list', '$work/prefix/packages');
pkg('install', '-local', '$tarball');
pkg('load', 'halfmex');
assert(isequal(halfmul(halfpack([2 1; 1 3]), [1; 1]), [3; 4]));
pkg('test', 'halfmex');
" | tee "$work/pkg-test.log"
# pkg test prints a summary and does not fail by itself.
grep -Eq '^ *PASS +[1-9]' "$work/pkg-test.log"
grep -Eq '^ *FAIL +0$' "$work/pkg-test.log"
echo "1 passed, 0 failed"
