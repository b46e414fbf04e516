"""The results page's section on Octave: the native and MEX functions, the
fallback and the one-liners they replace, and the bounds (bench/octave).
"""
from runs import fmt, ratio


def section(octave, cpu_tag, cpu_name, haswell=None):
    """The page's lines under "## In Octave", from runs.Octave (haswell:
    the AVX2 path's run, where there is one)."""
    if not octave.rows:
        return ["Not measured in this run (Octave did not run; see bench.sh's output)."]
    v = octave.value
    lines = [
        f"On {cpu_tag}; Octave on one BLAS thread (`OPENBLAS_NUM_THREADS=1`) unless said "
        "otherwise. **native** is what `build_halfmex` builds in Octave (and the package "
        "installs): `.oct` functions from `octave/*.cc`, which read their inputs in place "
        "and write Octave's own output array. **MEX** is the gateway MATLAB builds "
        "(`mex/*.cpp`, with `mkoctfile --mex`), **fallback** the help file's own code "
        "(`matlab/*.m`), both under other names (`halfmul_mex`, `halfmul_fallback`) so that "
        "every method runs in one process. Every method's repetitions run interleaved in "
        "random order, each a block of calls that takes 20 ms or more; medians per call "
        "(the fastest beside the ratios in the targets). The bounds are native functions "
        "of `bench/octave/` that do part of the work.",
        "",
        "### halfpack against the one-liners it replaces",
        "",
        f"On {cpu_tag}. Milliseconds per call; the output of 32 MB and more that the native "
        "function writes is advised onto transparent huge pages (`madvise`), which this "
        "Linux gives only on advice; \"output alone\" makes and writes an output of the same "
        "length in the same way, the floor of any native halfpack.",
        "",
        "| n | result | native | MEX | S(triu(true(n))) | S(m), m made before | output alone "
        "| native / S(triu) | native / S(m) | MEX / S(triu) | MEX / S(m) | output alone / "
        "S(m) |",
        "|---" * 12 + "|",
    ]
    methods = ("native", "mex", "triu", "mask", "output")
    for n in octave.sizes("halfpack"):
        t = {m: v("halfpack", n, m) for m in methods}
        result = v("halfpack", n, "native", "result_bytes")
        ratios = (("native", "triu"), ("native", "mask"), ("mex", "triu"), ("mex", "mask"),
                  ("output", "mask"))
        lines.append(f"| {n} | {fmt(result / 1e6 if result else None, 0)} MB | "
                     + " | ".join(fmt(t[m], 2) for m in methods) + " | "
                     + " | ".join(fmt(ratio(t[a], t[b]), 2) for a, b in ratios) + " |")
    lines += [
        "",
        f"Peak memory on {cpu_tag}: how far the process's peak resident size rises while "
        "one call makes its result (`VmHWM` after resetting it through "
        "`/proc/self/clear_refs`), over the result's bytes:",
        "",
        "| n | native | MEX | S(triu(true(n))) | S(m), m made before | output alone |",
        "|---|---|---|---|---|---|",
    ]
    for n in octave.sizes("halfpack"):
        cells = []
        for m in ("native", "mex", "triu", "mask", "output"):
            rise, result = v("halfpack", n, m, "peak_rise_bytes"), v("halfpack", n, m,
                                                                     "result_bytes")
            cells.append(fmt(ratio(rise, result), 3))
        lines.append(f"| {n} | " + " | ".join(cells) + " |")
    limits = [r for r in octave.rows if r.get("kind") == "ulimit"]
    if limits:
        n = int(limits[0]["n"])
        lines += [
            "",
            f"Under an address-space limit (`ulimit -v`) of Octave's own size at start plus "
            f"A = ones({n}) ({8 * n * n / 1e9:.1f} GB), one result "
            f"({4 * n * (n + 1) / 1e9:.1f} GB) and half a result more, `p = halfpack(A)`:",
            "",
            "| function | limit | outcome |",
            "|---|---|---|",
        ]
        names = {"halfpack": "native", "halfpack_mex": "MEX", "halfpack_fallback": "fallback"}
        for r in limits:
            limit = r.get("address_space_limit", "?")
            limit = f"{int(limit) / 1e9:.2f} GB" if limit.isdigit() else limit
            outcome = "succeeds" if r.get("outcome") == "ok" else f"fails ({r.get('outcome')})"
            lines.append(f"| {names.get(r['method'], r['method'])} | {limit} | {outcome} |")
    lines += [
        "",
        "### halfmul against S*x",
        "",
        f"On {cpu_tag}, one BLAS thread. Milliseconds per call; the bound is a native "
        "function that does all of halfmul's work but its checks (reads p and x in place, "
        "makes y as halfmul does and runs the kernel into it): the floor of any native "
        "halfmul, its checks aside.",
        "",
        "| n | native | MEX | fallback | S*x | bound | native / S*x | MEX / S*x | "
        "bound / S*x | fallback / native |",
        "|---" * 10 + "|",
    ]
    for n in octave.sizes("halfmul"):
        t = {m: v("halfmul", n, m) for m in ("native", "mex", "fallback", "mtimes")}
        bound = octave.multiply_bound(n)
        lines.append(
            f"| {n} | " + " | ".join(fmt(t[m], 4) for m in ("native", "mex", "fallback",
                                                             "mtimes"))
            + f" | {fmt(bound, 4)} | {fmt(ratio(t['native'], t['mtimes']), 2)} | "
            f"{fmt(ratio(t['mex'], t['mtimes']), 2)} | {fmt(ratio(bound, t['mtimes']), 2)} "
            f"| {fmt(ratio(t['fallback'], t['native']), 0)} |")
    small = min(octave.sizes("halfmul"), default=None)
    if small is not None:
        us = {m: v("halfmul", small, m) for m in ("empty_native", "empty_mex", "output",
                                                  "kernel_call", "kernel", "native", "mex",
                                                  "mtimes")}
        us = {m: t * 1e3 if t is not None else None for m, t in us.items()}
        lines += [
            "",
            f"Per call at n = {small} on {cpu_tag}, microseconds: what Octave spends "
            "calling a function, whatever it does, and each part of halfmul's work.",
            "",
            "| call | us |",
            "|---|---|",
            f"| empty native function (two arguments) | {fmt(us['empty_native'])} |",
            f"| empty MEX function (two arguments) | {fmt(us['empty_mex'])} |",
            f"| native function that makes an n-by-1 output | {fmt(us['output'])} |",
            f"| native function that does all of halfmul's work but its checks | "
            f"{fmt(us['kernel_call'])} |",
            f"| the kernel alone, timed inside a native function | {fmt(us['kernel'])} |",
            f"| halfmul, native | {fmt(us['native'])} |",
            f"| halfmul, MEX | {fmt(us['mex'])} |",
            f"| S*x | {fmt(us['mtimes'])} |",
        ]
    if haswell:
        h = haswell.value
        lines += [
            "",
            f"On the AVX2 path, on {cpu_tag}, one BLAS thread: halfmul built again with its "
            "core forced to the avx2 variant (`bench/octave/force_variant.cc`), as a CPU with "
            "AVX2 alone runs it, against S*x with `OPENBLAS_CORETYPE=Haswell`; the bound "
            "forced the same way. Milliseconds per call.",
            "",
            "| n | native (avx2) | S*x (Haswell) | bound | native / S*x | bound / S*x |",
            "|---|---|---|---|---|---|",
        ]
        for n in haswell.sizes("halfmul"):
            a, b, c = h("halfmul", n, "native"), h("halfmul", n, "mtimes"), \
                haswell.multiply_bound(n)
            lines.append(f"| {n} | {fmt(a, 4)} | {fmt(b, 4)} | {fmt(c, 4)} | "
                         f"{fmt(ratio(a, b), 2)} | {fmt(ratio(c, b), 2)} |")
    free = octave.sizes("halfmul", one_thread=False)
    if free:
        threads = next(r["threads"] for r in octave.rows if r.get("kind") == "halfmul"
                       and r.get("threads") != "1")
        lines += [
            "",
            f"With the host's default BLAS threads ({threads.strip('default()')}, one for "
            f"each CPU of {cpu_name} that the run may use): halfmul runs on one thread "
            "whatever the BLAS does.",
            "",
            "| n | native | S*x | S*x / native |",
            "|---|---|---|---|",
        ]
        for n in free:
            a, b = v("halfmul", n, "native", one_thread=False), v("halfmul", n, "mtimes",
                                                                  one_thread=False)
            lines.append(f"| {n} | {fmt(a, 4)} | {fmt(b, 4)} | {fmt(ratio(b, a), 2)} |")
    slow = {n: ratio(v("halfmul", n, "fallback"), v("halfmul", n, "native"))
            for n in (4000, 500)}
    slow = {n: s for n, s in slow.items() if s}
    if slow:
        lines += ["", f"The fallback on {cpu_name}: "
                  + " and ".join(f"{s:.0f} times the native halfmul's time at n = {n}"
                                 for n, s in slow.items())
                  + " (medians of interleaved repetitions, one BLAS thread)."]
    return lines
