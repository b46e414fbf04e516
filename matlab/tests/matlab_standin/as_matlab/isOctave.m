function tf = isOctave()
%ISOCTAVE  The stand-in's answer, MATLAB's: false. The stand-in's copy of
%   build_halfmex finds it in its private folder, in place of the shipped
%   helper.
tf = false;
end
