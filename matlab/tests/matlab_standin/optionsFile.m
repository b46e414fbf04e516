function model = optionsFile(family, arch)
%OPTIONSFILE  The stand-in's options file of a compiler family on ARCH, as
%   mex reads it: Compiler, the variables it sets (Vars), those its compile
%   step reads in their order on the command line (CompileVars) and the
%   one for compiler flags among them (FlagsVar), the variables of its link
%   step (LinkVars), whether the compiler runs here (Runs: only 32-bit
%   MinGW, i686-w64-mingw32-g++; x86_64 MinGW is not installed, so 64-bit
%   MinGW cases check the arguments only) and what mex says when it
%   cannot run it (Missing). The flags are the kind each family's options
%   file sets, not any release's exact ones.
model = struct('Compiler', '', 'Vars', struct(), 'CompileVars', {{}}, 'FlagsVar', '', ...
               'LinkVars', {{}}, 'Runs', false, 'Missing', '');
bits = '-m64';
if any(strcmp(arch, {'win32', 'glnx86', 'maci'}))
    bits = '-m32';
end
switch family
    case {'msvc', 'msvc-missing', 'intel', 'watcom'}
        compilers = struct('msvc', 'cl', 'msvc_missing', 'cl', 'intel', 'icl', 'watcom', 'wpp386');
        model.Compiler = compilers.(strrep(family, '-', '_'));
        model.Vars.COMPFLAGS = '/c /GR /W3 /EHs /nologo /MD';
        model.Vars.OPTIMFLAGS = '/O2 /Oy- /DNDEBUG';
        model.Vars.LINKFLAGS = '/dll /export:mexFunction';
        model.CompileVars = {'COMPFLAGS', 'OPTIMFLAGS'};
        model.FlagsVar = 'COMPFLAGS';
        model.LinkVars = {'LINKFLAGS'};
        if strcmp(family, 'msvc-missing')
            model.Missing = ['''cl.exe'' is not recognized as an internal or external command, ' ...
                             'operable program or batch file.'];
        end
    case 'mingw'
        prefix = 'x86_64';
        if strcmp(arch, 'win32')
            prefix = 'i686';
        end
        model.Compiler = [prefix '-w64-mingw32-g++'];
        model.Vars.COMPDEFINES = [bits ' -DMATLAB_MEX_FILE'];
        model.Vars.CXXFLAGS = '-fexceptions -fno-omit-frame-pointer';
        model.Vars.CXXOPTIMFLAGS = '-O2 -fwrapv -DNDEBUG';
        model.Vars.LDFLAGS = [bits ' -Wl,--no-undefined -shared'];
        model.Vars.LINKSTATIC = '-static-libgcc -static-libstdc++ -static';
        model.CompileVars = {'COMPDEFINES', 'CXXFLAGS', 'CXXOPTIMFLAGS'};
        model.FlagsVar = 'CXXFLAGS';
        model.LinkVars = {'LDFLAGS', 'LINKSTATIC'};
        model.Runs = strcmp(arch, 'win32');
    case {'gcc', 'xcode', 'icpc'}
        compilers = struct('gcc', 'g++', 'xcode', 'clang++', 'icpc', 'icpc');
        model.Compiler = compilers.(family);
        model.Vars.CXXFLAGS = '-fexceptions -fPIC -fno-omit-frame-pointer -pthread';
        if ~strcmp(family, 'gcc')
            machine = struct('maci', 'i386', 'maci64', 'x86_64', 'maca64', 'arm64');
            model.Vars.CXXFLAGS = ['-fno-common -arch ' machine.(arch) ' -fexceptions'];
        end
        model.Vars.CXXOPTIMFLAGS = '-O2 -DNDEBUG';
        model.Vars.LDFLAGS = '-pthread -shared';
        model.CompileVars = {'CXXFLAGS', 'CXXOPTIMFLAGS'};
        model.FlagsVar = 'CXXFLAGS';
        model.LinkVars = {'LDFLAGS'};
    case 'lcc'
        model.Compiler = 'lcc';
        model.Vars.COMPFLAGS = '-c -Zp8 -DMATLAB_MEX_FILE -noregistrylookup';
        model.CompileVars = {'COMPFLAGS'};
        model.FlagsVar = 'COMPFLAGS';
    otherwise
        error('optionsFile:family', 'no options file for %s', family);
end
end
