function outdir = build_halfmex(outdir)
%BUILD_HALFMEX  Compile halfpack and halfmul with this host's own compiler.
%   BUILD_HALFMEX compiles both functions into the folder of this script,
%   beside their help files; add that folder to the path to use them.
%   BUILD_HALFMEX(DIR) compiles them into DIR and copies there the help
%   files and what their demos use (HALFMUL_REFERENCE), so that DIR alone
%   on the path is enough. OUTDIR = BUILD_HALFMEX(...) returns the folder.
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
%   It works in MATLAB (with any C++ compiler that mex -setup C++ offers)
%   and in GNU Octave (which needs its development files, for example the
%   Debian package liboctave-dev), from and into folders whose names have
%   spaces. A failed compilation raises an error that carries the
%   compiler's messages.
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
if ~exist(outdir, 'dir')
    mkdir(outdir);
end
outdir = absolutePath(outdir);

core = fullfile(root, 'core');
coreSources = dir(fullfile(core, '*.cpp'));
coreSources = cellfun(@(f) fullfile(core, f), {coreSources.name}, 'UniformOutput', false);
includes = {['-I' core], ['-I' fullfile(root, 'gateway')]};
names = {'halfpack', 'halfmul'};
gateways = cellfun(@(f) fullfile(root, 'mex', [f '.cpp']), names, 'UniformOutput', false);

% A loaded compiled function is locked on Windows, and every host keeps
% the function it found: let both go before their files are replaced.
clear(names{:});
if isOctave()
    buildInOctave(outdir, names, here, root, coreSources, includes);
else
    buildInMatlab(outdir, names, gateways, coreSources, includes);
end

if ~strcmp(outdir, absolutePath(here))
    % The help files, and what their demos call.
    for file = [strcat(names, '.m'), {'halfmul_reference.m'}]
        copyfile(fullfile(here, file{1}), outdir);
    end
    % The help files' own code needs its helpers beside it.
    if ~exist(fullfile(outdir, 'private'), 'dir')
        mkdir(fullfile(outdir, 'private'));
    end
    copyfile(fullfile(here, 'private', '*.m'), fullfile(outdir, 'private'));
end
% So that the next call finds the new files, not what was loaded before.
clear(names{:});
rehash;
fprintf('halfpack and halfmul are built in %s\n', outdir);
if nargout == 0
    clear outdir
end
end

function buildInOctave(outdir, names, here, root, coreSources, includes)
% Octave gets native functions (octave/NAME.cc, DEFUN_DLD), which read
% their inputs where they are and write Octave's own output array; MATLAB
% gets the MEX gateways. A native function's help is the text of its help
% file, compiled in (octave/help_header.m writes it as a header): Octave
% reads a .oct file's help from the file alone, and a .m beside it only
% for test and demo. Each source is compiled once, and each function links
% its gateway with the shared objects. mkoctfile quotes every path it is
% given except the output of a link, so every step runs in the folder it
% writes to and names its output without a folder.
flags = octaveFlags();
objdir = tempname();
mkdir(objdir);
start = pwd;
cleanup = onCleanup(@() leave(start, objdir)); %#ok<NASGU>
cd(objdir);
writeHelpHeaders(names, here, root, objdir);
gateways = cellfun(@(f) fullfile(root, 'octave', [f '.cc']), names, 'UniformOutput', false);
sources = [gateways, coreSources];
objects = cell(size(sources));
for k = 1:numel(sources)
    [~, stem] = fileparts(sources{k});
    objects{k} = fullfile(objdir, [stem '.o']);
    % Only the gateways include the help headers written here; the core's
    % command lines stay the same from build to build.
    own = includes;
    if k <= numel(gateways)
        own = [includes, {['-I' objdir]}];
    end
    runMkoctfile('Compiling', sources{k}, [{'-c'}, own, flags, {'-o', [stem '.o'], sources{k}}]);
end
cd(outdir);
for k = 1:numel(names)
    runMkoctfile('Linking', names{k}, ...
              [{'-o', [names{k} '.oct'], objects{k}}, objects(numel(names) + 1:end)]);
end
end

function writeHelpHeaders(names, here, root, objdir)
% NAME_help.h for each function, from the help file NAME.m here.
writer = fullfile(root, 'octave');
addpath(writer);
restore = onCleanup(@() rmpath(writer)); %#ok<NASGU>
for k = 1:numel(names)
    help_header(fullfile(here, [names{k} '.m']), fullfile(objdir, [names{k} '_help.h']));
end
end

function runMkoctfile(doing, what, args)
% Octave's mkoctfile, with the compiler's messages (its standard error
% too) in the error report.
bindir = feval('__octave_config_info__', 'bindir');
cmd = ['"' fullfile(bindir, 'mkoctfile') '"'];
for k = 1:numel(args)
    cmd = [cmd ' "' args{k} '"']; %#ok<AGROW>
end
[status, output] = system([cmd ' 2>&1']);
if status ~= 0
    error('halfmex:build', '%s %s failed:\n%s', doing, what, output);
end
end

function leave(start, objdir)
% Back to where the build started, and the objects removed without the
% question that Octave asks before it removes a folder's contents.
cd(start);
ask = confirm_recursive_rmdir(false);
rmdir(objdir, 's');
confirm_recursive_rmdir(ask);
end

function flags = octaveFlags()
% Octave compiles with GCC or clang (MinGW on Windows). Products are
% rounded before they are added; 32-bit x86 computes doubles in SSE2, not
% in x87 registers, on a stack that the host may hand over 4-byte aligned.
flags = {'-ffp-contract=off'};
if ~isempty(regexp(computer(), '^i[3-7]86-', 'once'))
    flags = [flags, {'-msse2', '-mfpmath=sse'}];
    [~, cxx] = system(['"' fullfile(feval('__octave_config_info__', 'bindir'), 'mkoctfile') ...
                       '" -p CXX']);
    if isempty(strfind(cxx, 'clang')) %#ok<STREMP> clang has no such option
        flags{end + 1} = '-mincoming-stack-boundary=2';
    end
end
end

function buildInMatlab(outdir, names, gateways, coreSources, includes)
cc = selectedCompiler();
args = [matlabApiFlag(), matlabCompilerFlags(cc)];
if ~verLessThan('matlab', '8.3')   % -silent came with R2014a's mex
    args{end + 1} = '-silent';
end
for k = 1:numel(names)
    % Function syntax, one argument each: mex quotes the paths itself.
    call = [args, {'-outdir', outdir, '-output', names{k}}, includes, gateways(k), coreSources];
    try
        mex(call{:});
    catch err
        error('halfmex:build', ['Compiling %s with %s failed:\n%s\nMend what these ' ...
               'messages name, or run %s and choose another compiler.'], ...
              names{k}, cc.Name, err.message, setupCommand());
    end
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
% Before R2014a mex hands its arguments to /bin/sh on Linux and macOS,
% where $VARIABLE would be the shell's (empty), so the $ is escaped there.
if isempty(options)
    flags = {};
    return;
end
dollar = '$';
if verLessThan('matlab', '8.3') && ~strncmp(computer('arch'), 'win', 3)
    dollar = '\$';
end
flags = {[variable '=' dollar variable sprintf(' %s', options{:})]};
end

function p = absolutePath(p)
here = pwd;
cleanup = onCleanup(@() cd(here));
cd(p);
p = pwd;
end
