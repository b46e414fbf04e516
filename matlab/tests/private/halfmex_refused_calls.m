function calls = halfmex_refused_calls(bits)
%HALFMEX_REFUSED_CALLS  The refused calls of tests/data/refused_calls.txt,
%   which the C++ suite reads too.
%   CALLS = HALFMEX_REFUSED_CALLS(BITS) returns one row per call that
%   applies to functions whose sizes are BITS wide (32 or 64): the call as
%   the table writes it, its identifier, its whole message, and a function
%   handle that makes the call with the halfpack or halfmul on the path
%   when it runs. A line that the table's format does not allow raises
%   halfmex_test:data.
file = halfmex_data_file('refused_calls.txt');
kinds = cell(0, 2);
rows = cell(0, 4);
lines = regexp(fileread(file), '[^\r\n]+', 'match');
for k = 1:numel(lines)
    line = lines{k};
    if line(1) == '#'
        continue;
    end
    fields = regexp(line, ' \| ', 'split');
    if numel(fields) == 3 && strcmp(fields{1}, 'kind')
        kinds(end + 1, :) = fields(2:3); %#ok<AGROW>
    elseif numel(fields) == 4 && any(strcmp(fields{1}, {'any', '32-bit', '64-bit'}))
        rows(end + 1, :) = fields; %#ok<AGROW>
    else
        error('halfmex_test:data', '%s: neither a call nor a kind: %s', file, line);
    end
end
calls = cell(0, 4);
for k = 1:size(rows, 1)
    [builds, call, id, message] = rows{k, :};
    if ~strcmp(builds, 'any') && ~strcmp(builds, sprintf('%d-bit', bits))
        continue;
    end
    if isempty(strfind(call, 'KIND')) %#ok<STREMP>
        calls(end + 1, :) = {call, id, message, @() makeCall(call)}; %#ok<AGROW>
        continue;
    end
    for j = 1:size(kinds, 1)
        each = strrep(call, 'KIND', kinds{j, 1});
        calls(end + 1, :) = {each, id, strrep(message, 'KIND', kinds{j, 2}), ...
                             @() makeCall(each)}; %#ok<AGROW>
    end
end
end

function varargout = makeCall(call)
% The call, with as many outputs as the table asks for; what it returns
% is passed on, so that an accepted call shows its result.
two = '[a, b] = ';
outputs = 1 + strncmp(call, two, numel(two));
if outputs == 2
    call = call(numel(two) + 1:end);
end
parts = regexp(call, '^(\w+)\((.*)\)$', 'tokens', 'once');
if numel(parts) ~= 2
    error('halfmex_test:data', 'not a call: %s', call);
end
inputs = made(parts{2});
% A handle, not feval, which an inline input would take as its own method.
fn = str2func(parts{1});
if outputs == 1
    [varargout{1:nargout}] = fn(inputs{:});
else
    [a, b] = fn(inputs{:});
    varargout = {a, b};
end
end

function inputs = made(text)
% The inputs, made as the host makes them; Octave warns that inline is
% obsolete, and both hosts still have it.
state = warning('off', 'all');
try
    inputs = eval(['{' text '};']);
catch err
    warning(state);
    rethrow(err);
end
warning(state);
end
