"""The Octave part of the results page (report.py): its targets and its
section, from the key=value lines of bench/octave_bench.m.

Lines: kind=halfmul (threads, n, method, median_ms, fastest_ms), kind=halfpack
(the same, and peak_rise_bytes, result_bytes), kind=ulimit (n, method,
address_space_limit, outcome). Methods: native (the .oct functions that
build_halfmex makes in Octave), mex (the MEX gateways MATLAB builds, under
other names), fallback (the help files' own code, under other names), the
one-liners they replace (mtimes: S*x; triu: S(triu(true(n))); mask: S(m)
with m made beforehand), and the bounds: empty_native, empty_mex, output
(a native function that only makes and writes its output), kernel_call (one
that does all of halfmul's work but its checks) and kernel (the kernel
alone, timed inside a native function).
"""
from pathlib import Path

# Issue 32's targets: native / one-liner at most these.
HALFPACK_TRIU = 0.6
HALFPACK_MASK = 0.8
HALFPACK_PEAK = 1.02  # at n = 8000
HALFMUL_MTIMES = {100: 1.4, 500: 0.65, 2000: 0.4, 4000: 0.5}


def _rows(path):
    text = Path(path).read_text() if Path(path).exists() else ""
    return [dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            for line in text.splitlines() if "=" in line]


def _fmt(v, digits=3):
    return "n/a" if v is None else f"{v:.{digits}f}"


def _ratio(a, b):
    return a / b if a is not None and b else None


class Run:
    def __init__(self, path):
        self.rows = _rows(path)

    def value(self, kind, n, method, key="median_ms", one_thread=True):
        for r in self.rows:
            if (r.get("kind") == kind and int(r.get("n", -1)) == n and r.get("method") == method
                    and (r.get("threads") == "1") == one_thread and key in r):
                return float(r[key])
        return None

    def sizes(self, kind, one_thread=True):
        return sorted({int(r["n"]) for r in self.rows if r.get("kind") == kind and "n" in r
                       and (r.get("threads") == "1") == one_thread})

    def multiply_bound(self, n, key="median_ms"):
        """A native halfmul's floor, ms: a native function that does all of
        its work but the checks (kernel_call)."""
        return self.value("halfmul", n, "kernel_call", key)

    def targets(self, kernel_floor_ms, kernel_floor_words):
        """(text, n, value, limit, at most?, best possible, bound, fastest ratio)
        rows for report.py's table. kernel_floor_ms: the kernel's floor at
        n = 4000 from the Google Benchmark run, for issue 4's target."""
        out = []
        for n in self.sizes("halfpack"):
            native, native_f = (self.value("halfpack", n, "native", k)
                                for k in ("median_ms", "fastest_ms"))
            bound = self.value("halfpack", n, "output")
            for method, limit, words in (("triu", HALFPACK_TRIU, "S(triu(true(n)))"),
                                         ("mask", HALFPACK_MASK, "S(m), m made beforehand")):
                theirs, theirs_f = (self.value("halfpack", n, method, k)
                                    for k in ("median_ms", "fastest_ms"))
                if native is None or theirs is None:
                    continue
                out.append((f"Octave: halfpack (native) / {words} (issue 32)", n,
                            native / theirs, limit, True, _ratio(bound, theirs),
                            f"{words} {theirs:.2f} ms; a native function that only makes and "
                            f"writes an output of the same length {_fmt(bound, 2)} ms",
                            _ratio(native_f, theirs_f)))
            rise = self.value("halfpack", n, "native", "peak_rise_bytes")
            result = self.value("halfpack", n, "native", "result_bytes")
            if n == 8000 and rise is not None and result:
                out.append(("Octave: peak memory rise of halfpack (native) / its result's bytes "
                            "(issue 32)", n, rise / result, HALFPACK_PEAK, True, 1.0,
                            f"the result itself, {result / 1e6:.0f} MB", None))
        for n, limit in HALFMUL_MTIMES.items():
            native, native_f = (self.value("halfmul", n, "native", k)
                                for k in ("median_ms", "fastest_ms"))
            full, full_f = (self.value("halfmul", n, "mtimes", k)
                            for k in ("median_ms", "fastest_ms"))
            if native is None or full is None:
                continue
            bound = self.multiply_bound(n)
            out.append(("Octave: halfmul (native) / S*x, one BLAS thread (issue 32)", n,
                        native / full, limit, True, _ratio(bound, full),
                        f"S*x {full * 1e3:.2f} us; a native function that does all of halfmul's "
                        f"work but its checks {_fmt(bound * 1e3 if bound else None, 2)} us",
                        _ratio(native_f, full_f)))
        native = self.value("halfmul", 4000, "native")
        full = self.value("halfmul", 4000, "mtimes")
        if native and full and kernel_floor_ms:
            out.append(("Octave: S*x (one BLAS thread) / halfmul(p, x) (native; issue 4)", 4000,
                        full / native, 2.0, False, full / kernel_floor_ms,
                        f"S*x {full:.3f} ms; {kernel_floor_words} per element, "
                        f"{kernel_floor_ms:.3f} ms per call",
                        _ratio(self.value("halfmul", 4000, "mtimes", "fastest_ms"),
                               self.value("halfmul", 4000, "native", "fastest_ms"))))
        return out

    def section(self, cpu_tag, cpu_name):
        """The page's lines under "## In Octave"."""
        if not self.rows:
            return ["Not measured in this run (Octave did not run; see bench.sh's output)."]
        v = self.value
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
        for n in self.sizes("halfpack"):
            t = {m: v("halfpack", n, m) for m in methods}
            result = v("halfpack", n, "native", "result_bytes")
            ratios = (("native", "triu"), ("native", "mask"), ("mex", "triu"), ("mex", "mask"),
                      ("output", "mask"))
            lines.append(f"| {n} | {_fmt(result / 1e6 if result else None, 0)} MB | "
                         + " | ".join(_fmt(t[m], 2) for m in methods) + " | "
                         + " | ".join(_fmt(_ratio(t[a], t[b]), 2) for a, b in ratios) + " |")
        lines += [
            "",
            f"Peak memory on {cpu_tag}: how far the process's peak resident size rises while "
            "one call makes its result (`VmHWM` after resetting it through "
            "`/proc/self/clear_refs`), over the result's bytes:",
            "",
            "| n | native | MEX | S(triu(true(n))) | S(m), m made before | output alone |",
            "|---|---|---|---|---|---|",
        ]
        for n in self.sizes("halfpack"):
            cells = []
            for m in ("native", "mex", "triu", "mask", "output"):
                rise, result = v("halfpack", n, m, "peak_rise_bytes"), v("halfpack", n, m,
                                                                         "result_bytes")
                cells.append(_fmt(_ratio(rise, result), 3))
            lines.append(f"| {n} | " + " | ".join(cells) + " |")
        limits = [r for r in self.rows if r.get("kind") == "ulimit"]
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
        for n in self.sizes("halfmul"):
            t = {m: v("halfmul", n, m) for m in ("native", "mex", "fallback", "mtimes")}
            bound = self.multiply_bound(n)
            lines.append(
                f"| {n} | " + " | ".join(_fmt(t[m], 4) for m in ("native", "mex", "fallback",
                                                                 "mtimes"))
                + f" | {_fmt(bound, 4)} | {_fmt(_ratio(t['native'], t['mtimes']), 2)} | "
                f"{_fmt(_ratio(t['mex'], t['mtimes']), 2)} | {_fmt(_ratio(bound, t['mtimes']), 2)} "
                f"| {_fmt(_ratio(t['fallback'], t['native']), 0)} |")
        small = min(self.sizes("halfmul"), default=None)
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
                f"| empty native function (two arguments) | {_fmt(us['empty_native'])} |",
                f"| empty MEX function (two arguments) | {_fmt(us['empty_mex'])} |",
                f"| native function that makes an n-by-1 output | {_fmt(us['output'])} |",
                f"| native function that does all of halfmul's work but its checks | "
                f"{_fmt(us['kernel_call'])} |",
                f"| the kernel alone, timed inside a native function | {_fmt(us['kernel'])} |",
                f"| halfmul, native | {_fmt(us['native'])} |",
                f"| halfmul, MEX | {_fmt(us['mex'])} |",
                f"| S*x | {_fmt(us['mtimes'])} |",
            ]
        free = self.sizes("halfmul", one_thread=False)
        if free:
            threads = next(r["threads"] for r in self.rows if r.get("kind") == "halfmul"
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
                lines.append(f"| {n} | {_fmt(a, 4)} | {_fmt(b, 4)} | {_fmt(_ratio(b, a), 2)} |")
        slow = {n: _ratio(v("halfmul", n, "fallback"), v("halfmul", n, "native"))
                for n in (4000, 500)}
        slow = {n: s for n, s in slow.items() if s}
        if slow:
            lines += ["", f"The fallback on {cpu_name}: "
                      + " and ".join(f"{s:.0f} times the native halfmul's time at n = {n}"
                                     for n, s in slow.items())
                      + " (medians of interleaved repetitions, one BLAS thread)."]
        return lines
