function halfmex_solver_test(mode)
%HALFMEX_SOLVER_TEST  The README's solver examples, each against the same
%   solver on the full matrix S.
%   HALFMEX_SOLVER_TEST('solvers'): pcg, gmres and eigs through a handle
%   @(x) halfmul(p, x) agree with pcg, gmres and eigs on S; eigs needs
%   opts.issym = true for 'la', and with 'sm' takes the handle for a solve
%   and returns reciprocals, as the README warns. Through the plain walk
%   (halfmul_reference) in place of halfmul, pcg gives the same bits.
%   HALFMEX_SOLVER_TEST('iterates'): prints one line per method with a
%   digest of pcg's solution and residual norms, for runs of this with
%   different numbers of BLAS threads to compare (blas_threads_test.sh).

switch mode
    case 'solvers'
        results = solverCases();
    case 'iterates'
        printIterates();
        return;
    otherwise
        error('halfmex_solver_test:mode', 'unknown mode %s', mode);
end
finish(results, 'halfmex_solver_test:failed', 'cases failed');
end

function results = solverCases()
results = struct('passed', 0, 'failed', 0);
n = 300;
% Known spectra: S positive definite with its ends well apart, T
% symmetric and indefinite.
[S, b] = withSpectrum([1:6, linspace(8, 50, n - 12), 55:60]', 1);
T = withSpectrum([linspace(-20, -1, n / 2), linspace(1, 20, n / 2)]', 2);
p = halfpack(S);
q = halfpack(T);
tol = 1e-10;

[x, flag, relres, iter] = pcg(@(x) halfmul(p, x), b, tol, 500);
[xS, flagS, ~, iterS] = pcg(S, b, tol, 500);
results = check(results, 'pcg through halfmul converges as pcg on S', ...
                flag == 0 && flagS == 0 && abs(iter - iterS) <= 1, ...
                sprintf('flags %d and %d, %d and %d iterations', flag, flagS, iter, iterS));
results = check(results, 'pcg through halfmul solves S*x = b', ...
                norm(x - xS) <= 1e-8 * norm(xS) && norm(b - S * x) <= 10 * tol * norm(b), ...
                sprintf('relres %g, %g from pcg on S', relres, norm(x - xS) / norm(xS)));

[y, flag, relres, iter] = gmres(@(x) halfmul(q, x), b, 30, tol, 50);
[yT, flagT, ~, iterT] = gmres(T, b, 30, tol, 50);
results = check(results, 'gmres through halfmul converges as gmres on T', ...
                flag == 0 && flagT == 0 && isequal(iter, iterT), ...
                sprintf('flags %d and %d, iterations %s and %s', flag, flagT, ...
                        mat2str(iter), mat2str(iterT)));
results = check(results, 'gmres through halfmul solves T*y = b', ...
                norm(y - yT) <= 1e-8 * norm(yT) && norm(b - T * y) <= 10 * tol * norm(b), ...
                sprintf('relres %g, %g from gmres on T', relres, norm(y - yT) / norm(yT)));

opts.issym = true;
agree = @(a, b) numel(a) == numel(b) && max(abs(sort(a) - sort(b))) <= 1e-10 * max(abs(b));
% The handle, sigma, the matrix it stands for, and what the case shows.
eigsCases = {
    @(x) halfmul(p, x),    'la', S, 'through halfmul, opts.issym = true'
    @(x) halfmul(p, x),    'sa', S, 'through halfmul, opts.issym = true'
    @(x) halfmul(q, x),    'lm', T, 'through halfmul, indefinite'
    @(v) solveWith(p, v),  'sm', S, 'with a handle that solves S\x'
};
for k = 1:size(eigsCases, 1)
    [handle, sigma, matrix, what] = eigsCases{k, :};
    d = eigs(handle, n, 6, sigma, opts);
    results = check(results, sprintf('eigs ''%s'' %s', sigma, what), ...
                    agree(d, eigs(matrix, 6, sigma)), mat2str(d', 6));
end
% The traps: without issym the handle is taken for an unsymmetric
% operator, for which 'la' is no option; with 'sm' the handle is taken to
% solve, so S*x gives the reciprocals of the largest eigenvalues.
refused = '';
try
    eigs(@(x) halfmul(p, x), n, 6, 'la');
catch err
    refused = err.message;
end
results = check(results, 'eigs ''la'' without opts.issym refuses', ~isempty(refused), refused);
d = eigs(@(x) halfmul(p, x), n, 6, 'sm', opts);
results = check(results, 'eigs ''sm'' with halfmul returns reciprocals of the largest', ...
                agree(d, 1 ./ eigs(S, 6, 'lm')), mat2str(d', 6));

% The same solver through the plain walk: the same bits.
m = 60;
[R, c] = withSpectrum(linspace(1, 30, m)', 3);
r = halfpack(R);
[x, ~, ~, ~, resvec] = pcg(@(x) halfmul(r, x), c, 1e-12, 200);
[xR, ~, ~, ~, resvecR] = pcg(@(x) halfmul_reference(R, x), c, 1e-12, 200);
results = check(results, 'pcg through halfmul and through the plain walk: the same bits', ...
                sameBits([x; resvec], [xR; resvecR]), '');
end

function [S, b] = withSpectrum(d, seed)
% Q*diag(d)*Q' for a random orthogonal Q, exactly symmetric, and a
% right-hand side.
randn('state', seed); %#ok<RAND>
[Q, ~] = qr(randn(numel(d)));
S = Q * diag(d) * Q';
S = (S + S') / 2;
b = randn(numel(d), 1);
end

function printIterates()
% pcg on a positive definite S of n = 2000, where OpenBLAS splits S*x and
% its inner products over threads, through halfmul and on S.
randn('state', 7); %#ok<RAND>
n = 2000;
A = randn(n);
S = A' * A / n + eye(n);
S = (S + S') / 2;
b = randn(n, 1);
p = halfpack(S);
[x, ~, ~, iter, resvec] = pcg(@(x) halfmul(p, x), b, 1e-12, 500);
fprintf('halfmul: %d iterations, %s\n', iter, digest([x; resvec]));
[x, ~, ~, iter, resvec] = pcg(S, b, 1e-12, 500);
fprintf('S: %d iterations, %s\n', iter, digest([x; resvec]));
end

function text = digest(v)
text = hash('md5', char(typecast(v(:), 'uint8')'));
end

function x = solveWith(p, v)
% S\v by pcg through halfmul; asked for its flag, pcg prints nothing.
[x, ~] = pcg(@(x) halfmul(p, x), v, 1e-13, 500);
end

function ok = sameBits(a, b)
ok = isequal(size(a), size(b)) && isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end
