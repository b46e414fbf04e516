function halfmex()
%HALFMEX  Symmetric matrices in half the memory, multiplied exactly.
%   P = HALFPACK(S) keeps the upper triangle of a symmetric matrix S,
%   column by column, as one column of n(n+1)/2 doubles, and
%   Y = HALFMUL(P, X) returns S*X from P alone, summing every row in the
%   same order on every machine and build, so the bits of Y never change.
%   Pack once, multiply by as many vectors as you like.
%
%   See HALFPACK and HALFMUL for what they accept and the errors they
%   raise, HALFMUL_REFERENCE for the definition as a plain loop,
%   HALFMEX_EXAMPLE for a worked example, BUILD_HALFMEX to compile them in
%   a checkout (they work before that, slower). VER shows the version.
%   HALFMEX on its own shows this text.
help('halfmex');
end

%!test
%! assert (! isempty (strfind (evalc ('halfmex'), 'HALFPACK')));
