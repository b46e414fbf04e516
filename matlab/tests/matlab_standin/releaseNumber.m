function n = releaseNumber(state)
%RELEASENUMBER  The stand-in's release as one number: 7.10 for R2010a,
%   8.03 for R2014a, 24.01 for R2024a.
n = state.Version(1) + state.Version(2) / 100;
end
