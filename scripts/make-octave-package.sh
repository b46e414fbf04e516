#!/usr/bin/env bash
# Makes the installable Octave package halfmex-<version>.tar.gz in the
# given folder (default: the current one):
#   pkg install -local halfmex-<version>.tar.gz; pkg load halfmex
# The package's own tests go to a subfolder that pkg test searches and
# pkg load leaves off the path. The same sources give the same bytes:
# every entry is dated SOURCE_DATE_EPOCH, or else the DESCRIPTION's Date,
# owned by 0:0, in name order, and gzip leaves out its own name and time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
package="$root/matlab/package"
version=$(sed -n 's/^Version: *//p' "$package/DESCRIPTION")
date=$(sed -n 's/^Date: *//p' "$package/DESCRIPTION")
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$date 00:00:00" +%s)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/halfmex"
mkdir -p "$pkg/inst/tests/private" "$pkg/src/core" "$pkg/src/gateway" "$pkg/src/octave" "$pkg/doc"
cp "$package"/{DESCRIPTION,INDEX,NEWS,post_install.m} "$pkg/"
cp "$root/COPYING" "$pkg/"
sed "s/@VERSION@/$version/g" "$package/CITATION" >"$pkg/CITATION"
# The guarantees, the supported hosts and the refused flags travel with
# the package; pkg install puts doc/ in the package's folder.
cp "$root/README.md" "$pkg/doc/"
cp "$package/Makefile" "$pkg/src/"
# Octave's own compiled functions: the native gateways, the argument rules
# they share with the MEX gateways (which MATLAB builds, not Octave), the
# core, and what writes each function's help into it.
cp "$root"/core/*.hpp "$root"/core/*.def "$root"/core/*.cpp "$pkg/src/core/"
cp "$root"/gateway/*.hpp "$pkg/src/gateway/"
cp "$root"/octave/*.cc "$root"/octave/*.hpp "$root/octave/help_header.m" "$pkg/src/octave/"
cp "$root"/matlab/{halfmul_reference.m,halfmex_example.m} "$pkg/inst/"
# The example's helper, which pkg test does not count as untested there.
mkdir -p "$pkg/inst/private"
cp "$root/matlab/private/plural.m" "$pkg/inst/private/"
# The suite and its data; its helper in private/, which pkg test neither
# runs nor counts as a file without tests.
cp "$root/matlab/tests/halfmex_test.m" "$root"/tests/data/{result_table,refused_calls}.txt \
    "$pkg/inst/tests/"
cp "$root"/matlab/tests/private/{check,finish,halfmex_data_file,halfmex_refused_calls,halfmex_result_table}.m \
    "$pkg/inst/tests/private/"

# The help files as the package has them. build_halfmex is for a
# checkout: every help paragraph that names it is dropped, or for halfmex
# replaced by what the package offers. halfpack and halfmul are always
# compiled here, so their files keep the help, tests and demos but not the
# host-language code, whose other helpers in private/ the package does not
# ship.
in_package=$(mktemp -p "$stage")
cat >"$in_package" <<'TEXT'
%   This package compiled HALFPACK and HALFMUL when it was installed. VER
%   and pkg('describe', 'halfmex') show its version, news('halfmex') its
%   changes and citation('halfmex') how to cite it. Its README, with the
%   exactness guarantee, the supported hosts and the build flags that are
%   refused, is doc/README.md in the package's folder,
%   pkg('list', 'halfmex'){1}.dir.
TEXT
package_help() {   # package_help FILE REPLACEMENT CODE
    awk -v replacement="$2" -v code="$3" '
        function flush() {
            if (para == "") return
            if (para ~ /BUILD_HALFMEX/) {
                if (replacement == "") { para = ""; return }
                para = ""
                while ((getline l < replacement) > 0) para = para l "\n"
            }
            paras[++count] = para
            para = ""
        }
        NR == 1 { print; help = 1; next }
        help && /^%/ {
            line = $0
            if (line ~ /^%[ \t]*See also/) sub(/, BUILD_HALFMEX/, "", line)
            if (line ~ /^%[ \t]*$/) flush(); else para = para line "\n"
            next
        }
        help {
            flush()
            for (k = 1; k <= count; ++k) printf "%s%s", (k > 1 ? "%\n" : ""), paras[k]
            help = 0
            if (code != "") { printf "%s", code; skip = 1 }
        }
        skip && !/^%!/ { next }
        { skip = 0; print }
    ' "$1"
}
package_help "$root/matlab/halfmex.m" "$in_package" "" >"$pkg/inst/halfmex.m"
for name in halfpack halfmul; do
    package_help "$root/matlab/$name.m" "" "
% The package puts the compiled $name beside this file, and in one folder
% the compiled function comes first: this runs only if it has gone.
error('halfmex:notInstalled', '%s.oct is missing beside %s.m; install the package again.', ...
      '$name', mfilename('fullpath'));
end

" >"$pkg/inst/$name.m"
done
rm "$in_package"
if grep -il 'build_halfmex' "$pkg"/inst/*.m; then
    echo "make-octave-package.sh: the files above still name build_halfmex" >&2
    exit 1
fi

tarball="$out/halfmex-$version.tar.gz"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --mode='u+rw,go=rX' --format=gnu -cf - halfmex | gzip -9n >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "$tarball"
