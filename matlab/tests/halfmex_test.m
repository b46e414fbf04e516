function halfmex_test(expected, folders)
%HALFMEX_TEST  Host-level tests of halfpack and halfmul.
%   HALFMEX_TEST runs every case against the halfpack and halfmul on the
%   path, prints each failure and a closing count, and raises an error if
%   any case failed. It runs in MATLAB and in GNU Octave.
%   HALFMEX_TEST(KIND) first checks that the functions on the path are of
%   that kind: 'native' (Octave's own compiled functions, .oct), 'mex' (MEX
%   files), 'compiled' (either) or 'fallback' (the help files' own code).
%   The same cases must pass against all of them.
%   HALFMEX_TEST('agree', FOLDERS) makes every refused call of the cases,
%   and the random products, with the halfpack and halfmul of each folder
%   in FOLDERS in turn (first on the path), and fails unless each call
%   raises the same identifier and message, or returns the same bits, in
%   all of them.

if nargin > 0 && strcmp(expected, 'agree')
    agree(folders);
    return;
end
if nargin > 0
    for name = {'halfpack', 'halfmul'}
        got = kindOnPath(name{1});
        compiled = strcmp(expected, 'compiled') && any(strcmp(got, {'native', 'mex'}));
        if ~strcmp(got, expected) && ~compiled
            error('halfmex_test:setup', 'expected the %s %s, but the path has %s', ...
                  expected, name{1}, which(name{1}));
        end
    end
end
fprintf('halfpack and halfmul from %s\n', fileparts(which('halfpack')));

results = struct('passed', 0, 'failed', 0);
results = runTable(results, acceptedCases());
results = runTable(results, refusalChecks(refusedCalls()));
results = runTable(results, randomCases());
results = runTable(results, tableCases());
% After every refused call above, both functions still answer.
M = magic(4) + magic(4)';
results = runTable(results, {'still working after refusals', ...
                             @() same(halfmul(halfpack(M), ones(4, 1)), sum(M, 2))});
finish(results, 'halfmex_test:failed', 'host-level cases failed');
end

function results = runTable(results, cases)
for k = 1:size(cases, 1)
    name = cases{k, 1};
    try
        [ok, detail] = cases{k, 2}();
    catch err
        ok = false;
        detail = sprintf('unexpected error %s: %s', err.identifier, err.message);
    end
    results = check(results, name, ok, detail);
end
end

function cases = acceptedCases()
A3 = [1 2 3; 4 5 6; 7 8 9];
p3 = [1; 2; 5; 3; 6; 9];
cases = {
    'halfpack 3x3 reads the upper triangle', @() same(halfpack(A3), p3)
    'halfpack 2x3 ignores the third column', @() same(halfpack([1 2 3; 4 5 6]), [1; 2; 5])
    'halfpack of a row is its first element', @() same(halfpack([8 9 10]), 8)
    'halfpack of a scalar keeps -0', @() same(halfpack(-0), -0)
    'halfpack of 0x0 is 0x1', @() same(halfpack([]), zeros(0, 1))
    'halfpack of 0x4 is 0x1', @() same(halfpack(zeros(0, 4)), zeros(0, 1))
    'halfpack keeps NaN, Inf and -0', @() same(halfpack([NaN Inf; 1 -0]), [NaN; Inf; -0])
    'halfpack of 2x1x3 uses the leading 2x2 block', @() same(halfpack(reshape(1:6, 2, 1, 3)), [1; 3; 4])
    'halfpack result is a double column', @() isColumnOf(halfpack(rand(5)), 15)
    'halfmul 3x3 by ones', @() same(halfmul(p3, [1; 1; 1]), [6; 13; 18])
    'halfmul adds in column order', @() same(halfmul([1e16; 1; 0; -1e16; 0; 0], [1; 1; 1]), [0; 1; -1e16])
    'halfmul adds each row in column order', @() same(halfmul([0; 0; 0; 1e16; 1; -1e16], ones(3, 1)), [1e16; 1; 0])
    'halfmul starts sums from +0', @() same(halfmul(-1, 0), 0)
    'halfmul of x with 0 rows', @() same(halfmul([], zeros(0, 1)), zeros(0, 1))
    'halfmul of x a row takes n = 1', @() same(halfmul(3, [2 5 7]), 6)
    'halfmul uses the first column of x', @() same(halfmul([1; 2; 3], [1 100; 1 100]), [3; 5])
    'halfmul takes p as a row', @() same(halfmul(p3', [1; 1; 1]), [6; 13; 18])
    'halfmul takes p in storage order, any shape', @() same(halfmul(reshape(p3, 2, 1, 3), [1; 1; 1]), [6; 13; 18])
    'halfmul ignores p past n(n+1)/2', @() same(halfmul([p3; 1e300; NaN], [1; 1; 1]), [6; 13; 18])
    'halfmul result is a double column', @() isColumnOf(halfmul(rand(15, 1), rand(5, 1)), 5)
    'NaN in p reaches the two rows using it', @() holds(isequal(isnan(halfmul([1; NaN; 1; 1; 1; 1], ones(3, 1))), [true; true; false]))
    'NaN in x reaches every row', @() holds(all(isnan(halfmul(ones(6, 1), [1; NaN; 1]))))
    'help explains halfpack', @() holds(~isempty(strfind(help('halfpack'), 'upper triangle'))) %#ok<STREMP>
    'help explains halfmul', @() holds(~isempty(strfind(help('halfmul'), 'packed symmetric'))) %#ok<STREMP>
    'help of halfpack is its help file''s', @() sameHelp('halfpack')
    'help of halfmul is its help file''s', @() sameHelp('halfmul')
    'halfmul(halfpack(A), x) is the walk of A*x', @() same(halfmul(halfpack(magic(6) + magic(6)'), (1:6)'), halfmul_reference(magic(6) + magic(6)', (1:6)'))
};
end

function calls = refusedCalls()
% Every refused call of tests/data/refused_calls.txt that applies to this
% host, with the identifier and message of its refusal as the compiled
% functions give them (Octave puts "name: " before the message, which
% refuses adds): name, identifier, message, call.
[~, maxsize] = computer();
bits = 32;
if maxsize >= 2^32
    bits = 64;
end
calls = halfmex_refused_calls(bits);
end

function cases = refusalChecks(calls)
% Each refused call as a case: its identifier and message must be those given.
cases = cell(size(calls, 1), 2);
for k = 1:size(calls, 1)
    [id, message, call] = calls{k, 2:4};
    cases(k, :) = {calls{k, 1}, @() refuses(id, message, call)};
end
end

function cases = randomCases()
% Symmetric inputs with exponents over many decades, so that the order of
% the additions decides the last bits. A host's library sum may add in
% order on one host and not on another (Octave's sum along a row happens
% to), so passing here in one host does not clear such code for the other:
% the fallback adds with + alone.
cases = {};
sizes = randomSizes();
for k = 1:numel(sizes)
    n = sizes(k);
    cases(end + 1, :) = {sprintf('random n = %d equals the plain walk', n), @() randomCase(n, k)}; %#ok<AGROW>
end
end

function sizes = randomSizes()
sizes = [1 2 3 7 8 9 16 17 31 40 57 100];
end

function [ok, detail] = randomCase(n, seed)
[S, x] = randomInput(n, seed);
[ok, detail] = same(halfmul(halfpack(S), x), halfmul_reference(S, x));
end

function [S, x] = randomInput(n, seed)
seedRandom(seed);
S = spread(n, n);
S = triu(S) + triu(S, 1)';
x = spread(n, 1);
end

function v = spread(m, n)
v = (rand(m, n) + 1) .* 2 .^ randi([-40 40], m, n) .* sign(randn(m, n));
end

function seedRandom(seed)
if exist('OCTAVE_VERSION', 'builtin')
    rand('state', seed);   %#ok<RAND> rng needs Octave 7
    randn('state', seed);  %#ok<RAND>
else
    rng(seed);
end
end

function cases = tableCases()
% The lines of the cross-build result table that this host computes in
% reasonable time (its sizes up to 64). Without the table, one case that
% fails.
try
    file = halfmex_data_file('result_table.txt');
catch err
    cases = {'the result table is there', @() deal(false, err.message)};
    return;
end
want = halfmex_result_table(64);
expected = regexp(fileread(file), '^n=\d+ [^\r\n]*', 'match', 'lineanchors');
cases = cell(numel(want), 2);
for k = 1:numel(want)
    line = want{k};
    cases(k, :) = {['result table: ' line], @() tableLine(line, expected)};
end
end

function [ok, detail] = tableLine(line, expected)
ok = any(strcmp(line, expected));
detail = 'this line is not in tests/data/result_table.txt';
end

function got = kindOnPath(name)
% 'native', 'mex', 'fallback' or 'missing': what the path gives for NAME.
switch exist(name) %#ok<EXIST>
    case 3
        [~, ~, ext] = fileparts(which(name));
        got = 'mex';
        if strcmp(ext, '.oct')
            got = 'native';
        end
    case 2
        got = 'fallback';
    otherwise
        got = 'missing';
end
end

function agree(folders)
% Every refused call and every random product with the functions of each
% folder in turn; each call's outcome must be the same in all of them.
warning('off', 'halfmex:notCompiled');
warning('off', 'halfmex:shadowed');
names = {};
outcomes = {};
for f = 1:numel(folders)
    addpath(folders{f});
    clear halfpack halfmul
    where = fileparts(which('halfpack'));
    if ~strcmp(where, folders{f}) || ~strcmp(fileparts(which('halfmul')), folders{f})
        error('halfmex_test:setup', 'the path gives %s, not the functions in %s', ...
              which('halfpack'), folders{f});
    end
    fprintf('%s halfpack and halfmul from %s\n', kindOnPath('halfpack'), where);
    % Made anew for each folder: a function handle keeps the function it
    % first called.
    refused = refusedCalls();
    calls = [refused(:, [1 4]); productCalls()];
    names = calls(:, 1);
    for k = 1:numel(names)
        outcomes{f, k} = outcomeOf(calls{k, 2}); %#ok<AGROW>
    end
    rmpath(folders{f});
    clear halfpack halfmul
end
results = struct('passed', 0, 'failed', 0);
for k = 1:numel(names)
    differs = find(~strcmp(outcomes(:, k), outcomes{1, k}), 1);
    ok = isempty(differs);
    detail = '';
    if ~ok
        detail = sprintf('%s gives %s; %s gives %s', folders{1}, outcomes{1, k}, ...
                         folders{differs}, outcomes{differs, k});
    end
    results = check(results, ['the same in every folder: ' names{k}], ok, detail);
end
finish(results, 'halfmex_test:failed', 'calls differ between the folders');
end

function calls = productCalls()
% The random cases' products: name, call.
sizes = randomSizes();
calls = cell(numel(sizes), 2);
for k = 1:numel(sizes)
    [S, x] = randomInput(sizes(k), k);
    calls(k, :) = {sprintf('product of random n = %d', sizes(k)), @() halfmul(halfpack(S), x)};
end
end

function text = outcomeOf(call)
% A call's error identifier and message, or its result's class, size and bits.
try
    y = call();
    text = sprintf('%s %s %s', class(y), mat2str(size(y)), ...
                   sprintf('%016x', typecast(double(y(:)), 'uint64')));
catch err
    text = sprintf('error %s: %s', err.identifier, err.message);
end
end

function [ok, detail] = same(got, want)
% Same class, size and bits; a NaN matches any NaN.
detail = '';
ok = isa(got, 'double') && isequal(size(got), size(want));
if ok && ~isempty(want)
    g = got(:);
    w = double(want(:));
    nan = isnan(g) & isnan(w);
    ok = isequal(typecast(g(~nan), 'uint64'), typecast(w(~nan), 'uint64')) && ...
         isequal(isnan(g), isnan(w));
end
if ~ok
    detail = sprintf('got %s of size %s: %s; expected size %s: %s', class(got), ...
                     mat2str(size(got)), mat2str(got(:)', 17), mat2str(size(want)), ...
                     mat2str(double(want(:))', 17));
end
end

function [ok, detail] = sameHelp(name)
% What help shows for the function on the path is the help text of the
% help file beside it: every line of it, in order, among the lines that
% the host adds (a heading, links to the documentation); in Octave,
% whose compiled functions carry a copy of it, character for character.
file = fullfile(fileparts(which(name)), [name '.m']);
shown = help(name);
written = helpLines(file);
ok = linesInOrder(shown, written);
if exist('OCTAVE_VERSION', 'builtin')
    ok = ok && strcmp(get_help_text(name), get_help_text_from_file(file));
end
detail = sprintf('help %s shows\n%s\nbut %s has\n%s', name, shown, file, ...
                 sprintf('%s\n', written{:}));
end

function lines = helpLines(file)
% The help block of a function file: its comment lines after the function
% line up to the first other line, without their % and outer spaces,
% blank ones left out.
text = regexp(fileread(file), '\r?\n', 'split');
lines = {};
for k = 2:numel(text)
    line = strtrim(text{k});
    if isempty(line) || line(1) ~= '%'
        break;
    end
    line = strtrim(line(2:end));
    if ~isempty(line)
        lines{end + 1} = line; %#ok<AGROW>
    end
end
end

function ok = linesInOrder(text, lines)
% Whether each of LINES appears in TEXT, each after the one before, and
% there is at least one.
ok = ~isempty(lines);
at = 1;
for k = 1:numel(lines)
    found = strfind(text(at:end), lines{k});
    if isempty(found)
        ok = false;
        return;
    end
    at = at + found(1) - 1 + numel(lines{k});
end
end

function [ok, detail] = holds(condition)
ok = condition;
detail = 'does not hold';
end

function [ok, detail] = isColumnOf(v, rows)
ok = isa(v, 'double') && isreal(v) && ~issparse(v) && isequal(size(v), [rows 1]);
detail = sprintf('got a %s of size %s', class(v), mat2str(size(v)));
end

function [ok, detail] = refuses(id, message, call)
if exist('OCTAVE_VERSION', 'builtin')
    message = [strtok(id, ':') ': ' message];
end
try
    call();
    ok = false;
    detail = ['accepted; expected ' id];
catch err
    ok = strcmp(err.identifier, id) && strcmp(err.message, message);
    detail = sprintf('raised %s "%s"; expected %s "%s"', err.identifier, err.message, ...
                     id, message);
end
end

%!test
%! % Quiet unless a case fails, so that pkg test shows one line for this file.
%! log = evalc ('try, halfmex_test (); ok = true; catch, ok = false; end');
%! assert (ok, '%s', log);
