function halfmex_fallback_test(mode, compiledDir)
%HALFMEX_FALLBACK_TEST  The warnings of the help files' own code.
%   Each mode needs a fresh MATLAB or Octave session, since the warning
%   comes once per session:
%   HALFMEX_FALLBACK_TEST('once'): with nothing compiled on the path, the
%   first call warns halfmex:notCompiled and no later call of either
%   function warns again, through changes of folder and path and clear.
%   HALFMEX_FALLBACK_TEST('off'): warning('off', 'halfmex:notCompiled')
%   silences it.
%   HALFMEX_FALLBACK_TEST('shadowed', DIR): with the compiled functions in
%   DIR behind the help files on the path, each function warns
%   halfmex:shadowed once, naming the file that hides and the one hidden.
%   The help files are the ones on the path when it starts.

helpDir = fileparts(which('halfpack'));
results = struct('passed', 0, 'failed', 0);
switch mode
    case 'once'
        addpath(helpDir);  % so that changing folder keeps the help files in reach
        results = check(results, 'fallback on the path', onPath('fallback'), which('halfpack'));
        backtrace = warning('query', 'backtrace');
        [id, text] = warningOf(@() halfpack(2));
        results = check(results, 'the warning leaves the backtrace setting as it was', ...
                        isequal(warning('query', 'backtrace'), backtrace), '');
        results = check(results, 'the first call warns halfmex:notCompiled', ...
                        strcmp(id, 'halfmex:notCompiled'), id);
        results = check(results, 'the warning says how to build', ...
                        ~isempty(strfind(text, 'build_halfmex')), text); %#ok<STREMP>
        results = check(results, 'the warning names how to turn it off', ...
                        ~isempty(strfind(text, 'warning(''off'', ''halfmex:notCompiled'')')), text); %#ok<STREMP>
        % Then nothing more in the session, whatever happens in between.
        here = pwd;
        extra = tempname();
        mkdir(extra);
        later = {
            'the other function''s first call', @() 0
            'after a change of folder', @() cd(tempdir())
            'after a change of path', @() addpath(extra)
            'after clear functions', @() evalin('base', 'clear functions')
            'after clear all', @() evalin('base', 'clear all')
        };
        for k = 1:size(later, 1)
            feval(later{k, 2});
            [id1, text1] = warningOf(@() halfmul(halfpack(eye(2)), [1; 2]));
            [id2, text2] = warningOf(@() halfpack(1));
            results = check(results, ['no warning ' later{k, 1}], ...
                            isempty(id1) && isempty(id2), [text1 text2]);
        end
        cd(here);
        rmpath(extra);
        rmdir(extra);
    case 'off'
        warning('off', 'halfmex:notCompiled');
        results = check(results, 'fallback on the path', onPath('fallback'), which('halfpack'));
        [id, text] = warningOf(@() halfmul(halfpack([2 1; 1 3]), [1; 1]));
        results = check(results, 'silenced by its identifier', isempty(id), text);
        results = check(results, 'and still computing', ...
                        isequal(halfmul(halfpack([2 1; 1 3]), [1; 1]), [3; 4]), '');
    case 'shadowed'
        addpath(compiledDir);
        addpath(helpDir);
        results = check(results, 'fallback ahead of the compiled functions', ...
                        onPath('fallback'), which('halfpack'));
        calls = {'halfpack', @() halfpack(1); 'halfmul', @() halfmul(1, 1)};
        for k = 1:size(calls, 1)
            name = calls{k, 1};
            [id, text] = warningOf(calls{k, 2});
            hider = fullfile(helpDir, [name '.m']);
            hidden = fullfile(compiledDir, [name '.' mexext]);
            results = check(results, [name ' warns halfmex:shadowed'], ...
                            strcmp(id, 'halfmex:shadowed'), id);
            results = check(results, [name ' names the file that hides and the one hidden'], ...
                            ~isempty(strfind(text, hider)) && ~isempty(strfind(text, hidden)), text); %#ok<STREMP>
            [id, text] = warningOf(calls{k, 2});
            results = check(results, [name ' warns once'], isempty(id), text);
        end
        addpath(compiledDir);
        results = check(results, 'the compiled functions once their folder comes first', ...
                        onPath('compiled'), which('halfpack'));
    otherwise
        error('halfmex_fallback_test:mode', 'unknown mode %s', mode);
end
fprintf('%d passed, %d failed\n', results.passed, results.failed);
if results.failed > 0
    error('halfmex_fallback_test:failed', '%d cases failed', results.failed);
end
end

function ok = onPath(kind)
codes = struct('fallback', 2, 'compiled', 3);
ok = exist('halfpack') == codes.(kind) && exist('halfmul') == codes.(kind); %#ok<EXIST>
end

function [id, text] = warningOf(call)
% The identifier and text of the last warning that CALL raised, or ''.
lastwarn('');
call();
[text, id] = lastwarn();
end

function results = check(results, name, ok, detail)
if ok
    results.passed = results.passed + 1;
else
    results.failed = results.failed + 1;
    fprintf('FAILED %s: %s\n', name, detail);
end
end
