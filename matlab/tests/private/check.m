function results = check(results, name, ok, detail)
% Counts one case in RESULTS, and prints NAME and DETAIL when it failed.
if ok
    results.passed = results.passed + 1;
else
    results.failed = results.failed + 1;
    fprintf('FAILED %s: %s\n', name, detail);
end
end
