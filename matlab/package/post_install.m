function post_install(desc)
% The help files of halfpack and halfmul must sit beside the compiled
% functions: in one folder a MEX file takes precedence over its .m file,
% across folders the earlier folder on the path wins.
compiled = dir(fullfile(desc.archprefix, '*', 'halfpack.mex'));
if isempty(compiled)
    error('halfmex:install', 'halfpack.mex was not built');
end
archdir = compiled(1).folder;
for name = {'halfpack.m', 'halfmul.m'}
    movefile(fullfile(desc.dir, name{1}), archdir);
end
end
