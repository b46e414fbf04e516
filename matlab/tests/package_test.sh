#!/usr/bin/env bash
# The Octave package's life as a user meets it, from the files a fresh
# clone has: make the package, pkg install -local, list, describe, load,
# test halfpack and halfmul, a demo, news, citation, ver, pkg test and
# pkg uninstall -local; then a plain install and uninstall, which as root
# install for every user. Every prefix and package list is redirected
# into WORK_DIR (no network, nothing else touched).
#   package_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/clone"

# What a clone of this checkout would hold: tracked and new files, none of
# the ignored build products.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -co --exclude-standard | while IFS= read -r f; do
        [ -f "$root/$f" ] || continue   # deleted but not yet committed
        mkdir -p "$work/clone/$(dirname "$f")"
        cp -p "$root/$f" "$work/clone/$f"
    done
else
    cp -r "$root"/. "$work/clone"
fi
tarball=$("$work/clone/scripts/make-octave-package.sh" "$work")
version=$(sed -n 's/^Version: *//p' "$root/matlab/package/DESCRIPTION")

cd "$work"
"$octave" --norc --no-history --quiet --eval "
work = '$work';
tarball = '$tarball';
installed = fullfile(work, 'prefix', 'halfmex-$version');
pkg('prefix', fullfile(work, 'prefix'), fullfile(work, 'arch'));
pkg('local_list', fullfile(work, 'local_list'));
pkg('global_list', fullfile(work, 'global_list'));
function listed(want)
  names = cellfun(@(d) d.name, pkg('list'), 'UniformOutput', false);
  assert(isequal(names, want), 'pkg list gives {%s}', strjoin(names, ', '));
end

pkg('install', '-local', tarball);
listed({'halfmex'});
[desc, flag] = pkg('describe', 'halfmex');
assert(strcmp(flag{1}, 'Not loaded'));
assert(strcmp(desc{1}.depends{1}.package, 'octave'));
pkg('describe', '-verbose', 'halfmex');
pkg('load', 'halfmex');
assert(exist('halfpack') == 3 && exist('halfmul') == 3, 'the compiled functions are not first');
assert(isempty(which('halfmex_test')), 'the package tests are on the path');
assert(test('halfpack') && test('halfmul'), 'test halfpack or test halfmul failed');
assert(~isempty(test('halfmul', 'grabdemo')), 'halfmul has no demo');
demo('halfmul', 1);
text = evalc('news(''halfmex'')');
assert(~isempty(strfind(text, 'halfmex $version')), 'news: %s', text);
text = evalc('citation(''halfmex'')');
assert(~isempty(strfind(text, 'Version $version')), 'citation: %s', text);
text = evalc('help halfmex');
assert(~isempty(strfind(text, 'HALFPACK')), 'help halfmex: %s', text);
text = evalc('ver');
assert(~isempty(regexp(text, 'halfmex[ *]*\| *$version ', 'once')), 'ver: %s', text);
pkg('test', 'halfmex');
pkg('uninstall', '-local', 'halfmex');
listed({});
assert(~exist(installed, 'dir'), 'pkg uninstall left %s', installed);

% Without -local: for every user when run as root, for this user otherwise.
pkg('install', tarball);
listed({'halfmex'});
pkg('uninstall', 'halfmex');
listed({});
assert(~exist(installed, 'dir'), 'pkg uninstall left %s', installed);
disp('package life: done');
" 2> >(grep -v 'ignoring const execution_exception' >&2) | tee "$work/pkg-test.log"
grep -q '^package life: done$' "$work/pkg-test.log"
# pkg test prints a summary and does not fail by itself.
grep -Eq '^ *PASS +[1-9]' "$work/pkg-test.log"
grep -Eq '^ *FAIL +0$' "$work/pkg-test.log"
echo "1 passed, 0 failed"
