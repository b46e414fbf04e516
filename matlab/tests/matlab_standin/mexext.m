function ext = mexext()
%MEXEXT  MATLAB's, on the architecture the stand-in plays.
exts = struct('win32', 'mexw32', 'win64', 'mexw64', 'glnx86', 'mexglx', 'glnxa64', 'mexa64', ...
              'maci', 'mexmaci', 'maci64', 'mexmaci64', 'maca64', 'mexmaca64');
ext = exts.(standinState().Arch);
end
