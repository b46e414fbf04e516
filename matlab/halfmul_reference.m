function y = halfmul_reference(S, x)
%HALFMUL_REFERENCE  What halfmul computes, written out in the host language.
%   Y = HALFMUL_REFERENCE(S, X) returns S*X(:,1) for the full N-by-N matrix
%   S, N = size(X, 1), with every Y(i) summed from +0 over j = 1..N in
%   increasing order, each product rounded before it is added: the sum
%   that HALFMUL(HALFPACK(S), X) returns to the last bit for a symmetric S.
%   It is slow (a loop in the host language); use it to check results.
%
%   See also HALFMUL, HALFPACK.
n = size(x, 1);
y = zeros(n, 1);
for m = 1:n
    s = 0;
    for l = 1:n
        s = s + S(m, l) * x(l);
    end
    y(m) = s;
end
end

%!test
%! % The README's example, and the order of a row: 1e16 + 1 rounds back.
%! assert (halfmul_reference ([4 1 2; 1 5 3; 2 3 6], [1; 0; -1]), [2; -2; -4]);
%! assert (halfmul_reference ([1e16 1 -1e16; 1 0 0; -1e16 0 0], [1; 1; 1]), [0; 1; -1e16]);
