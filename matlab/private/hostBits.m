function bits = hostBits()
%HOSTBITS  32 or 64: the width of the compiled functions' signed size type
%   on this host, which is that of a pointer. A 32-bit MATLAB or Octave
%   indexes at most 2^31 - 1 elements, a 64-bit one more (an Octave built
%   without 64-bit indexing on a 64-bit host, not a default build since
%   Octave 4.4, would count as 32 here).
[~, maxsize] = computer();
if maxsize < 2^32
    bits = 32;
else
    bits = 64;
end
end
