#!/usr/bin/env bash
# Rebuilds while another session uses the functions: build_halfmex(DIR)
# once, then REBUILDS more times while a second Octave clears, finds and
# calls halfpack and halfmul from DIR in a loop. Every one of its calls
# must load the compiled functions and give the plain walk's bits.
#   build_rebuild_test.sh OCTAVE_CLI WORK_DIR [REBUILDS]
set -euo pipefail
octave=$1
work=$2
rebuilds=${3:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
out="$work/out"
quiet() { "$@" 2> >(grep -v 'ignoring const execution_exception' >&2); }
quiet "$octave" --norc --no-history --quiet --eval "addpath('$root/matlab'); build_halfmex('$out');" \
    >"$work/build.log"

quiet "$octave" --norc --no-history --quiet --eval "
addpath('$out');
S = magic(9) + magic(9)';
x = (1:9)' / 5;
want = typecast(halfmul_reference(S, x), 'uint64');
calls = 0;
failures = {};
while ~exist('$work/stop', 'file')
  clear halfpack halfmul
  rehash();
  try
    assert(strcmp(which('halfmul'), '$out/halfmul.oct'), 'halfmul is %s', which('halfmul'));
    assert(strcmp(which('halfpack'), '$out/halfpack.oct'), 'halfpack is %s', which('halfpack'));
    assert(isequal(typecast(halfmul(halfpack(S), x), 'uint64'), want), 'other bits');
  catch err
    failures{end + 1} = err.message;
  end
  calls = calls + 1;
  if calls == 1
    fclose(fopen('$work/started', 'w'));
  end
  pause(0.005);   % a call every few milliseconds, and the CPU mostly for the builds
end
printf('%d calls, %d failed\n', calls, numel(failures));
printf('%s\n', failures{1:min(end, 5)});
" >"$work/reader.log" &
reader=$!
while [ ! -e "$work/started" ] && kill -0 "$reader" 2>/dev/null; do sleep 0.05; done
quiet "$octave" --norc --no-history --quiet --eval "
addpath('$root/matlab');
for k = 1:$rebuilds
  build_halfmex('$out');
end
" >>"$work/build.log"
touch "$work/stop"
wait "$reader"
cat "$work/reader.log"
grep -Eq '^[1-9][0-9]* calls, 0 failed$' "$work/reader.log"
echo "1 passed, 0 failed"
