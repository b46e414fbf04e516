function octave_bench(mode, sizes, outfile)
%OCTAVE_BENCH  halfmul(p, x) against S*x in the host, one line per size.
%   OCTAVE_BENCH(MODE, SIZES, OUTFILE) times one y = halfmul(p, x) and one
%   y = S*x for each n in SIZES, on a random symmetric S, and appends to
%   OUTFILE one line of key=value pairs per size: milliseconds per call,
%   the median of five rounds (halfmul_ms, mtimes_ms) and the fastest
%   (halfmul_fastest_ms, mtimes_fastest_ms). MODE says which halfmul
%   the path must give: 'compiled' (a mex file) or 'fallback' (the help
%   file's own code, with its warning silenced). The BLAS's
%   threads are whatever OPENBLAS_NUM_THREADS says when the host starts.

kind = exist('halfmul');
if strcmp(mode, 'compiled') && kind ~= 3
    error('octave_bench:path', 'no compiled halfmul on the path (exist gives %d)', kind);
elseif strcmp(mode, 'fallback') && kind ~= 2
    error('octave_bench:path', 'the path gives a compiled halfmul, not the help file');
end
warning('off', 'halfmex:notCompiled');
threads = getenv('OPENBLAS_NUM_THREADS');
if isempty(threads)
    threads = sprintf('default(%d)', nproc());
end

fid = fopen(outfile, 'a');
for n = sizes
    rand('state', n);  % the same matrix in every process
    A = rand(n) * 2 - 1;
    S = (A + A') / 2;
    p = S(triu(true(n)));  % the upper triangle, column by column
    x = rand(n, 1) * 2 - 1;
    clear A

    halfmul(p, x);
    tMul = timeHalfmul(p, x) * 1e3;
    tFull = timeMtimes(S, x) * 1e3;
    fprintf(fid, ['mode=%s threads=%s n=%d halfmul_ms=%.4f mtimes_ms=%.4f ' ...
                  'halfmul_fastest_ms=%.4f mtimes_fastest_ms=%.4f\n'], ...
            mode, threads, n, median(tMul), median(tFull), min(tMul), min(tFull));
end
fclose(fid);
end

function t = timeHalfmul(p, x)
% Seconds per call in each of five rounds of enough calls for 20 ms.
% The call stands in the loop itself: a function handle would add
% microseconds to each.
calls = 1;
t = [];
round = 0;
while round < 5
    start = tic;
    for k = 1:calls
        halfmul(p, x);
    end
    [t, calls, round] = nextRound(toc(start), t, calls, round);
end
end

function t = timeMtimes(S, x)
calls = 1;
t = [];
round = 0;
while round < 5
    start = tic;
    for k = 1:calls
        S * x;
    end
    [t, calls, round] = nextRound(toc(start), t, calls, round);
end
end

function [t, calls, round] = nextRound(took, t, calls, round)
% Doubles the calls until a round takes 20 ms; then counts the rounds.
if round == 0 && took < 0.02
    calls = calls * 2;
else
    t(end + 1) = took / calls;
    round = round + 1;
end
end
