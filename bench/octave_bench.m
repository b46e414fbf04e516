function octave_bench(n, outfile)
%OCTAVE_BENCH  halfmul(p, x) against S*x in the host, one size.
%   OCTAVE_BENCH(N, OUTFILE) times both on a random symmetric N-by-N
%   matrix, best of several rounds each, and writes one line of key=value
%   pairs to OUTFILE. Run it with the BLAS pinned to one thread.
rng(1);
A = randn(n);
S = (A + A') / 2;
p = halfpack(S);
x = randn(n, 1);
tPack = bestTime(@() halfpack(S));
tMul = bestTime(@() halfmul(p, x));
tFull = bestTime(@() S * x);
fid = fopen(outfile, 'w');
fprintf(fid, 'n=%d halfmul_ms=%.4f mtimes_ms=%.4f halfpack_ms=%.4f\n', n, tMul * 1e3, ...
        tFull * 1e3, tPack * 1e3);
fclose(fid);
fprintf('Octave, n = %d: halfmul(p, x) %.3f ms, S*x %.3f ms, halfpack(S) %.3f ms\n', ...
        n, tMul * 1e3, tFull * 1e3, tPack * 1e3);
end

function t = bestTime(f)
t = inf;
for round = 1:7
    reps = 0;
    start = tic;
    while toc(start) < 0.2
        f();
        reps = reps + 1;
    end
    t = min(t, toc(start) / reps);
end
end
