function noticeFallback(name, helpFile)
%NOTICEFALLBACK  Called by the help file HELPFILE (without .m) of NAME when
%   it runs in place of the compiled function. Warns once per session that
%   nothing is compiled, or, once per session and function, that a
%   compiled NAME elsewhere on the path is hidden behind the help file.
% Both marks are kept through clear all; the path is searched again only
% when the folders change.
persistent seen
warned = getappdata(0, 'halfmex_shadowed');
if isstruct(warned) && isfield(warned, name)
    return;
end
where = [pwd pathsep path];
if isstruct(seen) && isfield(seen, name) && strcmp(seen.(name), where)
    return;
end
seen.(name) = where;
host = 'MATLAB';
needs = 'a C++ compiler that mex can use';
if exist('OCTAVE_VERSION', 'builtin')
    host = 'Octave';
    needs = 'Octave''s development files, with mkoctfile, and a C++ compiler';
end
me = [helpFile '.m'];
hidden = compiledElsewhere(name, fileparts(me));
% The user's call is the place to show, not this function's insides.
backtrace = warning('query', 'backtrace');
warning('off', 'backtrace');
restore = onCleanup(@() warning(backtrace.state, 'backtrace')); %#ok<NASGU>
if ~isempty(hidden)
    warned.(name) = true;
    setappdata(0, 'halfmex_shadowed', warned);
    warning('halfmex:shadowed', ...
            ['%s comes before the compiled %s on the path and hides it, so %s runs ' ...
             'as %s code (the same results, but slower). Put that folder first ' ...
             '(addpath(''%s'')), or run build_halfmex to compile beside this file.'], ...
            me, hidden, name, host, fileparts(hidden));
elseif ~isappdata(0, 'halfmex_notCompiled')
    % Shared by halfpack and halfmul, and kept through clear all.
    setappdata(0, 'halfmex_notCompiled', true);
    warning('halfmex:notCompiled', ...
            ['halfpack and halfmul are not compiled for this host, so they run as %s ' ...
             'code: the same results, but halfmul is tens to a few hundred times slower. ' ...
             'Run build_halfmex once to compile them (it needs %s). This warning comes ' ...
             'once per session; warning(''off'', ''halfmex:notCompiled'') turns it off.'], ...
            host, needs);
end
end

function file = compiledElsewhere(name, here)
% The first compiled NAME on the path outside the folder HERE, or '': a MEX
% file, or in Octave also a native function (.oct), which Octave builds.
compiled = {[name '.' mexext]};
if exist('OCTAVE_VERSION', 'builtin')
    compiled{end + 1} = [name '.oct'];
    found = file_in_loadpath(compiled, 'all');   % in path order
else
    found = which(name, '-all');
end
file = '';
for k = 1:numel(found)
    [folder, base, ext] = fileparts(found{k});
    if any(strcmp([base ext], compiled)) && ~strcmp(folder, here)
        file = found{k};
        return;
    end
end
end
