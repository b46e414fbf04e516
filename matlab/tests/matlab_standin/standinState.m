function s = standinState(s)
%STANDINSTATE  The MATLAB that the stand-in plays for the running case:
%   its release (Release, Version as [major minor]), architecture (Arch),
%   the compiler configuration that mex -setup chose (Config, [] for none)
%   with its options file (OptionsFile, see OPTIONSFILE), where the real
%   builds find their host (Host: Include, Plugins, Def) and keep their
%   objects (Cache), and what mex was asked (Calls).
%   STANDINSTATE(S) sets it; S = STANDINSTATE returns it.
persistent state
if nargin > 0
    state = s;
end
s = state;
end
