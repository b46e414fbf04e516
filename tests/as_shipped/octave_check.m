% The as-shipped jobs' plug-ins in Octave, each folder in turn by full path:
% exact results, the host's floating-point mode as it was, and the files
% that ran the job's own; plug-ins that must fail, last; then a host that
% flushes subnormals. Run by tests/as_shipped/octave.py, which passes the
% folders and names in the environment; exits 1 on any failure.
folders = strsplit(getenv('HALFMEX_JOBS'), pathsep);
names = strsplit(getenv('HALFMEX_JOB_NAMES'), pathsep);
% Last, plug-ins that must fail: halfpack's file holds halfmul and the
% other way round.
folders{end + 1} = getenv('HALFMEX_WRONG');
names{end + 1} = 'wrong plug-ins';
flusher = getenv('HALFMEX_FLUSHER');
addpath(getenv('HALFMEX_MATLAB'));
% What the host's floating-point mode does to a few sums: subnormals kept,
% and one that rounds differently in each rounding mode.
t = 3 * 2^-54;
mode = @() typecast([realmin / 2, (realmin / 2) * 0.5, (1 + t) - 1, (-1 - t) + 1], 'uint64');
start = mode();
failed = 0;
for k = 1:numel(folders)
  mustPass = k < numel(folders);
  addpath(folders{k});
  before = mode();
  what = '';
  try
    rand('state', k); S = rand(40); S = S + S'; x = rand(40, 1);
    ok = isequal(typecast(halfmul(halfpack(S), x), 'uint64'), ...
                 typecast(halfmul_reference(S, x), 'uint64'));
    kept = isequal(mode(), before);
    what = sprintf('exact %d, host floating-point mode as it was %d', ok, kept);
    passed = ok && kept;
  catch err
    passed = false;
    what = [err.identifier ': ' err.message];
  end
  % The files that ran, which must be this job's.
  loaded = {which('halfpack'), which('halfmul')};
  % MEX files or native functions (.oct), whichever the folder holds.
  kind = '.mex';
  if exist(fullfile(folders{k}, 'halfpack.oct'), 'file')
    kind = '.oct';
  end
  own = strcmp(loaded, {fullfile(folders{k}, ['halfpack' kind]), ...
                        fullfile(folders{k}, ['halfmul' kind])});
  if ~all(own)
    what = [what '; not its own plug-ins'];
  end
  passed = passed && all(own);
  if passed ~= mustPass
    failed = failed + 1;
    printf('FAILED %s: %s (loaded %s, %s)\n', names{k}, what, loaded{:});
  elseif mustPass
    printf('ok     %s (loaded %s, %s)\n', names{k}, loaded{:});
  else
    printf('ok     %s failed as they must: %s (loaded %s, %s)\n', names{k}, what, loaded{:});
  end
  clear halfpack halfmul
  rmpath(folders{k});
end
atStart = isequal(mode(), start);
failed = failed + ~atStart;
printf('%d jobs in Octave, %d failed, host mode as at the start %d\n', numel(folders) - 1, ...
       failed, atStart);
% Last, as it changes the process for good: someone else's plug-in that
% switches the host to flush-to-zero when it loads, as code linked with
% -ffast-math does, then the first job's halfmul in that host.
if ~isempty(flusher)
  addpath(flusher);
  flushhost();
  flushes = (realmin / 2) == 0;
  rmpath(flusher);
  addpath(folders{1});
  try
    y = halfmul(2^-1000, 2^-40);
    exact = typecast(y, 'uint64') == uint64(17179869184);  % 2^-1040, subnormal
    left = ((realmin / 2) == 0) == flushes;
    printf('in a host that flushes to zero (%d): halfmul exact %d, host mode left as it was %d\n', ...
           flushes, exact, left);
    failed = failed + ~(exact && left && flushes);
  catch err
    failed = failed + 1;
    printf('FAILED in a flushing host: %s: %s\n', err.identifier, err.message);
  end
end
exit(failed ~= 0);
