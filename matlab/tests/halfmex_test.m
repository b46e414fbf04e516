function halfmex_test()
%HALFMEX_TEST  Host-level tests of halfpack and halfmul.
%   HALFMEX_TEST runs every case against the compiled functions on the
%   path, prints each failure and a closing count, and raises an error if
%   any case failed. It runs in MATLAB and in GNU Octave.

results = struct('passed', 0, 'failed', 0);
results = runTable(results, acceptedCases());
results = runTable(results, refusedCases());
results = runTable(results, randomCases());
% After every refused call above, both functions still answer.
M = magic(4) + magic(4)';
results = runTable(results, {'still working after refusals', ...
                             @() same(halfmul(halfpack(M), ones(4, 1)), sum(M, 2))});
fprintf('%d passed, %d failed\n', results.passed, results.failed);
if results.failed > 0
    error('halfmex_test:failed', '%d host-level cases failed', results.failed);
end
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
    if ok
        results.passed = results.passed + 1;
    else
        results.failed = results.failed + 1;
        fprintf('FAILED %s: %s\n', name, detail);
    end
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
    'halfmul starts sums from +0', @() same(halfmul(-1, 0), 0)
    'halfmul of x with 0 rows', @() same(halfmul([], zeros(0, 1)), zeros(0, 1))
    'halfmul of x a row takes n = 1', @() same(halfmul(3, [2 5 7]), 6)
    'halfmul uses the first column of x', @() same(halfmul([1; 2; 3], [1 100; 1 100]), [3; 5])
    'halfmul takes p as a row', @() same(halfmul(p3', [1; 1; 1]), [6; 13; 18])
    'halfmul ignores p past n(n+1)/2', @() same(halfmul([p3; 1e300; NaN], [1; 1; 1]), [6; 13; 18])
    'halfmul result is a double column', @() isColumnOf(halfmul(rand(15, 1), rand(5, 1)), 5)
    'NaN in p reaches the two rows using it', @() holds(isequal(isnan(halfmul([1; NaN; 1; 1; 1; 1], ones(3, 1))), [true; true; false]))
    'NaN in x reaches every row', @() holds(all(isnan(halfmul(ones(6, 1), [1; NaN; 1]))))
    'help explains halfpack', @() holds(~isempty(strfind(help('halfpack'), 'upper triangle'))) %#ok<STREMP>
    'help explains halfmul', @() holds(~isempty(strfind(help('halfmul'), 'packed symmetric'))) %#ok<STREMP>
    'halfmul(halfpack(A), x) is the walk of A*x', @() same(halfmul(halfpack(magic(6) + magic(6)'), (1:6)'), halfmul_reference(magic(6) + magic(6)', (1:6)'))
};
end

function cases = refusedCases()
kinds = {
    'complex', complex(eye(3), 1)
    'sparse', sparse(eye(3))
    'single', single(eye(3))
    'int32', int32(eye(3))
    'logical', true(3)
    'char', 'abc'
    'cell', {1, 2, 3}
    'struct', struct('a', 1)
};
cases = {
    'halfpack with no input', @() refuses('halfpack:nargin', @() halfpack())
    'halfpack with two inputs', @() refuses('halfpack:nargin', @() halfpack(1, 2))
    'halfpack asked for two outputs', @() refuses('halfpack:nargout', @() twoOutputs(@halfpack, 1))
    'halfpack of 3x2', @() refuses('halfpack:shape', @() halfpack(ones(3, 2)))
    'halfpack of 3x0', @() refuses('halfpack:shape', @() halfpack(zeros(3, 0)))
    'halfmul with one input', @() refuses('halfmul:nargin', @() halfmul(1))
    'halfmul with three inputs', @() refuses('halfmul:nargin', @() halfmul(1, 1, 1))
    'halfmul asked for two outputs', @() refuses('halfmul:nargout', @() twoOutputs(@halfmul, 1, 1))
    'halfmul with x of 3x0', @() refuses('halfmul:shape', @() halfmul(ones(6, 1), zeros(3, 0)))
    'halfmul with p one short', @() refuses('halfmul:length', @() halfmul(ones(5, 1), ones(3, 1)))
    'halfmul with empty p', @() refuses('halfmul:length', @() halfmul([], 1))
};
for k = 1:size(kinds, 1)
    bad = kinds{k, 2};
    cases(end + 1, :) = {['halfpack of ' kinds{k, 1}], @() refuses('halfpack:type', @() halfpack(bad))}; %#ok<AGROW>
    cases(end + 1, :) = {['halfmul with p ' kinds{k, 1}], @() refuses('halfmul:type', @() halfmul(bad, 1))}; %#ok<AGROW>
    cases(end + 1, :) = {['halfmul with x ' kinds{k, 1}], @() refuses('halfmul:type', @() halfmul(ones(9, 1), bad))}; %#ok<AGROW>
end
end

function cases = randomCases()
% Symmetric inputs with exponents over many decades, so that the order of
% the additions decides the last bits.
cases = {};
sizes = [1 2 3 7 8 9 16 17 31 40 57];
for k = 1:numel(sizes)
    n = sizes(k);
    cases(end + 1, :) = {sprintf('random n = %d equals the plain walk', n), @() randomCase(n, k)}; %#ok<AGROW>
end
end

function [ok, detail] = randomCase(n, seed)
rng(seed);
S = spread(n, n);
S = triu(S) + triu(S, 1)';
x = spread(n, 1);
[ok, detail] = same(halfmul(halfpack(S), x), halfmul_reference(S, x));
end

function v = spread(m, n)
v = (rand(m, n) + 1) .* 2 .^ randi([-40 40], m, n) .* sign(randn(m, n));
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

function [ok, detail] = holds(condition)
ok = condition;
detail = 'does not hold';
end

function [ok, detail] = isColumnOf(v, rows)
ok = isa(v, 'double') && isreal(v) && ~issparse(v) && isequal(size(v), [rows 1]);
detail = sprintf('got a %s of size %s', class(v), mat2str(size(v)));
end

function [ok, detail] = refuses(id, call)
try
    call();
    ok = false;
    detail = ['accepted; expected ' id];
catch err
    ok = strcmp(err.identifier, id);
    detail = sprintf('raised %s (%s); expected %s', err.identifier, err.message, id);
end
end

function twoOutputs(f, varargin)
[a, b] = f(varargin{:}); %#ok<ASGLU>
end

%!test
%! halfmex_test();
