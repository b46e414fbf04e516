function post_install(desc)
% Octave reads a MEX file's help only from the .m file of the same name in
% its own folder, so the help files of halfpack and halfmul, which the
% package ships with their help and tests only, go beside the compiled
% functions; in one folder the compiled function comes first.
% The folder is found by hand: dir's folder field is right only from
% Octave 6.2 on.
archdir = '';
entries = dir(desc.archprefix);
for k = 1:numel(entries)
    candidate = fullfile(desc.archprefix, entries(k).name);
    if entries(k).isdir && exist(fullfile(candidate, 'halfpack.mex'), 'file')
        archdir = candidate;
    end
end
if isempty(archdir)
    error('halfmex:install', 'halfpack.mex was not built in %s', desc.archprefix);
end
for name = {'halfpack.m', 'halfmul.m'}
    movefile(fullfile(desc.dir, name{1}), archdir);
end
end
