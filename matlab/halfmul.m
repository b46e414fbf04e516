function varargout = halfmul(varargin)
%HALFMUL  Multiply a packed symmetric matrix by a vector.
%   Y = HALFMUL(P, X) returns S*X as an N-by-1 column, where N = size(X, 1)
%   and S is the symmetric N-by-N matrix whose upper triangle P holds in
%   the order that HALFPACK writes: S(i,j) = S(j,i) = P(i + j*(j-1)/2) for
%   i <= j. S is never formed; P is read once, front to back.
%
%   Every Y(i) is summed from +0 over j = 1..N in increasing order,
%   (((0 + S(i,1)*X(1)) + S(i,2)*X(2)) + ...), each product rounded before
%   it is added. So the result is the same to the last bit on every
%   machine and in every call (NaNs aside: which NaN an operation returns
%   is left open), though it may differ in the last bits from S*X, whose
%   order of summation is the BLAS library's own.
%
%   Only the first N*(N+1)/2 elements of P are used, in storage order,
%   whatever its shape, and only the first column of X.
%
%   N is the number of rows of X, as in S*X, never its length, so that X
%   may have more columns: a row X (1-by-M) is one row of M columns, so
%   N = 1 and Y = P(1)*X(1). Pass a vector as a column, X(:).
%
%   Example:
%      A = [1 2 3; 2 5 6; 3 6 9];
%      p = halfpack(A);
%      y = halfmul(p, [1; 1; 1])      % y = [6; 13; 18], as A*[1; 1; 1]
%
%   P and X must be full real double arrays, X with at least one column,
%   and P must hold at least N*(N+1)/2 elements. Otherwise HALFMUL raises
%   an error with one of the identifiers halfmul:nargin, halfmul:nargout,
%   halfmul:type, halfmul:shape or halfmul:length. A compiled HALFMUL
%   raises halfmul:build when it was built in a way that cannot give the
%   defined bits (with value-changing floating-point flags that nothing at
%   compile time caught), or for a CPU that this build cannot run on.
%
%   Before BUILD_HALFMEX has compiled it, HALFMUL runs as the MATLAB or
%   Octave code of this file, with the same bits and errors but tens to a
%   few hundred times slower, and one warning per session (halfmex:notCompiled,
%   which warning('off', 'halfmex:notCompiled') turns off). After
%   BUILD_HALFMEX the compiled function beside this file runs instead.
%
%   See also HALFPACK, MTIMES, BUILD_HALFMEX.

% In one folder a compiled function takes precedence over this file, so
% what follows runs only where none is built here. It gives the compiled
% function's results and errors; its helpers, shared with halfpack.m, are
% in private/.
noticeFallback('halfmul', mfilename('fullpath'));
if nargin ~= 2
    refuse('halfmul', 'nargin', ...
           '2 inputs expected (a packed vector p and a vector x); %d given.', nargin);
end
if nargout > 1
    refuse('halfmul', 'nargout', 'one output is returned; %d requested.', nargout);
end
p = varargin{1};
x = varargin{2};
if ~isFullRealDouble(p)
    refuse('halfmul', 'type', 'p must be a full real double array, but it is %s.', ...
           describeArray(p));
end
if ~isFullRealDouble(x)
    refuse('halfmul', 'type', 'x must be a full real double array, but it is %s.', ...
           describeArray(x));
end
n = size(x, 1);
if numel(x) < n
    refuse('halfmul', 'shape', 'x must have at least one column, but it is %d-by-0.', n);
end
% Exactly, as the compiled function counts: in a double it may round
% past n = 2^27.
need = packedLength(n);
if need < 0
    refuse('halfmul', 'length', ['x has n = %d rows, whose packed length n(n+1)/2 is too ' ...
                                 'large for this host; p holds %d element%s.'], ...
           n, numel(p), plural(numel(p)));
end
if int64(numel(p)) < need
    refuse('halfmul', 'length', ['x has n = %d row%s, so p must hold n(n+1)/2 = %d ' ...
                                 'element%s, but it holds %d.'], ...
           n, plural(n), need, plural(need), numel(p));
end

% The walk over the columns of S, each one step: its n products in one
% multiply, then one add per row, so every row gets its terms in column
% order, from the +0 that y starts with. Only elementwise arithmetic is
% used, whose rounding both hosts define; no library sum, whose order of
% additions neither documents. Column j of S is packed column j (rows
% 1..j) followed by element j of each later packed column (rows j+1..n).
p = reshape(p, numel(p), 1);
before = (0:n - 1)' .* (1:n)' / 2;   % elements ahead of packed column k: k(k-1)/2
y = zeros(n, 1);
for j = 1:n
    products = p([before(j) + (1:j)'; before(j + 1:n) + j]) * x(j);
    y = y + products;
end
varargout{1} = y;
end

%!test
%! A = [1 2 3; 2 5 6; 3 6 9];
%! assert (halfmul (halfpack (A), [1; 1; 1]), [6; 13; 18]);
%!test
%! % Each row is summed in column order: 1e16 + 1 rounds back to 1e16.
%! assert (halfmul ([1e16; 1; 0; -1e16; 0; 0], [1; 1; 1]), [0; 1; -1e16]);
%! % Sums start from +0, so a product of -0 alone gives +0.
%! assert (1 ./ halfmul (-1, 0), Inf);
%!test
%! % n is the number of rows of x: a row x has n = 1.
%! assert (halfmul (3, [2 5 7]), 6);
%! assert (halfmul ([1 2 3], [1 100; 1 100]), [3; 5]);
%!error id=halfmul:nargin halfmul (1)
%!error id=halfmul:nargout [a, b] = halfmul (1, 1);
%!error id=halfmul:type halfmul (single (1), 1)
%!error id=halfmul:type halfmul (1, int8 (1))
%!error id=halfmul:shape halfmul (ones (6, 1), zeros (3, 0))
%!error id=halfmul:length halfmul (ones (5, 1), ones (3, 1))

%!demo
%! S = [4 1 2; 1 5 3; 2 3 6];
%! p = halfpack (S);
%! y = halfmul (p, [1; 0; -1])        % S*x from p alone: [2; -2; -4]
%! % The same bits on every machine; S*x may differ in the last bits,
%! % since the BLAS library adds in its own order.
%! x = rand (3, 1);
%! isequal (halfmul (p, x), halfmul_reference (S, x))
