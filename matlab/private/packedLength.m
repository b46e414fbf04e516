function count = packedLength(n)
%PACKEDLENGTH  n(n+1)/2 for a row count N, as the compiled functions
%   compute it: exactly, as an int64, or -1 when it does not fit their
%   signed size type, which is as wide as a pointer (HOSTBITS). A double
%   holds it exactly only up to 2^53, from N = 2^27 on it may not.
limit = intmax('int64');
if hostBits() == 32
    limit = int64(intmax('int32'));
end
% The even factor is halved first, so both factors are exact and the
% product is checked before it is formed, as in the core.
if mod(n, 2) == 0
    a = int64(n / 2);
    b = int64(n) + 1;
else
    a = int64(n);
    b = int64((n + 1) / 2);
end
if a ~= 0 && b > idivide(limit, a, 'floor')
    count = int64(-1);
else
    count = a * b;
end
end
