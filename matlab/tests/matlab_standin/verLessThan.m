function tf = verLessThan(toolbox, version)
%VERLESSTHAN  MATLAB's, for the release the stand-in plays.
if ~strcmp(toolbox, 'matlab')
    error('MATLAB:verLessThan:missingToolbox', 'The stand-in knows only MATLAB, not %s.', toolbox);
end
wanted = sscanf(version, '%d.%d.%d')';
have = [standinState().Version, zeros(1, 3)];
wanted = [wanted, zeros(1, 3 - numel(wanted))];
have = have(1:3);
differ = find(have ~= wanted, 1);
tf = ~isempty(differ) && have(differ) < wanted(differ);
end
