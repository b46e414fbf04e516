function y = halfmul(p, x)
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
%   Only the first N*(N+1)/2 elements of P are used, whatever its shape,
%   and only the first column of X.
%
%   Example:
%      A = [1 2 3; 2 5 6; 3 6 9];
%      p = halfpack(A);
%      y = halfmul(p, [1; 1; 1])      % y = [6; 13; 18], as A*[1; 1; 1]
%
%   P and X must be full real double arrays, X with at least one column,
%   and P must hold at least N*(N+1)/2 elements. Otherwise HALFMUL raises
%   an error with one of the identifiers halfmul:nargin, halfmul:nargout,
%   halfmul:type, halfmul:shape or halfmul:length.
%
%   See also HALFPACK, MTIMES, BUILD_HALFMEX.

error('halfmul:notBuilt', ...
      ['halfmul is not compiled for this host. Run build_halfmex in ' ...
       'MATLAB or Octave and add the folder it reports to the path.']);
end
