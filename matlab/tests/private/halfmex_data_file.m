function file = halfmex_data_file(name)
%HALFMEX_DATA_FILE  The path of one of the tests' data files (tests/data
%   in the source tree; beside the suite in the installed package), or an
%   error halfmex_test:data naming where it looked.
here = fileparts(mfilename('fullpath'));   % the suite's private/
places = {fullfile(fileparts(fileparts(fileparts(here))), 'tests', 'data', name), ...
          fullfile(fileparts(here), name)};
for k = 1:numel(places)
    if exist(places{k}, 'file')
        file = places{k};
        return;
    end
end
error('halfmex_test:data', 'the data file %s is in neither %s nor %s', name, places{:});
end
