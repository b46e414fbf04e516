function varargout = mex(varargin)
%MEX  MATLAB's mex, as the release, architecture and compiler that the
%   stand-in plays (STANDINSTATE) have it, for build_halfmex's MATLAB
%   branch.
%   Octave reads mex.getCompilerConfigurations(LANG, LIST) as a call of
%   mex with no arguments, then a field of its result called with
%   (LANG, LIST): so without arguments this returns a struct whose field
%   getCompilerConfigurations is that function.
%   MEX(ARGS...) takes the arguments as that release's mex receives them
%   (through /bin/sh or mex.bat before R2014a), refuses what it would
%   refuse, sets the options file's variables from NAME=value arguments,
%   and records the call. Where the options file's compiler runs here
%   (32-bit MinGW) it builds the MEX file from those arguments; elsewhere
%   it writes a file of that name.
if nargin == 0
    varargout{1} = struct('getCompilerConfigurations', @getCompilerConfigurations);
    return;
end
state = standinState();
model = state.OptionsFile;
if isempty(model)
    error('MATLAB:mex:NoCompilerFound', ['No supported compiler was found. ' ...
          'Run mex -setup to choose one.']);
end
call = struct('Args', {passArguments(varargin, state)}, 'Vars', model.Vars, 'Sources', {{}}, ...
              'Includes', {{}}, 'Outdir', '', 'Output', '', 'Api', '', 'File', '');
call = parseArguments(call, state);
state.Calls{end + 1} = call;
standinState(state);
if ~isempty(model.Missing)
    error('MATLAB:mex:Error', '%s', model.Missing);
end
if model.Runs
    realBuild(call, model, state);
else
    % A file where the MEX file would be, as the build leaves one.
    fid = fopen(call.File, 'w');
    fprintf(fid, 'a stand-in of %s\n', call.File);
    fclose(fid);
end
end

function cc = getCompilerConfigurations(lang, list)
% The chosen configuration. Before R2014a asking when none is chosen is an
% error; from R2014a the answer is empty.
state = standinState();
if ~any(strcmp(lang, {'Any', 'C', 'C++', 'CPP', 'Fortran'})) || ~strcmp(list, 'Selected')
    error('MATLAB:CompilerConfiguration:InvalidInput', ...
          'The stand-in answers (''C++'', ''Selected'') and the like, not (%s, %s).', lang, list);
end
if isempty(state.Config)
    if releaseNumber(state) < 8.03
        error('MATLAB:CompilerConfiguration:NoSelectedOptionsFile', ...
              'The options file for building MEX files is not found. Use ''mex -setup''.');
    end
    cc = struct([]);
    return;
end
cc = state.Config;
end

function call = parseArguments(call, state)
% What this release's mex takes: options, NAME=value, sources by extension.
args = call.Args;
release = releaseNumber(state);
k = 1;
while k <= numel(args)
    a = args{k};
    if any(strcmp(a, {'-largeArrayDims', '-compatibleArrayDims'})) || ...
       (release >= 9.04 && any(strcmp(a, {'-R2017b', '-R2018a'})))
        if ~isempty(call.Api)
            error('MATLAB:mex:Error', 'Both %s and %s given.', call.Api, a);
        end
        call.Api = a;
    elseif strcmp(a, '-silent') && release >= 8.03
        % R2014a's mex and later only
    elseif any(strcmp(a, {'-outdir', '-output'})) && k < numel(args)
        k = k + 1;
        call.(upperFirst(a(2:end))) = args{k};
    elseif strncmp(a, '-I', 2) && numel(a) > 2
        call.Includes{end + 1} = a(3:end);
    elseif ~isempty(regexp(a, '^[A-Za-z_]\w*=', 'once'))
        name = a(1:find(a == '=', 1) - 1);
        call.Vars.(name) = expandVariables(a(numel(name) + 2:end), call.Vars);
    elseif a(1) ~= '-' && ~isempty(regexp(a, '\.(c|cpp|cxx|cc)$', 'once'))
        if ~exist(a, 'file')
            error('MATLAB:mex:Error', 'Cannot find the source file %s.', a);
        end
        call.Sources{end + 1} = a;
    else
        error('MATLAB:mex:Error', 'Unknown MEX argument ''%s''.', a);
    end
    k = k + 1;
end
if isempty(call.Sources)
    error('MATLAB:mex:Error', 'No source file given.');
end
if ~isempty(call.Outdir) && ~exist(call.Outdir, 'dir')
    error('MATLAB:mex:Error', 'The output folder %s does not exist.', call.Outdir);
end
if isempty(call.Output)
    [~, call.Output] = fileparts(call.Sources{1});
end
call.File = fullfile(call.Outdir, [call.Output '.' mexext()]);
end

function s = upperFirst(s)
s(1) = upper(s(1));
end

function value = expandVariables(value, vars)
% $NAME and ${NAME} stand for the options file's variable (empty if none).
[names, rest] = regexp(value, '\$(\w+|\{\w+\})', 'tokens', 'split');
value = rest{1};
for k = 1:numel(names)
    name = strrep(strrep(names{k}{1}, '{', ''), '}', '');
    known = '';
    if isfield(vars, name)
        known = vars.(name);
    end
    value = [value known rest{k + 1}]; %#ok<AGROW>
end
end
