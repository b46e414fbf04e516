#!/usr/bin/env bash
# The Octave package's life as a user meets it, from the files a fresh
# clone has: make the package, pkg install -local, list, describe, load,
# test halfpack and halfmul, a demo, news, citation, ver, what help and
# lookfor show, pkg test, a reinstall in the running session and pkg
# uninstall -local; then a plain install and uninstall, which as root
# install for every user. Every prefix and
# package list is redirected into WORK_DIR, and HOME is a fresh folder
# there (no network, nothing else touched).
#   package_test.sh OCTAVE_CLI WORK_DIR
set -euo pipefail
octave=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/clone" "$work/home"
export HOME="$work/home"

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
# A second build of the same version whose help texts say so, to reinstall
# over the first in a running session.
cp -r "$work/clone" "$work/clone2"
sed -i '2a %   This is the second build.' "$work"/clone2/matlab/{halfpack,halfmul}.m
second=$("$work/clone2/scripts/make-octave-package.sh" "$work/second")

# Our own function names, from the checkout's help files: the ones that
# help texts in the package may name only if the package has them.
ours=$(cd "$work/clone/matlab" && ls *.m | sed -n 's/\.m$//p' | grep -v '^Contents$' | paste -sd,)

cd "$work"
"$octave" --norc --no-history --quiet --eval "
work = '$work';
tarball = '$tarball';
second = '$second';
ours = strsplit('$ours', ',');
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
[~, ~, ext] = fileparts(which('halfmul'));
assert(strcmp(ext, '.oct'), 'halfmul is %s, not a native function', which('halfmul'));
assert(isempty(which('halfmex_test')), 'the package tests are on the path');
assert(test('halfpack') && test('halfmul'), 'test halfpack or test halfmul failed');
assert(~isempty(test('halfmul', 'grabdemo')), 'halfmul has no demo');
shown = evalc('demo(''halfmul'', 1)');
assert(isempty(strfind(shown, 'failed')) && ~isempty(strfind(shown, 'ans = 1')), 'demo: %s', shown);
text = evalc('news(''halfmex'')');
assert(~isempty(strfind(text, 'halfmex $version')), 'news: %s', text);
text = evalc('citation(''halfmex'')');
assert(~isempty(strfind(text, 'Version $version')), 'citation: %s', text);
text = evalc('help halfmex');
assert(~isempty(strfind(text, 'HALFPACK')), 'help halfmex: %s', text);
text = evalc('ver');
assert(~isempty(regexp(text, 'halfmex[ *]*\| *$version ', 'once')), 'ver: %s', text);

% What the package has, as its INDEX lists it, and where it is.
info = pkg('list', 'halfmex');
folders = {info{1}.dir, fileparts(which('halfpack'))};
has = regexp(fileread(fullfile(info{1}.dir, 'packinfo', 'INDEX')), '^[ \t]+(\S+)', ...
             'tokens', 'lineanchors');
has = [has{:}];
assert(isempty(setxor(has, {'halfmex', 'halfpack', 'halfmul', 'halfmul_reference', ...
                            'halfmex_example'})), 'INDEX lists {%s}', strjoin(has, ', '));
for k = 1:numel(has)
  assert(any(exist(has{k}) == [2 3]), '%s is not on the path', has{k});
  text = help(has{k});
  named = regexp(text, '\<[A-Z][A-Z_]+\>', 'match');
  missing = setdiff(intersect(lower(named), ours), has);
  assert(isempty(missing), 'help %s names %s, which the package lacks', has{k}, ...
         strjoin(missing, ', '));
  assert(isempty(regexpi(text, 'build_halfmex', 'once')), 'help %s: %s', has{k}, text);
  also = regexp(text, 'See also ([^.]*)\.', 'tokens', 'once');
  if ~isempty(also)
    for name = strtrim(strsplit(lower(also{1}), ','))
      assert(exist(name{1}) ~= 0, 'help %s: see also %s, which does not exist', has{k}, name{1});
    end
  end
end
% No Contents.m on the path, and lookfor lists functions only.
for k = 1:numel(folders)
  assert(~exist(fullfile(folders{k}, 'Contents.m'), 'file'), 'Contents.m in %s', folders{k});
end
found = lookfor('symmetric');
for k = 1:numel(found)
  assert(any(exist(found{k}) == [2 3 5]), 'lookfor symmetric lists %s', found{k});
end
assert(all(ismember({'halfmex', 'halfpack', 'halfmul'}, found)), ...
       'lookfor symmetric lists {%s}', strjoin(found, ', '));
% The README travels with the package, where help halfmex says.
assert(~isempty(strfind(help('halfmex'), 'doc/README.md')));
readme = fileread(fullfile(pkg('list', 'halfmex'){1}.dir, 'doc', 'README.md'));
assert(~isempty(strfind(readme, '## Exact on every build')), 'the package has no README');
% The help files of the compiled functions hold no host-language code:
% alone in a folder, each says what is missing.
alone = fullfile(work, 'alone');
mkdir(alone);
for name = {'halfpack', 'halfmul'}
  copyfile(which([name{1} '.m']), alone);
end
addpath(alone);
try
  halfpack(1);
  error('the help file halfpack.m computes');
catch err
  assert(strcmp(err.identifier, 'halfmex:notInstalled'), '%s: %s', err.identifier, err.message);
end
rmpath(alone);
assert(exist('halfpack') == 3);

pkg('test', 'halfmex');

% Reinstalled in a running session, as the README says: the package is
% unloaded; loaded again, a compiled function that the session has called
% keeps its code, and Octave warns, until it is cleared.
halfpack(1);
halfmul(1, 1);
pkg('install', '-local', second);
listed({'halfmex'});
assert(exist('halfpack') == 0 && exist('halfmul') == 0, 'still loaded after reinstalling');
pkg('load', 'halfmex');
lastwarn('');
assert(isempty(strfind(help('halfpack'), 'second build')), 'halfpack did not keep its code');
assert(~isempty(strfind(lastwarn(), 'not reloaded')), 'no warning that it was not reloaded');
clear halfpack halfmul
assert(~isempty(strfind(help('halfpack'), 'second build')) && ...
       ~isempty(strfind(help('halfmul'), 'second build')), 'the second build does not run');
assert(isequal(halfmul(halfpack([2 1; 1 3]), [1; 1]), [3; 4]));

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
# Every file it counts has tests; the suite's helper is private.
grep -Eq '^0 \(of [1-9][0-9]*\) \.m files have no tests' "$work/pkg-test.log"
echo "1 passed, 0 failed"
