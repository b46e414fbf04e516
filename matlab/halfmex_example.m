function [tPacked, tFull] = halfmex_example(n)
%HALFMEX_EXAMPLE  Pack a symmetric matrix once, multiply it by many vectors.
%   HALFMEX_EXAMPLE(N) works through the use of halfpack and halfmul on a
%   random symmetric N-by-N matrix (default 3000, any N >= 1) and prints
%   what each step gives: memory, agreement with S*x, exactness on the
%   leading block of at most 300 x 300, and time.
%   [TPACKED, TFULL] = HALFMEX_EXAMPLE(N) also returns the seconds that one
%   halfmul(p, x) and one S*x took.

if nargin < 1
    n = 3000;
end
if ~isnumeric(n) || ~isscalar(n) || ~isreal(n) || n < 1 || n ~= fix(n) || isinf(n)
    error('halfmex_example:n', 'N must be a whole number of at least 1.');
end
% The same matrix every time, and the caller's generator as it was.
if exist('OCTAVE_VERSION', 'builtin')
    caller = randn('state');   %#ok<RAND> rng needs Octave 7
    randn('state', 2026);      %#ok<RAND>
    restore = onCleanup(@() randn('state', caller)); %#ok<RAND>
else
    caller = rng;
    rng(2026);
    restore = onCleanup(@() rng(caller));
end
if exist('halfmul') ~= 3 %#ok<EXIST>
    fprintf('(halfpack and halfmul are not compiled here: they run as the help files'' code.)\n');
end
A = randn(n);
S = (A + A') / 2;
fprintf('A symmetric matrix S of %d x %d doubles takes %6.1f MB.\n', n, n, bytesOf(S) / 1e6);

p = halfpack(S);
fprintf('p = halfpack(S) keeps its upper triangle in %6.1f MB (%d double%s).\n\n', ...
        bytesOf(p) / 1e6, numel(p), plural(numel(p)));

vectors = 5;
X = randn(n, vectors);
worst = 0;
for k = 1:vectors
    y = halfmul(p, X(:, k));
    reference = S * X(:, k);
    worst = max(worst, max(abs(y - reference)) / max(abs(reference)));
end
fprintf('y = halfmul(p, x) for %d vectors x: largest relative difference from S*x is %.1e\n', ...
        vectors, worst);
fprintf('(S*x adds in the BLAS library''s own order; halfmul in column order).\n\n');

m = min(n, 300);   % the plain walk is a slow loop
T = S(1:m, 1:m);
q = halfpack(T);
exact = true;
for k = 1:vectors
    exact = exact && sameBits(halfmul(q, X(1:m, k)), halfmul_reference(T, X(1:m, k)));
end
if exact
    verdict = 'equal bit for bit';
else
    verdict = 'DIFFERENT';
end
fprintf('On the leading %d x %d block, each halfmul result and a plain walk\n', m, m);
fprintf('(every row summed from +0 in increasing column order) are %s.\n\n', verdict);

x = X(:, 1);
tPacked = timeOf(@() halfmul(p, x));
tFull = timeOf(@() S * x);
fprintf('One product takes %.2f ms as halfmul(p, x), on one thread and half the memory,\n', ...
        tPacked * 1e3);
fprintf('and %.2f ms as S*x, with this host''s BLAS (which may use several threads).\n', ...
        tFull * 1e3);
if ~exact
    error('halfmex_example:inexact', 'halfmul differs from the plain walk');
end
if nargout == 0
    clear tPacked tFull
end
end

function b = bytesOf(v) %#ok<INUSD>
w = whos('v');
b = w.bytes;
end

function ok = sameBits(a, b)
ok = isequal(size(a), size(b)) && isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end


function t = timeOf(f)
% Best of several rounds, each long enough to time.
t = inf;
for round = 1:5
    reps = 0;
    start = tic;
    while toc(start) < 0.05
        f();
        reps = reps + 1;
    end
    t = min(t, toc(start) / reps);
end
end

%!test
%! caller = randn ('state');
%! text = evalc ('halfmex_example (3)');
%! assert (isequal (randn ('state'), caller), 'the caller''s randn state changed');
%! assert (! isempty (strfind (text, '(6 doubles)')));
%! text = evalc ('halfmex_example (1)');
%! assert (! isempty (strfind (text, '(1 double)')));
