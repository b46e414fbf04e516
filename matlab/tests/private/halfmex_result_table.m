function lines = halfmex_result_table(largest)
%HALFMEX_RESULT_TABLE  Lines of tests/data/result_table.txt, computed in the host.
%   LINES = HALFMEX_RESULT_TABLE(LARGEST) makes the table's fixed-seed
%   inputs of sizes up to LARGEST from the same stream of numbers as the
%   C++ tests (tests/result_table.hpp), runs the halfpack and halfmul on
%   the path on them, and returns one line per size as the table has it:
%   "n=N halfpack=H halfmul=H", H the FNV-1a hash of the result's bits.
%
%   The host has no wrapping 64-bit integers, so 64-bit words are pairs of
%   32-bit halves held in doubles, and products are formed from 16-bit
%   pieces, every step exact.

[~, ~, endian] = computer();
if endian ~= 'L'
    error('halfmex_result_table:endian', 'the hashes read bytes in little-endian order');
end
sizes = [0 1 2 3 4 5 6 7 8 9 13 14 16 17 25 31 64 100 257 600];
sizes = sizes(sizes <= largest);
values = tableValues(sum(sizes .* (sizes + 1) / 2 + sizes));
lines = cell(1, numel(sizes));
used = 0;
for k = 1:numel(sizes)
    n = sizes(k);
    % Each input takes its upper triangle in packed order, then x.
    packed = values(used + (1:n * (n + 1) / 2));
    used = used + numel(packed);
    x = reshape(values(used + (1:n)), n, 1);
    used = used + n;
    S = zeros(n);
    upper = triu(true(n));
    S(upper) = packed;
    T = S.';
    below = tril(true(n), -1);
    S(below) = T(below);   % copied, not added, so that -0 stays -0
    p = halfpack(S);
    lines{k} = sprintf('n=%d halfpack=%s halfmul=%s', n, fnv1a(p), fnv1a(halfmul(p, x)));
end
end

function v = tableValues(count)
% Finite values over many decades, both signs, a few signed zeros: each
% takes one number of the stream when it is a zero and two otherwise.
[hi, lo] = splitmix64(20261222, 2 * count);
zero = mod(lo, 64) == 0;
first = zeros(count, 1);
at = 1;
for k = 1:count
    first(k) = at;
    at = at + 2 - zero(at);
end
v = zeros(count, 1);
v(zero(first) & bitand(lo(first), 64) ~= 0) = -0;
r = first(~zero(first));
m = r + 1;
% (r >> 8) mod 81, with r >> 8 = hi * 2^24 + floor(lo / 2^8).
exponent = 1023 - 40 + mod(mod(hi(r), 81) * mod(2^24, 81) + floor(lo(r) / 256), 81);
% Sign of r, the exponent and the top 52 bits of the next number.
top = (hi(r) >= 2^31) * 2^31 + exponent * 2^20 + floor(hi(m) / 2^12);
bottom = mod(hi(m), 2^12) * 2^20 + floor(lo(m) / 2^12);
words = [bottom.'; top.'];
v(~zero(first)) = typecast(uint32(words(:)), 'double');
end

function [hi, lo] = splitmix64(seed, count)
% The first COUNT numbers of splitmix64 from SEED (< 2^32), as halves.
k = (1:count)';
t = k * hex2dec('7f4a7c15') + seed;      % state = seed + k * 0x9e3779b97f4a7c15
lo = mod(t, 2^32);
hi = mod(k * hex2dec('9e3779b9') + (t - lo) / 2^32, 2^32);
[hi, lo] = shiftXor(hi, lo, 30);
[hi, lo] = times64(hi, lo, 'bf58476d1ce4e5b9');
[hi, lo] = shiftXor(hi, lo, 27);
[hi, lo] = times64(hi, lo, '94d049bb133111eb');
[hi, lo] = shiftXor(hi, lo, 31);
end

function [hi, lo] = shiftXor(hi, lo, s)
% z ^ (z >> s), 0 < s < 32.
lo = bitxor(lo, mod(hi, 2^s) * 2^(32 - s) + floor(lo / 2^s));
hi = bitxor(hi, floor(hi / 2^s));
end

function [hi, lo] = times64(hi, lo, hex)
% z * c mod 2^64 from 16-bit pieces: each partial product is below 2^32.
c = flipud(hex2dec(reshape(hex, 4, 4)'));    % pieces of c, lowest first
z = {mod(lo, 2^16), floor(lo / 2^16), mod(hi, 2^16), floor(hi / 2^16)};
d = cell(1, 4);
carry = 0;
for i = 1:4
    piece = carry;
    for j = 1:i
        piece = piece + z{j} * c(i - j + 1);
    end
    d{i} = mod(piece, 2^16);
    carry = floor(piece / 2^16);
end
lo = d{2} * 2^16 + d{1};
hi = d{4} * 2^16 + d{3};
end

function text = fnv1a(v)
% FNV-1a over the bytes of v's bit patterns; the prime is 2^40 + 435.
hi = hex2dec('cbf29ce4');
lo = hex2dec('84222325');
bytes = double(typecast(v(:), 'uint8'));
for k = 1:numel(bytes)
    lo = bitxor(lo, bytes(k));
    t = lo * 435;
    low = mod(t, 2^32);
    hi = mod(hi * 435 + (t - low) / 2^32 + mod(lo, 2^24) * 2^8, 2^32);
    lo = low;
end
text = sprintf('%08x%08x', hi, lo);
end
