function [name, maxsize, endian] = computer(arch)
%COMPUTER  MATLAB's, on the architecture the stand-in plays.
a = standinState().Arch;
if nargin > 0
    if ~strcmp(arch, 'arch')
        error('MATLAB:computer:badInput', 'The stand-in knows computer(''arch'') only.');
    end
    name = a;
    return;
end
names = struct('win32', 'PCWIN', 'win64', 'PCWIN64', 'glnx86', 'GLNX86', 'glnxa64', 'GLNXA64', ...
               'maci', 'MACI', 'maci64', 'MACI64', 'maca64', 'MACA64');
name = names.(a);
maxsize = 2^48 - 1;
if any(strcmp(a, {'win32', 'glnx86', 'maci'}))
    maxsize = 2^31 - 1;
end
endian = 'L';
end
