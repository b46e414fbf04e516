function halfmex()
%HALFMEX  Symmetric matrices in half the memory, multiplied exactly.
%   P = HALFPACK(S) keeps the upper triangle of a symmetric matrix S,
%   column by column, as one column of n(n+1)/2 doubles, and
%   Y = HALFMUL(P, X) returns S*X from P alone, summing every row in the
%   same order on every machine and build, so the bits of Y never change.
%   Pack once, multiply by as many vectors as you like; a handle
%   @(x) halfmul(p, x) serves solvers such as PCG, GMRES and EIGS.
%
%   See HALFPACK and HALFMUL for what they accept and the errors they
%   raise, HALFMUL_REFERENCE for the definition as a plain loop and
%   HALFMEX_EXAMPLE for a worked example. HALFMEX on its own shows this
%   text.
%
%   In a checkout of halfmex, BUILD_HALFMEX compiles HALFPACK and HALFMUL
%   beside their help files; until then they run as the help files' own
%   code, with the same results and errors, HALFMUL tens to a few hundred
%   times slower. The checkout's README says more, and its file VERSION
%   holds the version.
help('halfmex');
end

%!test
%! assert (! isempty (strfind (evalc ('halfmex'), 'HALFPACK')));
