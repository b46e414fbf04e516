function octave_bench(what, sizes, outfile, varargin)
%OCTAVE_BENCH  The Octave figures of the results page, one key=value line
%   per figure appended to OUTFILE.
%   OCTAVE_BENCH('halfmul', SIZES, OUTFILE) times y = halfmul(p, x) for
%   each n in SIZES, on a random symmetric S: the native function
%   (halfmul), the MEX file (halfmul_mex: the gateway MATLAB builds, under
%   another name), the help file's own code (halfmul_fallback) and S*x,
%   and the bounds under a native halfmul: an empty native function
%   (bench_empty), an empty MEX function (bench_empty_mex), a native
%   function that only makes its n-by-1 output (bench_output), one that
%   does all of halfmul's work but its checks (bench_kernel), and the
%   kernel alone, timed inside a native function.
%   OCTAVE_BENCH('halfmul', SIZES, OUTFILE, METHODS) times only the
%   methods named in the cell array METHODS ('native', 'mex',
%   'fallback', 'mtimes', 'empty_native', 'empty_mex', 'output',
%   'kernel_call', 'kernel').
%   OCTAVE_BENCH('halfpack', SIZES, OUTFILE) times p = halfpack(S) (native
%   and MEX) against S(triu(true(n))), against S(m) with the mask m made
%   beforehand, and against bench_output (making and writing an output of
%   the same length); then, for each, how far the process's peak resident
%   memory rises over the bytes of the result.
%   OCTAVE_BENCH('ulimit', N, OUTFILE, NAME) calls NAME (halfpack,
%   halfpack_mex or halfpack_fallback) on ones(N) and says whether it
%   succeeded: for runs under ulimit -v.
%   The repetitions of all methods run interleaved in random order, each a
%   block of calls that takes 20 ms or more, and each line gives the
%   median and the fastest time per call. The BLAS's threads are whatever
%   OPENBLAS_NUM_THREADS says when the host starts.

warning('off', 'halfmex:notCompiled');
warning('off', 'halfmex:shadowed');
threads = getenv('OPENBLAS_NUM_THREADS');
if isempty(threads)
    threads = sprintf('default(%d)', nproc());
end
fid = fopen(outfile, 'a');
closer = onCleanup(@() fclose(fid)); %#ok<NASGU>
switch what
    case 'halfmul'
        methods = {'native', 'mex', 'fallback', 'mtimes', 'empty_native', 'empty_mex', ...
                   'output', 'kernel_call', 'kernel'};
        if ~isempty(varargin)
            methods = varargin{1};
        end
        for n = sizes
            [S, p, x] = symmetric(n);
            t = interleaved(methods, 11, @(method, calls) multiplyBlock(method, calls, S, p, x));
            for k = 1:numel(methods)
                fprintf(fid, ['kind=halfmul threads=%s n=%d method=%s median_ms=%.6f ' ...
                              'fastest_ms=%.6f rounds=%d\n'], threads, n, methods{k}, ...
                        median(t(k, :)) * 1e3, min(t(k, :)) * 1e3, size(t, 2));
            end
        end
    case 'halfpack'
        methods = {'native', 'mex', 'triu', 'mask', 'output'};
        for n = sizes
            S = symmetric(n);
            m = triu(true(n));
            t = interleaved(methods, 9, @(method, calls) packBlock(method, calls, S, m));
            bytes = n * (n + 1) / 2 * 8;
            for k = 1:numel(methods)
                rise = peakRise(methods{k}, S, m);
                fprintf(fid, ['kind=halfpack threads=%s n=%d method=%s median_ms=%.6f ' ...
                              'fastest_ms=%.6f rounds=%d peak_rise_bytes=%.0f ' ...
                              'result_bytes=%.0f\n'], ...
                        threads, n, methods{k}, median(t(k, :)) * 1e3, min(t(k, :)) * 1e3, ...
                        size(t, 2), rise, bytes);
            end
        end
    case 'ulimit'
        name = varargin{1};
        limit = regexp(fileread('/proc/self/limits'), 'Max address space\s+(\S+)', 'tokens', ...
                       'once');
        outcome = 'ok';
        try
            A = ones(sizes);
            p = feval(name, A); %#ok<NASGU>
        catch err
            outcome = err.identifier;
            if isempty(outcome)
                outcome = 'error';
            end
        end
        fprintf(fid, 'kind=ulimit n=%d method=%s address_space_limit=%s outcome=%s\n', sizes, ...
                name, limit{1}, outcome);
    otherwise
        error('octave_bench:what', 'unknown benchmark %s', what);
end
end

function [S, p, x] = symmetric(n)
% The same matrix in every process.
rand('state', n); %#ok<RAND>
S = rand(n) * 2 - 1;
S = (S + S') / 2;
p = S(triu(true(n)));  % the upper triangle, column by column
x = rand(n, 1) * 2 - 1;
end

function t = interleaved(methods, rounds, block)
% Seconds per call, methods by rounds: each round times one block of
% every method in a fresh random order. A block holds enough calls for
% 20 ms, counted before the rounds.
calls = ones(1, numel(methods));
for k = 1:numel(methods)
    while block(methods{k}, calls(k)) * calls(k) < 0.02
        calls(k) = calls(k) * 2;
    end
end
t = zeros(numel(methods), rounds);
for r = 1:rounds
    for k = randperm(numel(methods))
        t(k, r) = block(methods{k}, calls(k));
    end
end
end

function t = multiplyBlock(method, calls, S, p, x)
% Seconds per call. Each call stands in its loop itself: a function handle
% would add microseconds to each.
n = size(x, 1);
start = tic;
switch method
    case 'native'
        for c = 1:calls
            halfmul(p, x);
        end
    case 'mex'
        for c = 1:calls
            halfmul_mex(p, x);
        end
    case 'fallback'
        for c = 1:calls
            halfmul_fallback(p, x);
        end
    case 'mtimes'
        for c = 1:calls
            S * x; %#ok<VUNUS>
        end
    case 'empty_native'
        for c = 1:calls
            bench_empty(p, x);
        end
    case 'empty_mex'
        for c = 1:calls
            bench_empty_mex(p, x);
        end
    case 'output'
        for c = 1:calls
            bench_output(n);
        end
    case 'kernel_call'
        for c = 1:calls
            bench_kernel(p, x);
        end
    case 'kernel'
        t = bench_kernel(p, x, calls);
        return;
end
t = toc(start) / calls;
end

function t = packBlock(method, calls, S, m)
n = size(S, 1);
count = n * (n + 1) / 2;
start = tic;
switch method
    case 'native'
        for c = 1:calls
            halfpack(S);
        end
    case 'mex'
        for c = 1:calls
            halfpack_mex(S);
        end
    case 'triu'
        for c = 1:calls
            S(triu(true(n)));
        end
    case 'mask'
        for c = 1:calls
            S(m);
        end
    case 'output'
        for c = 1:calls
            bench_output(count);
        end
end
t = toc(start) / calls;
end

function rise = peakRise(method, S, m)
% How far the peak resident memory rises while one call makes its result,
% over the memory before it (Linux: writing 5 to clear_refs resets the
% peak to the current size). NaN where that cannot be read.
rise = NaN;
if ~exist('/proc/self/clear_refs', 'file')
    return;
end
n = size(S, 1);
fid = fopen('/proc/self/clear_refs', 'w');
if fid < 0
    return;
end
fprintf(fid, '5');
fclose(fid);
before = statusBytes('VmRSS');
switch method
    case 'native'
        p = halfpack(S); %#ok<NASGU>
    case 'mex'
        p = halfpack_mex(S); %#ok<NASGU>
    case 'triu'
        p = S(triu(true(n))); %#ok<NASGU>
    case 'mask'
        p = S(m); %#ok<NASGU>
    case 'output'
        p = bench_output(n * (n + 1) / 2); %#ok<NASGU>
end
rise = statusBytes('VmHWM') - before;
end

function bytes = statusBytes(field)
value = regexp(fileread('/proc/self/status'), [field ':\s*(\d+)\s*kB'], 'tokens', 'once');
bytes = str2double(value{1}) * 1024;
end
