function realBuild(call, model, state)
%REALBUILD  The MEX file built as the options file builds it: each source
%   compiled with the compile variables' flags, MATLAB's include folder
%   (the stand-in host's) and the call's own, then linked with the link
%   variables, the host's libmx and libmex, and a module-definition file
%   that exports only mexFunction. Objects are kept by their command line
%   in the stand-in's cache, so equal commands compile once; the rest
%   compile in parallel.
flags = {};
for v = model.CompileVars
    flags = [flags, words(call.Vars.(v{1}))]; %#ok<AGROW>
end
includes = strcat('-I', [{state.Host.Include}, call.Includes]);
objects = cell(size(call.Sources));
script = {};
logs = {};
for k = 1:numel(call.Sources)
    command = [{model.Compiler, '-c'}, flags, includes, call.Sources(k)];
    line = sprintf(' %s', command{:});
    objects{k} = fullfile(state.Cache, [hash('md5', line) '.o']);
    if ~exist(objects{k}, 'file')
        logs{end + 1} = [objects{k} '.log']; %#ok<AGROW>
        script{end + 1} = sprintf('{ %s -o %s.part >%s 2>&1 && mv %s.part %s; } &', ...
                                  quoteAll(command), shellQuote(objects{k}), ...
                                  shellQuote(logs{end}), shellQuote(objects{k}), ...
                                  shellQuote(objects{k})); %#ok<AGROW>
    end
end
if ~isempty(script)
    system(sprintf('%s\nwait', sprintf('%s\n', script{:})));
    failed = {};
    for k = 1:numel(logs)
        if ~exist(logs{k}(1:end - 4), 'file')
            failed{end + 1} = fileread(logs{k}); %#ok<AGROW>
        end
    end
    if ~isempty(failed)
        error('MATLAB:mex:Error', '%s', failed{:});
    end
end
link = {};
for v = model.LinkVars
    link = [link, words(call.Vars.(v{1}))]; %#ok<AGROW>
end
command = [{model.Compiler}, link, objects, {fullfile(state.Host.Plugins, 'libmx.dll'), ...
           fullfile(state.Host.Plugins, 'libmex.dll'), state.Host.Def, '-o', call.File}];
[status, out] = system([quoteAll(command) ' 2>&1']);
if status ~= 0
    error('MATLAB:mex:Error', 'Linking %s failed:\n%s', call.File, out);
end
end

function w = words(s)
w = regexp(strtrim(s), '\s+', 'split');
w = w(~cellfun(@isempty, w));
end

function line = quoteAll(words)
line = strjoin(cellfun(@shellQuote, words, 'UniformOutput', false), ' ');
end
