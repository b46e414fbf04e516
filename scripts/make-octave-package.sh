#!/usr/bin/env bash
# Makes the installable Octave package halfmex-<version>.tar.gz in the
# given folder (default: the current one):
#   pkg install -local halfmex-<version>.tar.gz; pkg load halfmex
# The package's own tests go to a subfolder that pkg test searches and
# pkg load leaves off the path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
package="$root/matlab/package"
version=$(sed -n 's/^Version: *//p' "$package/DESCRIPTION")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/halfmex"
mkdir -p "$pkg/inst/tests" "$pkg/src/core" "$pkg/src/mex"
cp "$package"/{DESCRIPTION,INDEX,NEWS,post_install.m} "$pkg/"
cp "$root/COPYING" "$pkg/"
sed "s/@VERSION@/$version/g" "$package/CITATION" >"$pkg/CITATION"
cp "$package/Makefile" "$pkg/src/"
cp "$root"/core/*.hpp "$root"/core/*.cpp "$pkg/src/core/"
cp "$root"/mex/*.hpp "$root"/mex/*.cpp "$pkg/src/mex/"
cp "$root"/matlab/{halfmex.m,halfpack.m,halfmul.m,halfmul_reference.m,halfmex_example.m} "$pkg/inst/"
# The package builds itself; build_halfmex is for a checkout.
sed -e '/build_halfmex  /d' -e 's/^% Building and examples$/% Examples/' \
    "$root/matlab/Contents.m" >"$pkg/inst/Contents.m"
cp "$root"/matlab/tests/{halfmex_test.m,halfmex_result_table.m} "$root/tests/data/result_table.txt" \
   "$pkg/inst/tests/"
tar -C "$stage" -czf "$out/halfmex-$version.tar.gz" halfmex
echo "$out/halfmex-$version.tar.gz"
