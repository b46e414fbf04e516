function halfmex_memory_test(calls)
%HALFMEX_MEMORY_TEST  Repeated use does not grow the host's memory.
%   HALFMEX_MEMORY_TEST(CALLS) calls halfpack and halfmul CALLS times each
%   (default 20000), on results large enough that a leak of each would
%   show, plus refused calls, and raises an error if the resident memory of
%   the host process grew by more than a small margin.

if nargin < 1
    calls = 20000;
end
A = rand(60);
A = A + A';
x = rand(60, 1);
exercise(A, x, round(calls / 10));  % lets the host settle its own caches first
before = residentBytes();
if isnan(before)
    fprintf('0 passed, 0 failed, 1 skipped: no way to read this process''s memory here\n');
    return;
end
exercise(A, x, calls);
grown = residentBytes() - before;
% Each leaked halfpack result alone would be 60*61/2*8 bytes.
leakIfAny = calls * 60 * 61 / 2 * 8;
limit = 8e6;
fprintf('%d calls of each: resident memory grew by %.1f MB (a leak would be %.0f MB)\n', ...
        calls, grown / 1e6, leakIfAny / 1e6);
if grown > limit
    fprintf('0 passed, 1 failed\n');
    error('halfmex_memory_test:grew', 'memory grew by %.1f MB', grown / 1e6);
end
fprintf('1 passed, 0 failed\n');
end

function exercise(A, x, calls)
for k = 1:calls
    p = halfpack(A);
    y = halfmul(p, x); %#ok<NASGU>
    try
        halfmul(p(1:end - 1), x);
    catch err %#ok<NASGU>
    end
end
end

function bytes = residentBytes()
bytes = NaN;
if exist('/proc/self/status', 'file')
    text = fileread('/proc/self/status');
    tokens = regexp(text, 'VmRSS:\s*(\d+)\s*kB', 'tokens', 'once');
    if ~isempty(tokens)
        bytes = str2double(tokens{1}) * 1024;
    end
elseif ispc && exist('memory', 'file')
    m = memory();
    bytes = m.MemUsedMATLAB;
end
end
