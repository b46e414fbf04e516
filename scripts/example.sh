#!/usr/bin/env bash
# The main job: builds halfpack and halfmul as Octave's own compiled functions
# (exactly as a user does with build_halfmex) and works through an example in
# octave-cli. Installs Octave when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages octave liboctave-dev g++
# octave-cli may report an ignored exception while it exits after --eval;
# the exit status is what counts.
octave-cli --norc --no-history --quiet --eval "
addpath('$root/matlab');
build_halfmex();
fprintf('\n');
halfmex_example();
" 2> >(grep -v 'ignoring const execution_exception' >&2)
