function finish(results, id, what)
%FINISH  Prints the count of RESULTS and raises the error ID, '<failed>
%   WHAT', when any case failed.
fprintf('%d passed, %d failed\n', results.passed, results.failed);
if results.failed > 0
    error(id, '%d %s', results.failed, what);
end
end
