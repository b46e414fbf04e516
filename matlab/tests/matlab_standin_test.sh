#!/usr/bin/env bash
# build_halfmex's MATLAB branch in Octave, with a stand-in of MATLAB's mex,
# verLessThan and computer, across releases, architectures and compilers
# (matlab_standin_test.m); its 32-bit MinGW builds run under wine in the
# stand-in host of the 32-bit Windows build. Skips (77) when there is no
# such build.
#   matlab_standin_test.sh OCTAVE_CLI WORK_DIR WIN32_BUILD
set -euo pipefail
octave=$1
work=$2
win32=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -d "$win32" ]; then
    echo "SKIPPED: no 32-bit Windows build at $win32 (scripts/test.sh makes it first)"
    exit 77
fi
win32=$(cd "$win32" && pwd)
rm -rf "$work"
mkdir -p "$work"
# A wine session for the runs, held by a command prompt that reads this
# script's pipe, so that the processes wine starts with a session do not
# hold the output of the runs that Octave waits for.
exec 3> >(exec "$root/cmake/wine-run.sh" cmd >/dev/null 2>&1)
"$root/cmake/wine-run.sh" "$win32/plugins/gateway_runner.exe" </dev/null >/dev/null 2>&1 || true
"$octave" --norc --no-history --quiet --eval "
addpath('$root/matlab/tests');
matlab_standin_test('$root', '$work', '$win32');
"
