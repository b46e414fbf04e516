function s = plural(count)
%PLURAL  '' for a COUNT of 1, otherwise 's': "1 element", "6 elements".
s = 's';
if count == 1
    s = '';
end
end
