"""The first stage of the results page: one run of scripts/bench.sh read
into plain records, and the limits that follow from them (the clock, the
compute floor, the best read of p).

The run's files: BENCH_JSON, packed_bench's --benchmark_out; beside it
bench-haswell.json (the run with OpenBLAS at its Haswell kernel),
cpuinfo.txt (the pinned CPU's entry of /proc/cpuinfo, else /proc/cpuinfo
is read) and times.txt (the seconds each step of bench.sh took); WINE_TXT
and OCTAVE_TXT, the key=value lines of wine_bench (64- and 32-bit, the
current code and the baseline commit, code=now|baseline, alternating
processes) and of bench/octave_bench.m; beside OCTAVE_TXT,
octave-haswell.txt, the same for the AVX2 path (halfmul forced to the
avx2 variant, S*x with OpenBLAS at its Haswell kernel) on CPUs with AVX2.
"""
import json
from pathlib import Path

import variants

# The baseline commit, the last before issue 33's kernel work, which
# bench.sh builds beside the current code.
BASELINE_COMMIT = "9fa2e13b49999c271adaa91f6e1bccd9f4f0a5ac"

KERNEL = "multiply/multiplyPacked"

# wine_bench's builds: (code, bits, forced to the 32-bit build's variant).
NOW64, NOW64F, NOW32 = ("now", "64", False), ("now", "64", True), ("now", "32", False)
BASE64, BASE64F, BASE32 = ("baseline", "64", False), ("baseline", "64", True), \
    ("baseline", "32", False)

# (mode, index into a (warm, in turns) pair)
MODES = {"warm": 0, "in turns": 1}


def packed(n):
    return n * (n + 1) // 2


def fmt(v, digits=3):
    return "n/a" if v is None else f"{v:.{digits}f}"


def ratio(a, b):
    return a / b if a is not None and b else None


def median_of(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def keyvalues(path):
    """The key=value lines of a file, as dicts."""
    text = Path(path).read_text() if Path(path).exists() else ""
    return [dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            for line in text.splitlines() if "=" in line]


class Bench:
    """One Google Benchmark run: median, {(method, n): median ns per packed
    element}; fastest, the same for the fastest repetition; probe, {probe
    counter: value}; labels; repetitions; context. Probe counters: "ns:"
    the fastest ns per operation (a mix's operation is a packed element),
    "ns_median:", and "cycles:", "cycles_q10:", "cycles_q90:", the median
    repetition's. The turns (warm times are the other methods'):
    "turns/<method>", the median turn of the median repetition, in both
    tables (the fastest turn is not a fair fastest: one turn may start with
    the caches as warm as a repeat)."""

    def __init__(self, path):
        self.median, self.fastest, self.probe, self.labels = {}, {}, {}, {}
        self.repetitions, self.context = 1, {}
        if not Path(path).exists():
            return
        data = json.loads(Path(path).read_text())
        self.context = data["context"]
        for b in data["benchmarks"]:
            kind = b.get("aggregate_name", "median")
            if kind not in ("min", "median") or b.get("error_occurred"):
                continue
            self.repetitions = max(self.repetitions, int(b.get("repetitions", 1)))
            parts = b["run_name"].split("/")
            ns = b["real_time"] * {"us": 1e3, "ms": 1e6, "ns": 1.0, "s": 1e9}[b["time_unit"]]
            if parts[0] == "clock":
                for key, value in b.items():
                    if not isinstance(value, (int, float)) or ":" not in key:
                        continue
                    if key.startswith("ns:") == (kind == "min"):
                        self.probe[key] = value
                continue
            if parts[0] == "turns":
                if kind == "median":
                    for key, value in b.items():
                        if key.startswith("ns:"):
                            self.median[(f"turns/{key[3:]}", int(parts[2]))] = value
                            self.fastest[(f"turns/{key[3:]}", int(parts[2]))] = value
                continue
            method, n = f"{parts[0]}/{parts[1]}", int(parts[2])
            into = self.fastest if kind == "min" else self.median
            into[(method, n)] = min(into.get((method, n), 1e300), ns / packed(n))
            if b.get("label"):
                self.labels[method] = b["label"]

    def __bool__(self):
        return bool(self.median)


class Wine:
    """wine_bench's processes: per build (NOW64, ...) and n, median: the
    median over the processes of each one's median round; fastest: the
    fastest round; variant: what each build ran; count: processes."""

    def __init__(self, path):
        runs = {}
        self.fastest, self.variant, self.count = {}, {}, {}
        self.rounds = "several"
        for row in keyvalues(path):
            if "bits" not in row or "n" not in row:
                continue
            build = (row.get("code", "now"), row["bits"], bool(row.get("forced")))
            key = (build, int(row["n"]))
            fast = float(row["ns_per_element"])
            runs.setdefault(key, []).append(float(row.get("median_ns_per_element", fast)))
            self.fastest[key] = min(self.fastest.get(key, 1e300), fast)
            self.variant[build] = row.get("variant", "?")
            self.rounds = row.get("rounds", self.rounds)
            self.count[build] = max(self.count.get(build, 0), len(runs[key]))
        self.median = {k: median_of(v) for k, v in runs.items()}
        self.sizes = sorted({n for _, n in self.median})
        self.baseline_ran = {b for b, _ in self.median if b[0] == "baseline"}


class Octave:
    """bench/octave_bench.m's lines: kind=halfmul (threads, n, method,
    median_ms, fastest_ms), kind=halfpack (the same, and peak_rise_bytes,
    result_bytes), kind=ulimit (n, method, address_space_limit, outcome).
    Methods: native (the .oct functions that build_halfmex makes in
    Octave), mex (the MEX gateways MATLAB builds, under other names),
    fallback (the help files' own code, under other names), the one-liners
    they replace (mtimes: S*x; triu: S(triu(true(n))); mask: S(m) with m
    made beforehand), and the bounds: empty_native, empty_mex, output (a
    native function that only makes and writes its output), kernel_call
    (one that does all of halfmul's work but its checks) and kernel (the
    kernel alone, timed inside a native function)."""

    def __init__(self, path):
        self.rows = keyvalues(path)

    def value(self, kind, n, method, key="median_ms", one_thread=True):
        for r in self.rows:
            if (r.get("kind") == kind and int(r.get("n", -1)) == n and r.get("method") == method
                    and (r.get("threads") == "1") == one_thread and key in r):
                return float(r[key])
        return None

    def sizes(self, kind, one_thread=True):
        return sorted({int(r["n"]) for r in self.rows if r.get("kind") == kind and "n" in r
                       and (r.get("threads") == "1") == one_thread})

    def __bool__(self):
        return bool(self.rows)

    def multiply_bound(self, n, key="median_ms"):
        """A native halfmul's floor, ms: a native function that does all of
        its work but the checks (kernel_call)."""
        return self.value("halfmul", n, "kernel_call", key)


def cpu_info(bench_path):
    """The first processor entry of cpuinfo.txt beside the run, else of /proc/cpuinfo."""
    for path in (Path(bench_path).parent / "cpuinfo.txt", Path("/proc/cpuinfo")):
        try:
            text = path.read_text()
        except OSError:
            continue
        info = {}
        for line in text.splitlines():
            if not line.strip():
                if info:
                    break
                continue
            if ":" in line:
                key, value = line.split(":", 1)
                info.setdefault(key.strip(), value.strip())
        if info:
            return info
    return {}


class Tables:
    """One figure per measurement, the median repetitions or the fastest:
    of the main run, of the Haswell run, of wine_bench, and the key of
    Octave's lines."""

    def __init__(self, main, haswell, wine, octave_key):
        self.main, self.haswell, self.wine, self.octave_key = main, haswell, wine, octave_key
        self.fastest = octave_key == "fastest_ms"

    def of(self, run_name):
        return self.haswell if run_name == "haswell" else self.main

    def octave_of(self, run, run_name):
        """The Octave figures of the main run, or of the AVX2 path's run."""
        return run.octave_haswell if run_name == "haswell" else run.octave


class Run:
    """One run of bench.sh, read, and what follows from it alone."""

    def __init__(self, bench_json, wine_txt, octave_txt):
        here = Path(bench_json).parent
        self.bench = Bench(bench_json)
        self.haswell = Bench(here / "bench-haswell.json")
        self.wine = Wine(wine_txt)
        self.octave = Octave(octave_txt)
        self.octave_haswell = Octave(Path(octave_txt).parent / "octave-haswell.txt")
        self.cpu = cpu_info(bench_json)
        self.steps = [r for r in keyvalues(here / "times.txt") if "step" in r]
        self.median = Tables(self.bench.median, self.haswell.median, self.wine.median,
                             "median_ms")
        self.fastest = Tables(self.bench.fastest, self.haswell.fastest, self.wine.fastest,
                              "fastest_ms")

        t, context = self.bench.median, self.bench.context
        self.t = t
        self.context = context
        self.repetitions = self.bench.repetitions
        self.sizes = sorted({n for _, n in t})
        self.active = self.bench.labels.get(KERNEL, "?")
        # Best first, as multiplyVariants() lists them (the run's own order is shuffled).
        order = context.get("variants", "").split()
        self.variants = sorted(dict.fromkeys(m for m, _ in t if m.startswith("variant/")),
                               key=lambda m: order.index(m[8:]) if m[8:] in order
                               else len(order))
        self.names = [m.split("/")[1] for m in self.variants]
        self.reads = sorted({m for m, _ in t if m.startswith("read/")})

        cpu = self.cpu
        self.flags = set(cpu.get("flags", "").split())
        self.has_avx512 = "avx512f" in self.flags
        self.has_avx2 = "avx2" in self.flags
        self.vendor, self.family, self.model = cpu.get("vendor_id", "?"), \
            cpu.get("cpu family", "?"), cpu.get("model", "?")
        self.model_name = cpu.get("model name", "unknown CPU")
        self.kind_short = "AVX-512" if self.has_avx512 else "AVX2, no AVX-512" \
            if self.has_avx2 else "no AVX2, no AVX-512"
        self.pinned = context.get("pinned_cpu", "?")
        self.blas_core = context.get("openblas_core", "not recorded")
        self.hw_core = self.haswell.context.get("openblas_core", "Haswell")
        # Beside every figure: which CPU it is of.
        self.cpu_tag = (f"{self.model_name}, family {self.family} model {self.model}, "
                        f"{self.kind_short}; one thread on CPU {self.pinned}")

        # The probes are x86 code: elsewhere there is no clock, no cycles and no mix.
        probe = self.bench.probe
        self.ghz = 1.0 / self.ns_median("clock/int_add_chain") \
            if self.ns_median("clock/int_add_chain") else None
        self.ghz_top = 1.0 / probe["ns:clock/int_add_chain"] \
            if probe.get("ns:clock/int_add_chain") else None
        # Mixes in ns per packed element, the median round, as the kernels' figures are
        # their median repetitions.
        self.mix = {k.split("/")[-1]: v for k, v in probe.items()
                    if k.startswith("ns_median:mix/")}
        self.schedule = variants.SCHEDULES.get(self.active)
        self.compute = self.mix.get(self.active) if self.schedule else None
        self.compute_cycles = self.cycles("mix/" + self.active) if self.compute else None
        reads = self.reads
        sizes = self.sizes
        self.best_read = {n: min(t[(r, n)] for r in reads if (r, n) in t) for n in sizes}
        self.read_name = {n: min((t[(r, n)], r) for r in reads if (r, n) in t)[1].split("/")[1]
                          for n in sizes}
        self.sequential = {n: min((t[(r, n)] for r in ("read/one_stream", "read/one_stream_zmm")
                                   if (r, n) in t), default=None) for n in sizes}
        self.floor = {n: max(self.compute or 0.0, self.best_read[n]) for n in sizes}

    def ns_median(self, name):
        return self.bench.probe.get("ns_median:" + name)

    def cycles(self, name, which=""):
        return self.bench.probe.get(f"cycles{which}:" + name)

    def floor_of(self, variant, n):
        return max(self.mix.get(variant, 0.0), self.best_read[n])

    def floor_words(self, n):
        read = f"best read {self.best_read[n]:.3f} [{self.read_name[n].replace('_', ' ')}]"
        if not self.compute:
            return f"limit {read} ns (no compute floor for {self.active})"
        return (f"limit max(compute floor ({self.active}) {self.compute:.3f}, {read}) = "
                f"{self.floor[n]:.3f} ns")

    def warm_and_turns(self, t, n, method):
        """The method's (warm, in turns) figure at n in table t, None where
        not measured. Warm: Google Benchmark repeats one method for a
        repetition; in turns: the methods take turns of 20 ms or more. Methods:
        multiplyPacked, dsymv, dspmv, dgemv, read (the best read of p), or a
        variant by name."""
        if method == "read":
            w = [t[(r, n)] for r in self.reads if (r, n) in t]
            u = [v for (m, k), v in t.items() if k == n and m.startswith("turns/read_")]
            return (min(w) if w else None, min(u) if u else None)
        if method == "multiplyPacked":
            warm, turn = KERNEL, "turns/multiplyPacked"
        elif method in ("dsymv", "dspmv", "dgemv"):
            warm, turn = f"multiply/{method}", f"turns/{method}"
        else:
            warm = f"variant/{method}"
            turn = "turns/multiplyPacked" if method == self.active else f"turns/{method}"
        return t.get((warm, n)), t.get((turn, n))

    def turns_read_name(self, t, n):
        u = [(v, m) for (m, k), v in t.items() if k == n and m.startswith("turns/read_")]
        return min(u)[1][len("turns/read_"):].replace("_", " ") if u else "?"

    def limit_of(self, who, n, index):
        """(ns, words): the floor of who (multiplyPacked or a variant) at n,
        warm (index 0) or in turns (1): the larger of its compute floor and
        the best read of p in the same mode."""
        t = self.t
        read = self.warm_and_turns(t, n, "read")[index] or self.best_read[n]
        turns = "in turns " if index else ""
        if who == "multiplyPacked":
            ns = max(self.compute or 0.0, read)
            which = self.read_name[n].replace("_", " ") if index == 0 \
                else self.turns_read_name(t, n)
            return ns, (f"limit max(compute floor ({self.active}) {fmt(self.compute)}, best read "
                        f"{turns}{read:.3f} [{which}]) = {ns:.3f} ns")
        compute = self.mix.get(who)
        ns = max(compute or 0.0, read)
        return ns, (f"limit max(compute floor ({who}) {fmt(compute)}, best read "
                    f"{turns}{read:.3f}) = {ns:.3f} ns")
