function argv = windowsArgv(line)
%WINDOWSARGV  LINE split into arguments as the Microsoft C runtime splits
%   a command line: blanks separate arguments outside double quotes, a
%   quote toggles quoting, 2n backslashes before a quote are n backslashes
%   and 2n+1 are n and a literal quote, other backslashes are literal.
argv = {};
k = 1;
n = numel(line);
while true
    while k <= n && any(line(k) == sprintf(' \t'))
        k = k + 1;
    end
    if k > n
        break;
    end
    arg = '';
    quoted = false;
    while k <= n && (quoted || ~any(line(k) == sprintf(' \t')))
        if line(k) == '\'
            m = 0;
            while k <= n && line(k) == '\'
                m = m + 1;
                k = k + 1;
            end
            if k <= n && line(k) == '"'
                arg = [arg repmat('\', 1, floor(m / 2))]; %#ok<AGROW>
                if mod(m, 2) == 1
                    arg = [arg '"']; %#ok<AGROW>
                    k = k + 1;
                end
            else
                arg = [arg repmat('\', 1, m)]; %#ok<AGROW>
            end
        elseif line(k) == '"'
            quoted = ~quoted;
            k = k + 1;
        else
            arg = [arg line(k)]; %#ok<AGROW>
            k = k + 1;
        end
    end
    argv{end + 1} = arg; %#ok<AGROW>
end
end
