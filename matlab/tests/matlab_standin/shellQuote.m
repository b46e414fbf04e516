function q = shellQuote(s)
%SHELLQUOTE  S as one word of a /bin/sh command line.
q = ['''' strrep(s, '''', '''\''''') ''''];
end
