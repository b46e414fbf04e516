function octave_bench(n, outfile)
%OCTAVE_BENCH  halfmul(p, x) against S*x in the host, as the example times them.
%   OCTAVE_BENCH(N, OUTFILE) runs the worked example at size N and writes
%   its two times to OUTFILE as one line of key=value pairs. Run it with
%   the BLAS pinned to one thread.
[tMul, tFull] = halfmex_example(n);
fid = fopen(outfile, 'w');
fprintf(fid, 'n=%d halfmul_ms=%.4f mtimes_ms=%.4f\n', n, tMul * 1e3, tFull * 1e3);
fclose(fid);
end
