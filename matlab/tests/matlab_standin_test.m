function matlab_standin_test(root, work, win32)
%MATLAB_STANDIN_TEST  build_halfmex's MATLAB branch, run by a stand-in of
%   MATLAB (matlab_standin/: mex, verLessThan, computer) in each release,
%   architecture and compiler configuration of the table below, from a
%   copy of the checkout ROOT in WORK whose path has spaces, with MATLAB's
%   answer in place of the shipped private isOctave. Every case must hand
%   mex the intended arguments, as that release's mex receives them, so
%   that the options file's own compile flags come first and this build's
%   after them; or raise halfmex:build with a message that says what to
%   do, before calling mex where no compiler can build the sources. The
%   32-bit MinGW cases are built by the stand-in's mex from those
%   arguments, and their plug-ins must pass the gateway table under wine in
%   the stand-in host of the 32-bit Windows build WIN32.

standin = fullfile(fileparts(mfilename('fullpath')), 'matlab_standin');
warning('off', 'Octave:shadowed-function');
addpath(standin);   % before everything, Octave's own mex, verLessThan and computer too
tree = standinTree(root, work, standin);
addpath(fullfile(tree, 'matlab'), '-end');
cache = fullfile(work, 'objects');
mkdir(cache);
host = struct('Include', fullfile(root, 'tests', 'host'), 'Plugins', fullfile(win32, 'plugins'), ...
              'Def', fullfile(root, 'cmake', 'mexFunction.def'));

% Configurations as mex.getCompilerConfigurations gives them, ShortName
% '-' for none (R2010a to at least R2010b have none; Manufacturer is
% there in every release), and the options file the stand-in reads with
% each (optionsFile). 'none' in the table below: no compiler chosen.
%  name               Name                                 Manufacturer Language Version ShortName      options file
configs = {
   'msvc2010',        'Microsoft Visual C++ 2010',         'Microsoft', 'C++',   '10.0',  '-',           'msvc'
   'sdk7.1',          'Microsoft Windows SDK 7.1',         'Microsoft', 'C++',   '10.0',  '-',           'msvc'
   'msvc2010 named',  'Microsoft Visual C++ 2010 (C++)',   'Microsoft', 'C++',   '10.0',  'MSVCPP100',   'msvc'
   'sdk7.1 named',    'Microsoft Windows SDK 7.1 (C++)',   'Microsoft', 'C++',   '10.0',  'MSSDK71CPP',  'msvc'
   'msvc2015',        'Microsoft Visual C++ 2015 (C++)',   'Microsoft', 'C++',   '14.0',  'MSVCPP140',   'msvc'
   'msvc2022',        'Microsoft Visual C++ 2022 (C++)',   'Microsoft', 'C++',   '17.0',  'MSVCPP170',   'msvc'
   'msvc removed',    'Microsoft Visual C++ 2013 (C++)',   'Microsoft', 'C++',   '12.0',  'MSVCPP120',   'msvc-missing'
   'intel11',         'Intel C++ 11.1',                    'Intel',     'C++',   '11.1',  '-',           'intel'
   'intel13',         'Intel C++ Composer XE 2013',        'Intel',     'C++',   '13.0',  'INTELCPP13',  'intel'
   'oneapi2024',      'Intel oneAPI 2024 for C++',         'Intel',     'C++',   '2024',  'INTELONEAPI', 'intel'
   'intel mac',       'Intel C++ Composer XE',             'Intel',     'C++',   '',      'ICPC',        'icpc'
   'watcom',          'Open WATCOM C++',                   'Sybase',    'C++',   '1.8',   '-',           'watcom'
   'lcc',             'Lcc-win32',                         'LCC',       'C',     '2.4.1', '-',           'lcc'
   'mingw4.5',        'MinGW-w64 GCC 4.5',                 'GNU',       'C++',   '4.5.2', '-',           'mingw'
   'mingw4.8',        'MinGW-w64 GCC 4.8',                 'GNU',       'C++',   '4.8.1', '-',           'mingw'
   'mingw4.9',        'MinGW64 Compiler (C++)',            'GNU',       'C++',   '4.9.2', 'mingw64-g++', 'mingw'
   'mingw6.3',        'MinGW64 Compiler (C++)',            'GNU',       'C++',   '6.3.0', 'mingw64-g++', 'mingw'
   'gcc',             'GNU C++',                           'GNU',       'C++',   '',      '-',           'gcc'
   'gcc4.7',          'GNU C++',                           'GNU',       'C++',   '4.7.2', '-',           'gcc'
   'g++',             'g++',                               'GNU',       'C++',   '',      'g++',         'gcc'
   'g++4.4',          'g++',                               'GNU',       'C++',   '4.4.7', 'g++',         'gcc'
   'xcode gcc',       'GNU C++ (Xcode)',                   'Apple',     'C++',   '',      '-',           'xcode'
   'xcode',           'Xcode Clang++',                     'Apple',     'C++',   '',      'Clang++',     'xcode'
};

% options: what the compile step must get after the options file's own
% flags ('' nothing), [] where mex must build nothing. failure: what the
% halfmex:build error must say (a regular expression), '' for none.
% Before R2014a on Linux and macOS the options reach mex through
% /bin/sh; on Windows through mex.bat's quoting.
sse2 = '-msse2 -mfpmath=sse';
gcc32 = ['-ffp-contract=off ' sse2 ' -mincoming-stack-boundary=2'];
old = 'run mex -setup and choose';       % one compiler for C and C++
new = 'run mex -setup C\+\+ and choose';
removed = ['Compiling halfpack with Microsoft Visual C\+\+ 2013 \(C\+\+\) failed:\n' ...
           '''cl.exe'' is not recognized.*or ' new];   % mex's own words, then what to do
%  release   arch       compiler          options                    failure
cases = {
   'R2010a', 'win32',   'msvc2010',       '/fp:precise /arch:SSE2',  ''
   'R2010a', 'win32',   'sdk7.1',         '/fp:precise /arch:SSE2',  ''
   'R2010a', 'win32',   'intel11',        '/fp:precise /arch:SSE2',  ''
   'R2010a', 'win32',   'watcom',         '',                        ''  % no option of its is known
   'R2010a', 'win32',   'lcc',            [],                        ['Lcc-win32 compiles C only: ' old ' a C\+\+ compiler']
   'R2010a', 'win32',   'none',           [],                        [old ' one']
   'R2010a', 'glnxa64', 'gcc',            '',                        ''  % gcc 4.2 to 4.4
   'R2010a', 'maci64',  'xcode gcc',      '',                        ''  % Apple's gcc 4.2
   'R2012a', 'glnx86',  'gcc',            sse2,                      ''
   'R2012a', 'win64',   'sdk7.1',         '/fp:precise',             ''
   'R2012a', 'win64',   'none',           [],                        [old ' one']
   'R2013b', 'win32',   'mingw4.8',       gcc32,                     ''  % built: its version, not the release, decides
   'R2013b', 'win64',   'intel13',        '/fp:precise',             ''
   'R2013b', 'glnxa64', 'gcc4.7',         '-ffp-contract=off',       ''
   'R2013b', 'maci64',  'xcode',          '',                        ''
   'R2014a', 'win32',   'msvc2010 named', '/fp:precise /arch:SSE2',  ''
   'R2014a', 'win32',   'none',           [],                        [new ' one']
   'R2014a', 'glnxa64', 'g++',            '-ffp-contract=off',       ''
   'R2014a', 'maci64',  'xcode',          '-ffp-contract=off',       ''
   'R2015b', 'win32',   'sdk7.1 named',   '/fp:precise /arch:SSE2',  ''
   'R2015b', 'win32',   'mingw4.9',       gcc32,                     ''  % built
   'R2015b', 'win64',   'mingw4.9',       '-ffp-contract=off',       ''
   'R2015b', 'win64',   'mingw4.5',       '',                        ''
   'R2015b', 'glnxa64', 'g++4.4',         '',                        ''
   'R2015b', 'maci64',  'intel mac',      '-ffp-contract=off',       ''
   'R2017b', 'win64',   'msvc2015',       '/fp:precise',             ''
   'R2017b', 'win64',   'msvc removed',   '/fp:precise',             [removed ' another compiler']
   'R2018a', 'win64',   'mingw6.3',       '-ffp-contract=off',       ''
   'R2018a', 'glnxa64', 'g++',            '-ffp-contract=off',       ''
   'R2024a', 'win64',   'msvc2022',       '/fp:precise',             ''
   'R2024a', 'win64',   'oneapi2024',     '/fp:precise',             ''
   'R2024a', 'win64',   'none',           [],                        [new ' one']
   'R2024a', 'glnxa64', 'g++',            '-ffp-contract=off',       ''
   'R2024a', 'maci64',  'xcode',          '-ffp-contract=off',       ''
   'R2024a', 'maca64',  'xcode',          '-ffp-contract=off',       ''
};
versions = struct('R2010a', [7 10], 'R2012a', [7 14], 'R2013b', [8 2], 'R2014a', [8 3], ...
                  'R2015b', [8 6], 'R2017b', [9 3], 'R2018a', [9 4], 'R2024a', [24 1]);

results = struct('passed', 0, 'failed', 0);
built = {};
run = @(results, c, tree, outdir, label) runCase(results, c, tree, outdir, label, configs, ...
                                                 versions, host, cache);
for c = 1:size(cases, 1)
    outdir = fullfile(work, 'out with spaces', regexprep(strjoin(cases(c, 1:3), ' '), '\W+', '_'));
    [results, files] = run(results, cases(c, :), tree, outdir, '');
    if ~isempty(files)
        built(end + 1, :) = {sprintf('%s %s %s', cases{c, 1:3}), files}; %#ok<AGROW>
    end
end

% Names that the shell of mex before R2014a would read, in the checkout's
% path and in DIR: each reaches mex as it is, and nothing runs (no F is
% made). On Windows cmd.exe would expand %NAME% in either, and no quoting
% stops it: refused before mex runs.
names = {'$(touch F)', '`touch F`', 'a"b', '$HOME', 'back\slash'};
posix = {
   'R2013b', 'glnxa64', 'gcc4.7',         '-ffp-contract=off',       ''
   'R2013b', 'maci64',  'xcode',          '',                        ''
   'R2014a', 'glnxa64', 'g++',            '-ffp-contract=off',       ''
};
onWindows = {
   'R2013b', 'win32',   'mingw4.8',       [],                        'holds %, which mex before R2014a hands to cmd\.exe'
   'R2014a', 'win32',   'msvc2010 named', '/fp:precise /arch:SSE2',  ''
};
for k = 1:numel(names)
    folder = fullfile(work, sprintf('names %d %s', k, names{k}));
    named = standinTree(root, folder, standin);
    addpath(fullfile(named, 'matlab'));
    for c = 1:size(posix, 1)
        outdir = fullfile(folder, sprintf('out %s %s %s', posix{c, 1:2}, names{k}));
        results = run(results, posix(c, :), named, outdir, [' with ' names{k}]);
    end
    rmpath(fullfile(named, 'matlab'));
end
for c = 1:size(onWindows, 1)
    outdir = fullfile(work, 'names %PATH%', sprintf('out %s %s', onWindows{c, 1:2}));
    results = run(results, onWindows(c, :), tree, outdir, ' into a folder with %PATH%');
end
[~, found] = system(sprintf('find %s -name F', shellQuote(work)));
results = check(results, 'no name ran as a command', isempty(found), found);

% The core's objects serve every build with the same flags.
objects = dir(fullfile(cache, '*.o'));
sources = dir(fullfile(root, 'core', '*.cpp'));
results = check(results, 'each source compiled once for the MinGW cases', ...
                numel(objects) == numel(sources) + 2, sprintf('%d objects', numel(objects)));
results = check(results, 'some cases built for real', size(built, 1) >= 2, ...
                sprintf('%d built', size(built, 1)));
for b = 1:size(built, 1)
    results = gatewayTable(results, built{b, 1}, built{b, 2}, root, win32);
end

finish(results, 'matlab_standin_test:failed', 'cases failed');
end

function [results, files] = runCase(results, c, tree, outdir, label, configs, versions, host, ...
                                    cache)
% One case of the tables above: build_halfmex(OUTDIR) from TREE as release,
% architecture and compiler C{1:3} have it, named with LABEL. FILES are
% its MEX files where the stand-in's mex built them for real, else empty.
[release, arch, compiler, options, failure] = c{:};
name = sprintf('%s %s %s%s', release, arch, compiler, label);
config = configs(strcmp(configs(:, 1), compiler), :);
state = struct('Release', release, 'Version', versions.(release), 'Arch', arch, ...
               'Config', [], 'OptionsFile', [], 'Host', host, 'Cache', cache, ...
               'Calls', {{}});
if ~strcmp(compiler, 'none')
    state.Config = struct('Name', config{2}, 'Manufacturer', config{3}, ...
                          'Language', config{4}, 'Version', config{5}, 'Location', '');
    if ~strcmp(config{6}, '-')
        state.Config.ShortName = config{6};
    end
    state.OptionsFile = optionsFile(config{7}, arch);
end
standinState(state);
files = {};
mkdir(outdir);
outdir = absolute(outdir);
err = [];
try
    evalc('build_halfmex(outdir)');   % keeps the folder it reports out of the log
catch err
end
state = standinState();
if isempty(failure)
    results = check(results, [name ': built'], isempty(err), messageOf(err));
else
    results = check(results, [name ': halfmex:build'], ~isempty(err) && ...
                    strcmp(err.identifier, 'halfmex:build'), messageOf(err));
    results = check(results, [name ': the error says what to do'], ~isempty(err) && ...
                    ~isempty(regexp(err.message, failure, 'once')), ...
                    sprintf('"%s" does not match "%s"', messageOf(err), failure));
end
if ~ischar(options)
    results = check(results, [name ': mex builds nothing'], isempty(state.Calls), ...
                    sprintf('%d calls', numel(state.Calls)));
    return;
end
gateways = {'halfpack', 'halfmul'};
calls = numel(gateways);
if ~isempty(failure)
    calls = 1;   % the first one fails
end
results = check(results, [name ': mex called for each function'], ...
                numel(state.Calls) == calls, sprintf('%d calls', numel(state.Calls)));
if isempty(state.Calls)
    return;
end
% mex builds into a fresh folder in OUTDIR, gone afterwards.
stage = state.Calls{1}.Outdir;
results = check(results, [name ': mex builds in a fresh folder in DIR'], ...
                ~isempty(regexp(stage, ['^' regexptranslate('escape', outdir) ...
                                        '/\.build_halfmex-[^/]+/install$'], 'once')) && ...
                ~exist(stage, 'dir'), stage);
for k = 1:min(calls, numel(state.Calls))
    call = state.Calls{k};
    [args, vars] = intended(tree, stage, gateways{k}, state, options);
    results = check(results, sprintf('%s: the arguments for %s', name, gateways{k}), ...
                    isequal(call.Args, args), differences(call.Args, args));
    for v = state.OptionsFile.CompileVars
        results = check(results, sprintf('%s: %s of %s', name, v{1}, gateways{k}), ...
                        strcmp(call.Vars.(v{1}), vars.(v{1})), ...
                        sprintf('"%s", not "%s"', call.Vars.(v{1}), vars.(v{1})));
    end
end
if isempty(failure)
    mexFiles = strcat(gateways, ['.' mexext()]);
    [~, listed] = system(sprintf('cd %s && find . -type f | sort', shellQuote(outdir)));
    want = sort(strcat('./', [mexFiles, {'halfpack.m', 'halfmul.m', 'halfmul_reference.m', ...
                'halfmex.m', 'halfmex_example.m'}, ...
                strcat('private/', filesOf(fullfile(tree, 'matlab', 'private'), '\.m$'))]));
    results = check(results, [name ': DIR holds the build and its help files'], ...
                    isequal(strsplit(strtrim(listed), sprintf('\n')), want), listed);
    if state.OptionsFile.Runs && numel(state.Calls) == calls
        files = strcat(outdir, filesep, mexFiles);
    end
end
end

function names = filesOf(folder, pattern)
% The files in FOLDER that match PATTERN, sorted; dir would read the
% folder's name as a pattern.
names = readdir(folder);
names = sort(names(~cellfun(@isempty, regexp(names, pattern, 'once'))))';
end

function tree = standinTree(root, work, standin)
% build_halfmex, the help files and their helpers as shipped, beside the
% sources, in a folder whose path has spaces; isOctave as MATLAB has it.
% Copied through a shell that reads no name: Octave's copyfile puts names
% in double quotes.
tree = fullfile(work, 'a checkout', 'with spaces');
mkdir(fullfile(tree, 'matlab'));
system(sprintf('cp -r %s %s %s %s', shellQuote(fullfile(root, 'core')), ...
               shellQuote(fullfile(root, 'gateway')), shellQuote(fullfile(root, 'mex')), ...
               shellQuote(tree)));
system(sprintf('cp -r %s/*.m %s %s', shellQuote(fullfile(root, 'matlab')), ...
               shellQuote(fullfile(root, 'matlab', 'private')), shellQuote(fullfile(tree, 'matlab'))));
system(sprintf('cp %s %s', shellQuote(fullfile(standin, 'as_matlab', 'isOctave.m')), ...
               shellQuote(fullfile(tree, 'matlab', 'private'))));
end

function [args, vars] = intended(tree, outdir, gateway, state, options)
% The arguments mex must receive for GATEWAY, and the compile variables
% they must leave: the options file's own flags, then OPTIONS.
if releaseNumber(state) < 9.04
    args = {'-largeArrayDims'};
else
    args = {'-R2017b'};
end
model = state.OptionsFile;
vars = model.Vars;
if ~isempty(options)
    args{end + 1} = sprintf('%s=$%s %s', model.FlagsVar, model.FlagsVar, options);
    vars.(model.FlagsVar) = [vars.(model.FlagsVar) ' ' options];
end
if releaseNumber(state) >= 8.03
    args{end + 1} = '-silent';
end
core = strcat(fullfile(tree, 'core'), filesep, filesOf(fullfile(tree, 'core'), '\.cpp$'));
args = [args, {'-outdir', outdir, '-output', gateway, ['-I' fullfile(tree, 'core')], ...
               ['-I' fullfile(tree, 'gateway')], fullfile(tree, 'mex', [gateway '.cpp'])}, core];
end

function results = gatewayTable(results, name, files, root, win32)
% The plug-ins, by full path, in the stand-in host under wine: the ones
% loaded, every gateway case and the result table passed, and the host's
% floating-point mode as it was.
table = fullfile(root, 'tests', 'data', 'result_table.txt');
command = sprintf('%s %s %s %s %s 2>&1', shellQuote(fullfile(root, 'cmake', 'wine-run.sh')), ...
                  shellQuote(fullfile(win32, 'plugins', 'gateway_runner.exe')), ...
                  shellQuote(winePath(files{1})), shellQuote(winePath(files{2})), ...
                  shellQuote(winePath(table)));
[status, out] = system(command);
loaded = regexp(out, '(?m)^loaded (.*?)\r?$', 'tokens');
loaded = cellfun(@(t) t{1}, loaded, 'UniformOutput', false);
results = check(results, [name ': wine loaded its plug-ins'], ...
                numel(loaded) == 2 && all(strcmpi(loaded, cellfun(@winePath, files, ...
                'UniformOutput', false))), out);
results = check(results, [name ': gateway table under wine'], status == 0 && ...
                ~isempty(regexp(out, '(?m)^\d+ passed, 0 failed', 'once')), out);
results = check(results, [name ': host mode unchanged'], ~isempty(regexp(out, ...
                ['(?m)^host mode (\w+) before loading, \1 after loading, \1 after halfmul ' ...
                 'alone, \1 after the calls'], ...
                'once')), out);
end

function p = winePath(p)
p = ['Z:' strrep(p, '/', '\')];
end

function p = absolute(p)
here = pwd;
cd(p);
p = pwd;
cd(here);
end

function text = messageOf(err)
text = 'no error';
if ~isempty(err)
    text = sprintf('%s: %s', err.identifier, err.message);
end
end

function text = differences(got, want)
% Where two argument lists part.
n = max(numel(got), numel(want));
got(end + 1:n) = {'(none)'};
want(end + 1:n) = {'(none)'};
k = find(~strcmp(got, want), 1);
text = '';
if ~isempty(k)
    text = sprintf('argument %d is "%s", not "%s"', k, got{k}, want{k});
end
end
