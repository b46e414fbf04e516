function outdir = build_halfmex(outdir)
%BUILD_HALFMEX  Compile halfpack and halfmul with this host's own compiler.
%   BUILD_HALFMEX compiles both functions into the folder of this script,
%   beside their help files; add that folder to the path to use them.
%   BUILD_HALFMEX(DIR) compiles them into DIR and copies there the help
%   files, the overview HALFMEX and what the help and demos use
%   (HALFMUL_REFERENCE, HALFMEX_EXAMPLE), so that DIR alone on the path is
%   enough. OUTDIR = BUILD_HALFMEX(...) returns the folder.
%
%   In GNU Octave it builds Octave's own compiled functions (.oct files,
%   with mkoctfile), which read their inputs in place and return Octave's
%   own arrays, copying nothing; in MATLAB it builds MEX files with mex.
%
%   Until then, halfpack and halfmul already work as the MATLAB or Octave
%   code in their help files (the same results, halfmul tens to a few
%   hundred times slower, one warning per session); afterwards the compiled
%   functions run, with no change to the code that calls them. Running it
%   again rebuilds them, also while they are loaded. Where the help files
%   come before compiled functions in another folder on the path, their
%   first call warns halfmex:shadowed and names both files.
%
%   It builds in a fresh folder inside DIR and moves the new files into
%   place only when both functions are built: a build that fails leaves
%   the previous one in DIR working, and a session that loads the
%   functions meanwhile finds the one build or the other. Folder names
%   never reach a shell as text to read, so they may hold any character.
%   Every failure raises halfmex:build, with the compiler's messages and
%   what to do.
%
%   It works in MATLAB (with any C++ compiler that mex -setup C++ offers)
%   and in GNU Octave (which needs its development files, for example the
%   Debian package liboctave-dev).
%
%   The sources themselves keep multiply and add apart and compute in SSE2
%   on 32-bit x86; the flags given here (no contraction, SSE2 math) are a
%   second line of defence against a compiler's own defaults.
%
%   See also HALFPACK, HALFMUL, MEX.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1 || isempty(outdir)
    outdir = here;
end
names = {'halfpack', 'halfmul'};
try
    outdir = targetFolder(outdir);
    % A loaded compiled function is locked on Windows, and every host keeps
    % the function it found: let both go before their files are replaced.
    clear(names{:});
    buildAndInstall(outdir, names, here, root);
catch err
    if ~strcmp(err.identifier, 'halfmex:build')
        err = struct('identifier', 'halfmex:build', ...
                     'message', sprintf('build_halfmex failed: %s', err.message));
    end
    error(err.identifier, '%s', err.message);
end
% So that the next call finds the new files, not what was loaded before.
clear(names{:});
rehash;
progress('halfpack and halfmul are built in %s\n', outdir);
if nargout == 0
    clear outdir
end
end

function buildAndInstall(outdir, names, here, root)
% Everything is made in a fresh folder inside OUTDIR, then renamed into
% place: a rename within one folder's disk replaces a file whole.
if isOctave()
    kind = 'oct';
else
    kind = mexext();
end
previous = exist(fullfile(outdir, [names{1} '.' kind]), 'file') ~= 0;
stage = freshFolder(outdir);
start = pwd;
cleanup = onCleanup(@() leave(start, stage)); %#ok<NASGU>
install = fullfile(stage, 'install');
makeFolder(install);
try
    files = {};
    if ~strcmp(outdir, absolutePath(here))
        files = stageHelpFiles(here, install);
    end
    helpFiles = cellfun(@(f) helpFileOf(f, here, install), names, 'UniformOutput', false);
    if isOctave()
        built = buildInOctave(stage, names, root, helpFiles);
    else
        built = buildInMatlab(install, names, root);
    end
catch err
    if previous
        kept = sprintf('%s still holds the previous build, unchanged.', outdir);
    else
        kept = sprintf('Nothing was put in %s.', outdir);
    end
    error('halfmex:build', '%s\n%s', err.message, kept);
end
% The compiled functions first, then the help files beside them.
for file = [built, files]
    target = fullfile(outdir, file{1});
    if ~exist(fileparts(target), 'dir')
        makeFolder(fileparts(target));
    end
    replaceFile(fullfile(install, file{1}), target, outdir);
end
end

function file = helpFileOf(name, here, install)
% The help file whose text the function shows: the staged copy when one
% goes into the target folder, else the one here.
file = fullfile(install, [name '.m']);
if ~exist(file, 'file')
    file = fullfile(here, [name '.m']);
end
end

function files = stageHelpFiles(here, install)
% The help files, the overview and what the help and demos name, with the
% private helpers of the help files' own code. This script stays behind,
% so the help files' "See also" does not name it there.
files = {'halfpack.m', 'halfmul.m', 'halfmul_reference.m', 'halfmex.m', 'halfmex_example.m'};
unlinked = @(text) regexprep(text, '(%[ \t]*See also[^\n]*), BUILD_HALFMEX', '$1');
for k = 1:numel(files)
    copyFile(fullfile(here, files{k}), fullfile(install, files{k}), unlinked);
end
makeFolder(fullfile(install, 'private'));
helpers = listFiles(fullfile(here, 'private'), '\.m$');
for k = 1:numel(helpers)
    file = fullfile('private', helpers{k});
    copyFile(fullfile(here, file), fullfile(install, file));
    files{end + 1} = file; %#ok<AGROW>
end
end

function built = buildInOctave(stage, names, root, helpFiles)
% Octave gets native functions (octave/NAME.cc, DEFUN_DLD), which read
% their inputs where they are and write Octave's own output array; MATLAB
% gets the MEX gateways. A native function's help is the text of its help
% file, compiled in (octave/help_header.m writes it as a header): Octave
% reads a .oct file's help from the file alone, and a .m beside it only
% for test and demo.
% mkoctfile hands its command lines to a shell, so the sources are copied
% into the build folder and every step runs there with names of its own
% (relative, fixed): no folder name reaches a command line. Each source
% is compiled once, several at a time where the host allows, and each
% function links its gateway with the shared objects, stripped of the
% debugging information that mkoctfile's -g adds (most of the file), but
% on macOS, whose strip would take the symbols Octave looks up too.
mk = mkoctfileCommand();
cd(stage);
% The core, what every host's gateways share, and Octave's gateways.
copied = {'core', '\.(cpp|hpp|def)$'; 'gateway', '\.hpp$'; 'octave', '\.(cc|hpp)$'};
for k = 1:size(copied, 1)
    folder = copied{k, 1};
    makeFolder(fullfile(stage, folder));
    for file = listFiles(fullfile(root, folder), copied{k, 2})
        copyFile(fullfile(root, folder, file{1}), fullfile(stage, folder, file{1}));
    end
end
% The gateways first: they are the longest compiles.
sources = [strcat('octave/', names, '.cc'), strcat('core/', listFiles(fullfile(root, 'core'), ...
                                                                        '\.cpp$'))];
progress('build_halfmex: the help texts of %s\n', strjoin(names, ' and '));
writeHelpHeaders(names, root, stage, helpFiles);
flags = octaveFlags(mk);
flags = sprintf(' %s', flags{:});
objects = regexprep(sources, '\.\w+$', '.o');
commands = cellfun(@(o, s) sprintf('%s -c%s -I. -Icore -Igateway -o %s %s', mk, flags, o, s), ...
                   objects, sources, 'UniformOutput', false);
compiles = struct('Label', sources, 'Command', commands, ...
                  'Log', regexprep(sources, '\.\w+$', '.log'));
jobs = min(parallelJobs(), numel(sources));
progress('build_halfmex: compiling %d sources with mkoctfile, %d at a time\n', numel(sources), ...
         jobs);
runSteps('Compiling', compiles, jobs, mk);
core = sprintf(' %s', objects{numel(names) + 1:end});
built = strcat(names, '.oct');
strip = ' -s';
if ismac()
    strip = '';
end
commands = cellfun(@(b, o) sprintf('%s%s -o install/%s %s%s', mk, strip, b, o, core), ...
                   built, objects(1:numel(names)), 'UniformOutput', false);
links = struct('Label', built, 'Command', commands, 'Log', strcat(names, '.log'));
progress('build_halfmex: linking %s\n', strjoin(built, ' and '));
runSteps('Linking', links, jobs, mk);
end

function mk = mkoctfileCommand()
% This Octave's own mkoctfile, as a shell command word.
program = fullfile(feval('__octave_config_info__', 'bindir'), 'mkoctfile');
file = program;
if ispc()
    file = [program '.exe'];
end
if ~exist(file, 'file')
    error('halfmex:build', ['Octave''s mkoctfile is not installed (there is no %s): install ' ...
           'Octave''s development files (on Debian and Ubuntu: sudo apt-get install ' ...
           'liboctave-dev) and a C++ compiler, then run build_halfmex again.'], file);
end
% Its own path is the one name a shell reads here.
read = shellReads();
bad = program(ismember(program, read));
if ~isempty(bad)
    error('halfmex:build', ['The path of Octave''s mkoctfile, %s, holds %s, which the shell ' ...
           'that runs it would read: reinstall Octave where its path has none of %s, or ' ...
           'build by hand (see the README).'], program, bad(1), read);
end
mk = ['"' program '"'];
end

function read = shellReads()
% What the shell that runs commands reads inside double quotes.
if ispc()
    read = '"%';
else
    read = '"$`\';
end
end

function n = parallelJobs()
% Compiles at once: one per CPU where the host can wait for background
% processes, else one at a time.
n = 1;
if ~ispc() && exist('waitpid', 'builtin') && exist('nproc', 'builtin')
    n = max(1, nproc());
end
end

function runSteps(doing, steps, jobs, mk)
% Runs each step's command (fixed words only), JOBS at a time, with a line
% per step done; the first failure raises the error with its messages.
if jobs == 1
    for k = 1:numel(steps)
        [status, output] = system([steps(k).Command ' 2>&1']);
        if status ~= 0
            stepFailed(doing, steps(k).Label, output, mk);
        end
        progress('  %s (%d of %d)\n', steps(k).Label, k, numel(steps));
    end
    return;
end
running = zeros(0, 2);   % step, process
next = 1;
done = 0;
failed = [];
live = containers.Map('KeyType', 'double', 'ValueType', 'double');
cleanup = onCleanup(@() stopAll(live)); %#ok<NASGU>
while next <= numel(steps) || ~isempty(running)
    while next <= numel(steps) && size(running, 1) < jobs && isempty(failed)
        pid = system(sprintf('%s >%s 2>&1', steps(next).Command, steps(next).Log), false, 'async');
        running(end + 1, :) = [next, pid]; %#ok<AGROW>
        live(pid) = next;
        next = next + 1;
    end
    if isempty(running)
        break;
    end
    finished = false;
    for r = size(running, 1):-1:1
        [pid, status] = waitpid(running(r, 2), WNOHANG());
        if pid == 0
            continue;
        end
        k = running(r, 1);
        remove(live, running(r, 2));
        running(r, :) = [];
        finished = true;
        if pid < 0 || ~WIFEXITED(status) || WEXITSTATUS(status) ~= 0
            failed(end + 1) = k; %#ok<AGROW>
        else
            done = done + 1;
            progress('  %s (%d of %d)\n', steps(k).Label, done, numel(steps));
        end
    end
    if ~finished
        pause(0.02);
    end
end
if ~isempty(failed)
    k = min(failed);
    stepFailed(doing, steps(k).Label, readText(steps(k).Log), mk);
end
end

function stopAll(live)
% An interrupted build stops the compiles it started.
for pid = cell2mat(keys(live))
    kill(pid, 15);
    waitpid(pid);
end
end

function stepFailed(doing, what, output, mk)
% A compiler that fails says why, unless it cannot even write that down.
full = ~isempty(regexp(output, 'No space left|Disk quota exceeded|File too large|File size limit', ...
                       'once')) || isempty(strtrim(output));
if isempty(strtrim(output))
    output = '(no messages: they could not be written)';
end
error('halfmex:build', '%s %s failed:\n%s\n%s', doing, what, output, advice(output, mk, full));
end

function text = advice(output, mk, full)
% What to do about a failed compile or link, from the messages it left.
if full
    text = ['The disk is full or a file size limit is reached: free some space, or build ' ...
            'into a folder on another disk, and run build_halfmex again.'];
    return;
end
[~, cxx] = system([mk ' -p CXX']);
cxx = strtrim(cxx);
words = strsplit(cxx);
missing = '(not found|not recognized|No such file or directory)';
if any(cellfun(@(w) ~isempty(regexp(output, [regexptranslate('escape', w) '\W.*' missing], ...
                                   'once')), words))
    text = sprintf(['mkoctfile cannot run the C++ compiler "%s": install one (on Debian ' ...
                    'and Ubuntu: sudo apt-get install g++), or choose one with the ' ...
                    'environment variable CXX, and run build_halfmex again.'], cxx);
else
    text = sprintf(['Mend what these messages name, or choose another C++ compiler than ' ...
                    '"%s" with the environment variable CXX, and run build_halfmex again.'], cxx);
end
end

function writeHelpHeaders(names, root, stage, helpFiles)
% NAME_help.h for each function, from its help file.
writer = fullfile(root, 'octave');
addpath(writer);
restore = onCleanup(@() rmpath(writer)); %#ok<NASGU>
for k = 1:numel(names)
    help_header(helpFiles{k}, fullfile(stage, [names{k} '_help.h']));
end
end

function leave(start, stage)
% Back to where the build started, and the build folder removed without
% the question that Octave asks before it removes a folder's contents.
% One that cannot be removed stays (git ignores it); the next build makes
% another.
cd(start);
if isOctave()
    ask = confirm_recursive_rmdir(false);
    [~] = rmdir(stage, 's');
    confirm_recursive_rmdir(ask);
else
    [~] = rmdir(stage, 's');
end
end

function flags = octaveFlags(mk)
% Octave compiles with GCC or clang (MinGW on Windows). Products are
% rounded before they are added; 32-bit x86 computes doubles in SSE2, not
% in x87 registers, on a stack that the host may hand over 4-byte aligned.
flags = {'-ffp-contract=off'};
if ~isempty(regexp(computer(), '^i[3-7]86-', 'once'))
    flags = [flags, {'-msse2', '-mfpmath=sse'}];
    [~, cxx] = system([mk ' -p CXX']);
    if isempty(strfind(cxx, 'clang')) %#ok<STREMP> clang has no such option
        flags{end + 1} = '-mincoming-stack-boundary=2';
    end
end
end

function built = buildInMatlab(install, names, root)
cc = selectedCompiler();
args = [matlabApiFlag(), matlabCompilerFlags(cc)];
if ~verLessThan('matlab', '8.3')   % -silent came with R2014a's mex
    args{end + 1} = '-silent';
end
core = fullfile(root, 'core');
coreSources = strcat(core, filesep, listFiles(core, '\.cpp$'));
includes = {['-I' core], ['-I' fullfile(root, 'gateway')]};
built = strcat(names, '.', mexext());
for k = 1:numel(names)
    progress('build_halfmex: compiling %s with %s\n', names{k}, cc.Name);
    % Function syntax, one argument each: mex quotes the paths itself.
    call = [args, {'-outdir', install, '-output', names{k}}, includes, ...
            {fullfile(root, 'mex', [names{k} '.cpp'])}, coreSources];
    call = mexCommandLine(call);
    try
        mex(call{:});
    catch err
        error('halfmex:build', ['Compiling %s with %s failed:\n%s\nMend what these ' ...
               'messages name, or run %s and choose another compiler.'], ...
              names{k}, cc.Name, err.message, setupCommand());
    end
    if ~exist(fullfile(install, built{k}), 'file')
        error('halfmex:build', 'mex reported no error but made no %s: run %s and choose %s', ...
              built{k}, setupCommand(), 'another compiler.');
    end
end
end

function args = mexCommandLine(args)
% Before R2014a mex hands every argument in double quotes to /bin/sh on
% Linux and macOS, which reads $, `, \ and " there: each is escaped. On
% Windows it goes to mex.bat, where cmd.exe expands %NAME%, which no
% escape inside double quotes stops.
if ~verLessThan('matlab', '8.3')
    return;
end
if strncmp(computer('arch'), 'win', 3)
    for k = 1:numel(args)
        if any(args{k} == '%')
            error('halfmex:build', ['%s holds %%, which mex before R2014a hands to cmd.exe to ' ...
                   'expand: build from and into folders whose names have no %%.'], args{k});
        end
    end
else
    args = regexprep(args, '([$`\\"])', '\\$1');
end
end

function cc = selectedCompiler()
% The C++ compiler that mex -setup chose. Before R2014a asking when none
% is chosen raises an error; from R2014a the answer is empty. A C-only
% compiler (32-bit Windows' Lcc-win32) cannot build the sources.
try
    cc = mex.getCompilerConfigurations('C++', 'Selected');
catch err
    error('halfmex:build', 'mex cannot say which C++ compiler it uses (%s): run %s and %s', ...
          err.message, setupCommand(), 'choose one.');
end
if isempty(cc)
    error('halfmex:build', 'mex has no C++ compiler chosen: run %s and choose one.', ...
          setupCommand());
end
cc = cc(1);
if strcmpi(cc.Language, 'C')
    error('halfmex:build', '%s compiles C only: run %s and choose a C++ compiler.', ...
          cc.Name, setupCommand());
end
end

function command = setupCommand()
% Before R2014a one compiler serves C and C++.
if verLessThan('matlab', '8.3')
    command = 'mex -setup';
else
    command = 'mex -setup C++';
end
end

function flag = matlabApiFlag()
% The gateways use the separate-complex API (mxGetPr) with 64-bit sizes.
% Before R2018a that is -largeArrayDims (otherwise mex picks 32-bit sizes);
% later releases select it with -R2017b.
if verLessThan('matlab', '9.4')
    flag = {'-largeArrayDims'};
else
    flag = {'-R2017b'};
end
end

function flags = matlabCompilerFlags(cc)
% Products rounded before they are added, and on 32-bit x86 doubles in
% SSE2 rather than x87 registers, whose wider precision changes the last
% bits. Manufacturer names the compiler in every release ('Microsoft' for
% Visual C++ and the Windows SDK alike); ShortName is newer than R2010b.
arch = computer('arch');
windows = strncmp(arch, 'win', 3);
x86 = any(strcmp(arch, {'win32', 'glnx86', 'maci'}));
if strcmpi(cc.Manufacturer, 'Microsoft') || (windows && strcmpi(cc.Manufacturer, 'Intel'))
    % Options files for Visual C++ and Intel C++ on Windows read COMPFLAGS.
    % /fp:precise keeps sums in their written order but lets Visual C++
    % 2010 to 2019 contract: the sources' fp_contract(off) pragma stops that.
    options = {'/fp:precise'};
    if x86
        options{end + 1} = '/arch:SSE2';   % Visual C++ 2010 defaults to x87
    end
    flags = optionsFileFlags('COMPFLAGS', options);
elseif windows && ~strcmpi(cc.Manufacturer, 'GNU')
    flags = {};   % no option of theirs is known here; the sources keep the rules
else
    flags = optionsFileFlags('CXXFLAGS', gccOptions(cc, x86));
end
end

function options = gccOptions(cc, x86)
% The same rules in GCC's options, which clang takes too (and Intel C++ on
% Linux and macOS gets); GCC also realigns a stack that a 32-bit host may
% hand over 4-byte aligned.
% GCC stops at an option it does not know: -ffp-contract came with 4.6,
% -mincoming-stack-boundary with 4.4, and releases before R2014a support
% gcc 4.2 to 4.4 (Apple's 4.2).
% Hence GCC's version where the configuration gives it (MinGW's), else the release.
gcc = [];
if strcmpi(cc.Manufacturer, 'GNU') && ischar(cc.Version)
    gcc = sscanf(cc.Version, '%d.%d', [1 2]);
end
if numel(gcc) == 2
    since = @(major, minor) gcc(1) > major || (gcc(1) == major && gcc(2) >= minor);
else
    recent = ~verLessThan('matlab', '8.3');
    since = @(major, minor) recent;
end
options = {};
if since(4, 6)
    options{end + 1} = '-ffp-contract=off';
end
if x86
    options = [options, {'-msse2', '-mfpmath=sse'}];
    if strcmpi(cc.Manufacturer, 'GNU') && since(4, 4)   % not clang's option
        options{end + 1} = '-mincoming-stack-boundary=2';
    end
end
end

function flags = optionsFileFlags(variable, options)
% VARIABLE=$VARIABLE OPTIONS: the options after the options file's own.
if isempty(options)
    flags = {};
    return;
end
flags = {[variable '=$' variable sprintf(' %s', options{:})]};
end

function outdir = targetFolder(outdir)
% OUTDIR made if need be, as an absolute path.
if exist(absoluteName(outdir), 'dir')
    outdir = absolutePath(outdir);
    return;
end
if exist(absoluteName(outdir), 'file')
    error('halfmex:build', '%s is a file, not a folder: name a folder to build into.', outdir);
end
[made, message] = mkdir(outdir);
if ~made
    error('halfmex:build', 'Cannot make the folder %s (%s): name a folder you can write in.', ...
          outdir, message);
end
outdir = absolutePath(outdir);
end

function folder = freshFolder(outdir)
% A folder in OUTDIR that this call made, named so that no other has it.
for attempt = 1:10
    [~, name] = fileparts(tempname());
    folder = fullfile(outdir, ['.build_halfmex-' name]);
    [made, message] = mkdir(folder);
    if ~made
        error('halfmex:build', 'Cannot write in %s (%s): name a folder you can write in.', ...
              outdir, message);
    end
    if isempty(message)   % not there before
        return;
    end
end
error('halfmex:build', 'Cannot make a fresh build folder in %s: remove its .build_halfmex-* %s', ...
      outdir, 'folders and run build_halfmex again.');
end

function makeFolder(folder)
[made, message] = mkdir(folder);
if ~made
    error('halfmex:build', 'Cannot make %s (%s).', folder, message);
end
end

function names = listFiles(folder, pattern)
% The names of the files in FOLDER that match PATTERN, sorted. Octave's dir
% reads a folder's name as a pattern (a \ or [ in it is no longer itself);
% readdir takes it as it is.
if exist('readdir', 'builtin')
    names = readdir(folder)';
else
    entries = dir(folder);
    names = {entries(~[entries.isdir]).name};
end
names = sort(names(~cellfun(@isempty, regexp(names, pattern, 'once'))));
end

function copyFile(from, to, change)
% FROM's bytes (through CHANGE, on its text) into the new file TO, with
% the host's file functions: Octave's copyfile runs cp through a shell.
[in, message] = fopen(from, 'r');
if in < 0
    error('halfmex:build', 'Cannot read %s (%s).', from, message);
end
bytes = fread(in, Inf, '*uint8')';
fclose(in);
if nargin > 2
    bytes = uint8(change(char(bytes)));
end
[out, message] = fopen(to, 'w');
if out < 0
    error('halfmex:build', 'Cannot write %s (%s).', to, message);
end
written = fwrite(out, bytes, 'uint8');
if fclose(out) ~= 0 || written ~= numel(bytes)
    error('halfmex:build', ['Cannot write %s: the disk is full or a file size limit is ' ...
           'reached. Free some space, or build into a folder on another disk.'], to);
end
end

function replaceFile(from, to, outdir)
% FROM renamed to TO, which it replaces whole.
if exist('rename', 'builtin')
    [failed, message] = rename(from, to);
    if failed && ispc() && exist(to, 'file')
        unlink(to);   % Windows renames onto no existing file
        [failed, message] = rename(from, to);
    end
    moved = ~failed;
else
    [moved, message] = movefile(from, to, 'f');
end
if ~moved
    error('halfmex:build', ['Cannot put %s in %s (%s): it may now hold some new files beside ' ...
           'previous ones; run build_halfmex again.'], to, outdir, message);
end
end

function text = readText(file)
text = '';
in = fopen(file, 'r');
if in >= 0
    text = fread(in, Inf, '*char')';
    fclose(in);
end
end

function progress(varargin)
fprintf(varargin{:});
if isOctave()
    fflush(stdout);
end
end

function p = absoluteName(p)
% P as a name from the root, without resolving it.
if ispc()
    absolute = ~isempty(regexp(p, '^([A-Za-z]:)?[\\/]', 'once'));
else
    absolute = strncmp(p, '/', 1);
end
if ~absolute
    p = fullfile(pwd, p);
end
end

function p = absolutePath(p)
here = pwd;
cleanup = onCleanup(@() cd(here));
cd(p);
p = pwd;
end
