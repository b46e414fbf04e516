function args = passArguments(args, state)
%PASSARGUMENTS  The arguments as the release's mex receives them. From
%   R2014a mex takes them as they are. Before, on Linux and macOS, mex
%   puts each in double quotes on a /bin/sh command line (so $NAME is the
%   shell's variable, empty here, and \$ a $), and on Windows in double
%   quotes on mex.bat's command line, which Perl splits by the C runtime's
%   rules.
if releaseNumber(state) >= 8.03
    return;
end
line = sprintf(' "%s"', args{:});
if strncmp(state.Arch, 'win', 3)
    if any(line(2:end - 1) == '%')
        error('standin:mex', 'cmd.exe would expand %% in %s', line);
    end
    args = windowsArgv(line);
    return;
end
if any(line == sprintf('\n'))
    error('standin:mex', 'an argument holds a line break');
end
script = [tempname() '.sh'];
fid = fopen(script, 'w');
fprintf(fid, 'printf ''%%s\\n''%s\n', line);
fclose(fid);
[status, out] = system(['env -i /bin/sh ' shellQuote(script)]);
delete(script);
if status ~= 0
    error('standin:mex', '/bin/sh could not run%s:\n%s', line, out);
end
args = regexp(out, '\n', 'split');
args = args(1:end - 1);
end
