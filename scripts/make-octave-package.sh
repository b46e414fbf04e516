#!/usr/bin/env bash
# Makes the installable Octave package halfmex-<version>.tar.gz in the
# given folder (default: the current one):
#   pkg install -local halfmex-<version>.tar.gz; pkg load halfmex
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
version=$(sed -n 's/^Version: *//p' "$root/matlab/package/DESCRIPTION")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/halfmex"
mkdir -p "$pkg/inst" "$pkg/src/core" "$pkg/src/mex"
cp "$root"/matlab/package/{DESCRIPTION,COPYING,post_install.m} "$pkg/"
cp "$root/matlab/package/Makefile" "$pkg/src/"
cp "$root"/core/*.hpp "$root"/core/*.cpp "$pkg/src/core/"
cp "$root"/mex/*.hpp "$root"/mex/*.cpp "$pkg/src/mex/"
cp "$root"/matlab/halfpack.m "$root"/matlab/halfmul.m "$root"/matlab/halfmul_reference.m "$root"/matlab/halfmex_example.m \
   "$root"/matlab/tests/halfmex_test.m "$pkg/inst/"
tar -C "$stage" -czf "$out/halfmex-$version.tar.gz" halfmex
echo "$out/halfmex-$version.tar.gz"
