% halfmex: symmetric matrices in half the memory, multiplied exactly
% Version 1.1.0 22-Dec-2026
%
% Overview
%   halfmex           - What halfmex does, in a paragraph.
%
% Packing and multiplying
%   halfpack          - Pack the upper triangle of a symmetric matrix.
%   halfmul           - Multiply a packed symmetric matrix by a vector.
%   halfmul_reference - What halfmul computes, written out as a plain loop.
%
% Examples
%   halfmex_example   - Pack a symmetric matrix once, multiply it by many vectors.
%
% Building (in a checkout)
%   build_halfmex     - Compile halfpack and halfmul with this host's own compiler.
