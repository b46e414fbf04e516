function p = halfpack(A)
%HALFPACK  Pack the upper triangle of a symmetric matrix.
%   P = HALFPACK(A) returns the upper triangle of A, column by column, as a
%   column vector of N*(N+1)/2 doubles, where N = size(A, 1). This is
%   LAPACK's upper packed order: element A(i,j) with i <= j stands at
%   P(i + j*(j-1)/2). A symmetric matrix is held in about half the memory,
%   and HALFMUL multiplies it by vectors in that form.
%
%   Only A(i,j) with i <= j <= N is read: the elements below the diagonal
%   are not looked at (nor checked for symmetry), and columns past the
%   N-th are ignored. NaN, Inf and -0 are kept as they are.
%
%   Example:
%      A = [1 2 3; 2 5 6; 3 6 9];
%      p = halfpack(A)        % p = [1; 2; 5; 3; 6; 9]
%                             %      A(1,1) A(1,2) A(2,2) A(1,3) A(2,3) A(3,3)
%
%   A must be a full real double array with at least as many columns as
%   rows. Otherwise HALFPACK raises an error with one of the identifiers
%   halfpack:nargin, halfpack:nargout, halfpack:type or halfpack:shape.
%
%   See also HALFMUL, TRIU, BUILD_HALFMEX.

error('halfpack:notBuilt', ...
      ['halfpack is not compiled for this host. Run build_halfmex in ' ...
       'MATLAB or Octave and add the folder it reports to the path.']);
end
