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
%   HALFMEX_FALLBACK_TEST('lengths'): packed lengths are exact, on this
%   host and with a 32-bit host's limit, and copies of the help files
%   whose size type is made 32 bits wide refuse every call of
%   tests/data/refused_calls.txt as a compiled 32-bit build does.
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
        if exist('OCTAVE_VERSION', 'builtin')
            results = check(results, 'the warning names what Octave builds with, not mex', ...
                            ~isempty(strfind(text, 'mkoctfile')) && ...
                            isempty(regexp(text, '\<mex\>', 'once')), text); %#ok<STREMP>
        end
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
            hidden = fullfile(compiledDir, [name '.oct']);
            if ~exist(hidden, 'file')
                hidden = fullfile(compiledDir, [name '.' mexext]);
            end
            results = check(results, [name ' warns halfmex:shadowed'], ...
                            strcmp(id, 'halfmex:shadowed'), id);
            results = check(results, [name ' names the file that hides and the one hidden'], ...
                            ~isempty(strfind(text, hider)) && ~isempty(strfind(text, hidden)), text); %#ok<STREMP>
        end
        % Then no more in the session: not after changes of folder and
        % path, nor after clear all, which forgets persistent variables.
        here = pwd;
        extra = tempname();
        mkdir(extra);
        later = {
            'a second call', @() 0
            'a change of folder', @() cd(tempdir())
            'a change of path', @() addpath(extra)
            'clear all', @() evalin('base', 'clear all')
        };
        for round = 1:3
            for k = 1:size(later, 1)
                feval(later{k, 2});
                for c = 1:size(calls, 1)
                    [id, text] = warningOf(calls{c, 2});
                    results = check(results, sprintf('%s warns once: none after %s (round %d)', ...
                                                     calls{c, 1}, later{k, 1}, round), ...
                                    isempty(id), text);
                end
            end
            cd(here);
            rmpath(extra);
        end
        rmdir(extra);
        addpath(compiledDir);
        results = check(results, 'the compiled functions once their folder comes first', ...
                        onPath('compiled'), which('halfpack'));
    case 'lengths'
        results = lengthCases(results, helpDir);
    otherwise
        error('halfmex_fallback_test:mode', 'unknown mode %s', mode);
end
finish(results, 'halfmex_fallback_test:failed', 'cases failed');
end

function results = lengthCases(results, helpDir)
% The row counts about each limit: a double rounds n(n+1)/2 from 2^27 on,
% 32-bit sizes end before 65536 and 64-bit ones before 2^32.
lengths = {
    % n           32-bit host           64-bit host
    65535,        '2147450880',         '2147450880'
    65536,        'too large',          '2147516416'
    2^27 + 1,     'too large',          '9007199456067585'
    2^32 - 1,     'too large',          '9223372034707292160'
    2^32,         'too large',          'too large'
    2^53,         'too large',          'too large'
};
work = tempname();
cleanup = onCleanup(@() rmdir(work, 's')); %#ok<NASGU>
% packedLength as a public function, with each width of size type.
for bits = [32 64]
    folder = fullfile(work, sprintf('bits%d', bits));
    mkdir(folder);
    copyfile(fullfile(helpDir, 'private', 'packedLength.m'), folder);
    writeHostBits(folder, bits);
    addpath(folder);
    for k = 1:size(lengths, 1)
        n = lengths{k, 1};
        want = lengths{k, 2 + (bits == 64)};
        got = packedLength(n);
        text = sprintf('%d', got);
        if got < 0
            text = 'too large';
        end
        results = check(results, sprintf('packedLength(%.17g) with %d-bit sizes', n, bits), ...
                        strcmp(text, want) && isa(got, 'int64'), text);
    end
    rmpath(folder);
    clear packedLength hostBits
end
% The help files themselves, as a 32-bit host runs them: its refusals are
% the compiled 32-bit build's.
folder = fullfile(work, 'host32');
mkdir(folder);
copyfile(fullfile(helpDir, '*.m'), folder);
mkdir(fullfile(folder, 'private'));
copyfile(fullfile(helpDir, 'private', '*.m'), fullfile(folder, 'private'));
writeHostBits(fullfile(folder, 'private'), 32);
warning('off', 'halfmex:notCompiled');
addpath(folder);
calls = halfmex_refused_calls(32);
for k = 1:size(calls, 1)
    [name, id, message, call] = calls{k, :};
    if exist('OCTAVE_VERSION', 'builtin')
        message = [strtok(id, ':') ': ' message];
    end
    got = 'accepted';
    try
        call();
    catch err
        got = sprintf('%s "%s"', err.identifier, err.message);
    end
    results = check(results, ['as a 32-bit host: ' name], ...
                    strcmp(got, sprintf('%s "%s"', id, message)), got);
end
rmpath(folder);
addpath(helpDir);
end

function writeHostBits(folder, bits)
fid = fopen(fullfile(folder, 'hostBits.m'), 'w');
fprintf(fid, 'function bits = hostBits()\nbits = %d;\nend\n', bits);
fclose(fid);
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
