function text = describeArray(a)
%DESCRIBEARRAY  How a refusal names the kind of A: "an int32 array",
%   "a sparse complex double array", "a function handle", "a
%   containers.Map object". The compiled functions tell arrays from other
%   values by the class name alone, so this does too.
cls = class(a);
switch cls
    case 'function_handle'
        text = 'a function handle';
        return;
    case 'inline'
        text = 'an inline function';
        return;
    case {'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', ...
          'int64', 'uint64', 'logical', 'char', 'cell', 'struct'}
        words = [cls ' array'];
    otherwise
        words = [cls ' object'];
end
if isnumeric(a) && ~isreal(a)
    words = ['complex ' words];
end
if issparse(a)
    words = ['sparse ' words];
end
if any(words(1) == 'aeio')
    text = ['an ' words];
else
    text = ['a ' words];
end
end
