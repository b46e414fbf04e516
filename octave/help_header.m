function help_header(helpFile, header)
%HELP_HEADER  Writes the help text of the help file HELPFILE, exactly as
%   Octave's help shows it for that file, into the C++ header HEADER as the
%   string literal HALFMEX_HELP, the doc string of a native function
%   (DEFUN_DLD). Octave shows a .oct function's help from that string only,
%   so the help files stay the one source of the help text.
% Octave reads the file only by an absolute name.
[text, format] = get_help_text_from_file(make_absolute_filename(helpFile));
if isempty(text) || ~strcmp(format, 'plain text')
    error('halfmex:build', 'no plain-text help in %s', helpFile);
end
% A C string literal, one line of help per source line.
text = strrep(text, '\', '\\');
text = strrep(text, '"', '\"');
text = strrep(text, '?', '\?');   % no trigraphs
text = strrep(text, sprintf('\t'), '\t');
lines = strsplit(text, "\n", "CollapseDelimiters", false);
if isempty(lines{end})
    lines(end) = [];
    ends = repmat({'\n'}, size(lines));
else
    ends = [repmat({'\n'}, 1, numel(lines) - 1), {''}];
end
[~, name, ext] = fileparts(helpFile);
fid = fopen(header, 'w');
if fid < 0
    error('halfmex:build', 'cannot write %s', header);
end
fprintf(fid, '// The help text of %s%s, written by help_header.m at build time.\n', name, ext);
fprintf(fid, '#define HALFMEX_HELP \\\n');
for k = 1:numel(lines)
    fprintf(fid, '    "%s%s"%s\n', lines{k}, ends{k}, repmat(' \', 1, k < numel(lines)));
end
fclose(fid);
end
