function varargout = halfpack(varargin)
%HALFPACK  Pack the upper triangle of a symmetric matrix.
%   P = HALFPACK(A) returns the upper triangle of A, column by column, as a
%   column vector of N*(N+1)/2 doubles, where N = size(A, 1). This is
%   LAPACK's upper packed order: element A(i,j) with i <= j stands at
%   P(i + j*(j-1)/2). A symmetric matrix is held in about half the memory,
%   and HALFMUL multiplies it by vectors in that form.
%
%   Only A(i,j) with i <= j <= N is read: the elements below the diagonal
%   are not looked at (nor checked for symmetry), and columns past the
%   N-th are ignored. NaN, Inf and -0 are kept as they are. An array with
%   more than two dimensions is read as size(A, 1) rows of its elements in
%   storage order, so a 2-by-1-by-3 A gives the triangle of A(:, 1:2).
%
%   N is the number of rows, never the length of a vector, so that a wider
%   A gives its leading square block: a row A (1-by-M) is one row of M
%   columns, so N = 1 and P = A(1).
%
%   Example:
%      A = [1 2 3; 2 5 6; 3 6 9];
%      p = halfpack(A)        % p = [1; 2; 5; 3; 6; 9]
%                             %      A(1,1) A(1,2) A(2,2) A(1,3) A(2,3) A(3,3)
%
%   Octave's VECH packs in another order (the lower triangle column by
%   column): vech(A) is [1; 2; 3; 5; 6; 9] for this A.
%
%   A must be a full real double array with at least as many columns as
%   rows. Otherwise HALFPACK raises an error with one of the identifiers
%   halfpack:nargin, halfpack:nargout, halfpack:type or halfpack:shape.
%   A compiled HALFPACK whose array sizes are 32-bit (a MEX file built with
%   -compatibleArrayDims) refuses with halfpack:size an A whose packed
%   length does not fit them, from N = 65536 on. A compiled HALFPACK built
%   for a newer CPU than the one it runs on (say, with -march=native on
%   another machine) refuses every call with halfpack:build, whose message
%   names what this CPU lacks.
%
%   Before BUILD_HALFMEX has compiled it, HALFPACK runs as the MATLAB or
%   Octave code of this file, with the same results and errors and one
%   warning per session (halfmex:notCompiled, which
%   warning('off', 'halfmex:notCompiled') turns off). After BUILD_HALFMEX
%   the compiled function beside this file runs instead, and HALFMUL
%   becomes tens to a few hundred times faster.
%
%   See also HALFMUL, TRIU, BUILD_HALFMEX.

% In one folder a compiled function takes precedence over this file, so
% what follows runs only where none is built here. It gives the compiled
% function's results and errors; its helpers, shared with halfmul.m, are
% in private/.
noticeFallback('halfpack', mfilename('fullpath'));
if nargin ~= 1
    refuse('halfpack', 'nargin', '1 input expected (a real matrix A); %d given.', nargin);
end
if nargout > 1
    refuse('halfpack', 'nargout', 'one output is returned; %d requested.', nargout);
end
A = varargin{1};
if ~isFullRealDouble(A)
    refuse('halfpack', 'type', 'A must be a full real double array, but it is %s.', ...
           describeArray(A));
end
dims = size(A);
n = dims(1);
columns = prod(dims(2:end));
if columns < n
    refuse('halfpack', 'shape', ...
           'A must have at least as many columns as rows, but it is %d-by-%d.', n, columns);
end

% One copy per column: O(n) interpreted steps. Two subscripts read an
% array of more dimensions as n rows in storage order.
p = zeros(double(packedLength(n)), 1);
last = 0;
for j = 1:n
    p(last + 1:last + j) = A(1:j, j);
    last = last + j;
end
varargout{1} = p;
end

%!test
%! A = [1 2 3; 2 5 6; 3 6 9];
%! assert (halfpack (A), [1; 2; 5; 3; 6; 9]);
%!test
%! % Only the upper triangle is read, and signed zeros and NaN stay.
%! assert (halfpack ([-0 NaN; 7 Inf]), [-0; NaN; Inf]);
%! assert (1 ./ halfpack (-0), -Inf);
%!test
%! % A wider A contributes only its leading square block.
%! assert (halfpack ([4 1 9; 1 5 9]), [4; 1; 5]);
%! assert (size (halfpack (zeros (0, 3))), [0 1]);
%!error id=halfpack:nargin halfpack ()
%!error id=halfpack:nargout [a, b] = halfpack (1);
%!error id=halfpack:type halfpack (int32 (1))
%!error id=halfpack:type halfpack (single (1))
%!error id=halfpack:type halfpack (sparse (1))
%!error id=halfpack:shape halfpack (ones (3, 2))

%!demo
%! S = [4 1 2; 1 5 3; 2 3 6];     % symmetric
%! p = halfpack (S)               % its upper triangle, column by column
%! numel (p) / numel (S)          % 6 of 9 doubles; about half for large S
