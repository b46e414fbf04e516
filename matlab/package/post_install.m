function post_install(desc)
% The help files of halfpack and halfmul, which the package ships with
% their help, tests and demos only, go beside the compiled functions: in
% one folder the compiled function comes first whatever the order of the
% package's folders on the path, and test and demo read the .m file.
% The folder is found by hand: dir's folder field is right only from
% Octave 6.2 on.
archdir = '';
entries = dir(desc.archprefix);
for k = 1:numel(entries)
    candidate = fullfile(desc.archprefix, entries(k).name);
    if entries(k).isdir && exist(fullfile(candidate, 'halfpack.oct'), 'file')
        archdir = candidate;
    end
end
if isempty(archdir)
    error('halfmex:install', 'halfpack.oct was not built in %s', desc.archprefix);
end
for name = {'halfpack.m', 'halfmul.m'}
    movefile(fullfile(desc.dir, name{1}), archdir);
end
end
