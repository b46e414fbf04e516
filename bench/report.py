#!/usr/bin/env python3
"""Turns one run of scripts/bench.sh into the results page: the machine it
ran on (CPU, clock, the latencies and pipe counts measured in the run),
every target with the limit it is measured against, the ratio, met or
not, and where it is out of reach the bound that rules it out; then the
times behind them and a plot of nanoseconds per packed element against n.

    report.py BENCH_JSON WINE_TXT OCTAVE_TXT OUT_DIR

BENCH_JSON is packed_bench's --benchmark_out; WINE_TXT and OCTAVE_TXT hold
key=value lines from wine_bench (64- and 32-bit, the current code and the
baseline commit (code=now|baseline), alternating processes) and
bench/octave_bench.m. Beside BENCH_JSON, bench-haswell.json holds the run
with OpenBLAS at its Haswell kernel (the avx variant's comparisons),
cpuinfo.txt the pinned CPU's entry of /proc/cpuinfo (else /proc/cpuinfo is
read) and times.txt the seconds each step of bench.sh took. The page
includes bench/results/design.md, the design notes with their figures.

Every figure is the median of the repetitions; the fastest stands beside
the ratios. Targets are judged on the medians.
"""
import json
import math
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FormatStrFormatter, LogLocator, NullFormatter  # noqa: E402

import report_octave  # noqa: E402

# The operations of each vector variant's step per packed element S(r, c),
# r < c: y[r] += S(r,c)*x[c] and y[c] += S(r,c)*x[r], two multiplies and
# two adds over LANES lanes, and the transpose that turns the column
# products into column sums. These counts come from the schedules, not
# from the run; packed_bench times exactly this mix ("mix/<variant>") with
# every operation independent, which gives its floor in the run.
#   variant: (lanes, multiplies + adds, in-lane shuffles, lane-crossing
#             shuffles, per element; the step's rows x columns or None)
SCHEDULES = {
    "sse2": (2, 4 / 2, 0.5, 0.0, None),
    "avx": (4, 4 / 4, 0.25, 0.25, (4, 8)),
    # 16-column blocks, two groups of 8, below n = 2800 (32 from there, the
    # same operations per element; core/block_schedules.hpp).
    "avx512": (8, 4 / 8, 0.125, 0.25, (8, 16)),
}

# Where each variant lives, and what the page says of it.
VARIANT_NOTES = {
    "avx512": "`core/multiply_avx512.cpp`, 512-bit vectors with opmask tails, 64-bit builds only",
    "avx": "`core/multiply_avx.cpp`, 256-bit vectors",
    "sse2": "`core/multiply_sse2.cpp`, 128-bit vectors",
    "blocked": "`core/multiply_blocked.cpp`, scalar, in column blocks",
    "reference": "`core/multiply_reference.cpp`, the plain walk that defines the result",
}

# The baseline commit, the last before issue 33's kernel work, which
# bench.sh builds beside the current code.
BASELINE_COMMIT = "9fa2e13b49999c271adaa91f6e1bccd9f4f0a5ac"

# The commit before issue 28's work ("today" in its targets).
ISSUE28_COMMIT = "56a23ba52ab35b4b8f17849f5f9a1b75d19a5a09"

# The page before issue 28 (the run of 2026-12-22 on "AMD EPYC", AMD Zen 5,
# CPU family 26): ns per packed element of the 32-bit build under wine
# (the fastest of three processes) and its ratio to the 64-bit build (both
# ran avx). Issue 28's "no slower than today" compares with these.
ISSUE28_32BIT = {
    "cpu": ("AuthenticAMD", "26", "AMD EPYC"),
    "ns": {64: 0.331, 500: 0.272, 2000: 0.272, 4000: 0.323},
    "ratio": {64: 1.44, 500: 1.34, 2000: 1.34, 4000: 1.15},
}

# Issue 28's figures of the avx variant as it was when the issue was filed,
# on AMD Zen 5 (CPU family 26), cycles per packed element: the AVX-512
# variant is to be 1.2 times faster than this.
ISSUE28_AVX_CYCLES = {
    "cpu": ("AuthenticAMD", "26"),
    "cycles": {128: 0.585, 256: 0.548, 500: 0.536, 1000: 0.609, 2000: 1.278, 4000: 1.401,
               8000: 1.310},
}

FEATURES = ["sse2", "sse3", "ssse3", "sse4_1", "sse4_2", "avx", "avx2", "fma", "avx512f",
            "avx512dq", "avx512cd", "avx512bw", "avx512vl", "avx512_bf16", "avx512_fp16"]

STEPS = {"build": "building", "cpu-probe": "choosing the CPU",
         "blas-probe": "OpenBLAS's kernel", "benchmark": "Google Benchmark",
         "wine": "64- and 32-bit processes, now and at the baseline", "octave": "Octave"}


def packed(n):
    return n * (n + 1) // 2


def keyvalues(path):
    """The key=value lines of a file, as dicts."""
    text = Path(path).read_text() if Path(path).exists() else ""
    return [dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
            for line in text.splitlines() if "=" in line]


def load(path):
    """The run as ({(method, n): median ns per packed element}, the same for
    the fastest repetition, {probe counter: value}, labels, repetitions,
    context). Probe counters: "ns:" the fastest ns per operation (a mix's
    operation is a packed element), "ns_median:", and "cycles:",
    "cycles_q10:", "cycles_q90:", the median repetition's. The turns (warm
    times are the other methods'): "turns/<method>", the median turn of the
    median repetition, in both tables (the fastest turn is not a fair
    fastest: one turn may start with the caches as warm as a repeat)."""
    if not Path(path).exists():
        return {}, {}, {}, {}, 1, {}
    data = json.loads(Path(path).read_text())
    median, fastest, probe, labels = {}, {}, {}, {}
    repetitions = 1
    for b in data["benchmarks"]:
        kind = b.get("aggregate_name", "median")
        if kind not in ("min", "median") or b.get("error_occurred"):
            continue
        repetitions = max(repetitions, int(b.get("repetitions", 1)))
        parts = b["run_name"].split("/")
        ns = b["real_time"] * {"us": 1e3, "ms": 1e6, "ns": 1.0, "s": 1e9}[b["time_unit"]]
        if parts[0] == "clock":
            for key, value in b.items():
                if not isinstance(value, (int, float)) or ":" not in key:
                    continue
                if key.startswith("ns:") == (kind == "min"):
                    probe[key] = value
            continue
        if parts[0] == "turns":
            if kind == "median":
                for key, value in b.items():
                    if key.startswith("ns:"):
                        median[(f"turns/{key[3:]}", int(parts[2]))] = value
                        fastest[(f"turns/{key[3:]}", int(parts[2]))] = value
            continue
        method, n = f"{parts[0]}/{parts[1]}", int(parts[2])
        into = fastest if kind == "min" else median
        into[(method, n)] = min(into.get((method, n), 1e300), ns / packed(n))
        if b.get("label"):
            labels[method] = b["label"]
    return median, fastest, probe, labels, repetitions, data["context"]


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


def fmt(v, digits=3):
    return "n/a" if v is None else f"{v:.{digits}f}"


def size_of(bytes_):
    return f"{bytes_ // 1048576} MB" if bytes_ >= 1048576 else f"{bytes_ // 1024} KB"


def median_of(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def main():
    bench, wine, octave, out = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
    out.mkdir(parents=True, exist_ok=True)
    t, t_fast, probe, labels, repetitions, context = load(bench)
    sizes = sorted({n for _, n in t})
    kernel = "multiply/multiplyPacked"
    active = labels.get(kernel, "?")
    # Best first, as multiplyVariants() lists them (the run's own order is shuffled).
    order = context.get("variants", "").split()
    variants = sorted(dict.fromkeys(m for m, _ in t if m.startswith("variant/")),
                      key=lambda m: order.index(m[8:]) if m[8:] in order else len(order))
    names = [m.split("/")[1] for m in variants]
    reads = sorted({m for m, _ in t if m.startswith("read/")})

    cpu = cpu_info(bench)
    flags = set(cpu.get("flags", "").split())
    has_avx512 = "avx512f" in flags
    has_avx2 = "avx2" in flags
    vendor, family, model = cpu.get("vendor_id", "?"), cpu.get("cpu family", "?"), \
        cpu.get("model", "?")
    model_name = cpu.get("model name", "unknown CPU")
    kind_short = "AVX-512" if has_avx512 else "AVX2, no AVX-512" if has_avx2 else \
        "no AVX2, no AVX-512"
    pinned = context.get("pinned_cpu", "?")
    blas_core = context.get("openblas_core", "not recorded")
    # Beside every figure: which CPU it is of.
    cpu_tag = f"{model_name}, family {family} model {model}, {kind_short}; one thread on CPU {pinned}"

    # ---- Clock, latencies, pipes, the compute floor. ----
    # The probes are x86 code: elsewhere there is no clock, no cycles and no mix.
    def ns_median(name):
        return probe.get("ns_median:" + name)

    def cycles(name, which=""):
        return probe.get(f"cycles{which}:" + name)

    ghz = 1.0 / ns_median("clock/int_add_chain") if ns_median("clock/int_add_chain") else None
    ghz_top = 1.0 / probe["ns:clock/int_add_chain"] if probe.get("ns:clock/int_add_chain") else None
    # Mixes in ns per packed element, the median round, as the kernels' figures are
    # their median repetitions.
    mix = {k.split("/")[-1]: v for k, v in probe.items() if k.startswith("ns_median:mix/")}
    schedule = SCHEDULES.get(active)
    compute = mix.get(active) if schedule else None  # ns per packed element
    compute_cycles = cycles("mix/" + active) if compute else None
    best_read = {n: min(t[(r, n)] for r in reads if (r, n) in t) for n in sizes}
    read_name = {n: min((t[(r, n)], r) for r in reads if (r, n) in t)[1].split("/")[1]
                 for n in sizes}
    sequential = {n: min((t[(r, n)] for r in ("read/one_stream", "read/one_stream_zmm")
                          if (r, n) in t), default=None) for n in sizes}
    floor = {n: max(compute or 0.0, best_read[n]) for n in sizes}

    def floor_of(variant, n):
        return max(mix.get(variant, 0.0), best_read[n])

    def floor_words(n):
        read = f"best read {best_read[n]:.3f} [{read_name[n].replace('_', ' ')}]"
        if not compute:
            return f"limit {read} ns (no compute floor for {active})"
        return f"limit max(compute floor ({active}) {compute:.3f}, {read}) = {floor[n]:.3f} ns"

    # wine_bench's processes: the current code ("now") and the baseline
    # commit, 64-bit with its own choice or forced to a variant, and 32-bit
    # under wine. Per build and n: the median over the processes of each
    # one's median round, and the fastest round.
    wine_runs, wine_fast, wine_variant, wine_count = {}, {}, {}, {}
    wine_rounds = "several"
    for row in keyvalues(wine):
        if "bits" not in row or "n" not in row:
            continue
        build = (row.get("code", "now"), row["bits"], bool(row.get("forced")))
        key = (build, int(row["n"]))
        fast = float(row["ns_per_element"])
        wine_runs.setdefault(key, []).append(float(row.get("median_ns_per_element", fast)))
        wine_fast[key] = min(wine_fast.get(key, 1e300), fast)
        wine_variant[build] = row.get("variant", "?")
        wine_rounds = row.get("rounds", wine_rounds)
        wine_count[build] = max(wine_count.get(build, 0), len(wine_runs[key]))
    wine_med = {k: median_of(v) for k, v in wine_runs.items()}
    wine_sizes = sorted({n for _, n in wine_med})
    NOW64, NOW64F, NOW32 = ("now", "64", False), ("now", "64", True), ("now", "32", False)
    BASE64, BASE64F, BASE32 = ("baseline", "64", False), ("baseline", "64", True), \
        ("baseline", "32", False)
    baseline_ran = {b for b, _ in wine_med if b[0] == "baseline"}

    # The run with OpenBLAS at its Haswell kernel, for the avx variant.
    hw, hw_fast, _, _, _, hw_context = load(Path(bench).parent / "bench-haswell.json")
    hw_core = hw_context.get("openblas_core", "Haswell")

    # Warm (Google Benchmark repeats one method for a repetition) and in
    # turns (the methods alternate call by call): ns per packed element.
    def warm_and_turns(t, n, method):
        """The method's (warm, in turns) figure at n, None where not measured."""
        warm = {"ours": kernel, "dsymv": "multiply/dsymv", "dspmv": "multiply/dspmv",
                "avx": "variant/avx"}
        turn = {"ours": "turns/multiplyPacked", "dsymv": "turns/dsymv", "dspmv": "turns/dspmv",
                "avx": "turns/avx" if active != "avx" else "turns/multiplyPacked"}
        if method == "read":
            w = [t[(r, n)] for r in reads if (r, n) in t]
            u = [v for (m, k), v in t.items() if k == n and m.startswith("turns/read_")]
            return (min(w) if w else None, min(u) if u else None)
        return t.get((warm[method], n)), t.get((turn[method], n))

    def turns_read_name(t, n):
        u = [(v, m) for (m, k), v in t.items() if k == n and m.startswith("turns/read_")]
        return min(u)[1][len("turns/read_"):].replace("_", " ") if u else "?"

    # Each target: (text, n, value or None, limit, at most?, best reachable ratio or None,
    # what bounds it), from one table of times: the median repetitions, or the fastest.
    same_avx_cpu = (vendor, family) == ISSUE28_AVX_CYCLES["cpu"]

    def kernel_targets(t, hw):
        targets = []

        def target(text, n, value, limit, at_most, best, bound):
            targets.append((text, n, value, limit, at_most, best, bound))

        def over_kernel(baseline, n, limit, issue):
            """baseline / multiplyPacked >= limit: at best baseline / floor."""
            name = baseline.split("/")[1]
            text = f"{name} / multiplyPacked ({issue})"
            if (baseline, n) not in t or (kernel, n) not in t:
                target(text, n, None, limit, False, None, "not measured in this run")
                return
            target(text, n, t[(baseline, n)] / t[(kernel, n)], limit, False,
                   t[(baseline, n)] / floor[n], f"{name} {t[(baseline, n)]:.3f} ns; {floor_words(n)}")

        def over_modes(t, who, other, n, limit, issue, floor_ns, floor_text):
            """other / who >= limit, warm and in turns; at best other / floor."""
            for mode, index in (("warm", 0), ("in turns", 1)):
                mine, theirs = warm_and_turns(t, n, who)[index], warm_and_turns(t, n, other)[index]
                name = "multiplyPacked" if who == "ours" else f"{who} variant"
                text = f"{other} / {name}, {mode} ({issue})"
                if mine is None or theirs is None:
                    target(text, n, None, limit, False, None, "not measured in this run")
                    continue
                target(text, n, theirs / mine, limit, False, theirs / floor_ns(n, index),
                       f"{other} {theirs:.3f} ns, {name} {mine:.3f} ns; {floor_text(n, index)}")

        def ours_floor(n, index):
            read = warm_and_turns(t, n, "read")[index] or best_read[n]
            return max(compute or 0.0, read)

        def ours_floor_text(n, index):
            read = warm_and_turns(t, n, "read")[index] or best_read[n]
            which = read_name[n].replace("_", " ") if index == 0 else turns_read_name(t, n)
            return (f"limit max(compute floor ({active}) {fmt(compute)}, best read "
                    f"{'in turns ' if index else ''}{read:.3f} [{which}]) = "
                    f"{ours_floor(n, index):.3f} ns")

        # Issue 33.
        if has_avx512 and active == "avx512":
            for n in (64, 128, 256, 500, 1000, 2000, 4000, 8000):
                over_modes(t, "ours", "dsymv", n, 1.25, "issue 33, AVX-512 CPU", ours_floor,
                           ours_floor_text)
            for n in sizes:
                if 64 <= n <= 8000:
                    over_modes(t, "ours", "dspmv", n, 2.0 if n <= 2000 else 1.8, "issue 33",
                               ours_floor, ours_floor_text)
            for n in (128, 256, 500):
                for mode, index in (("warm", 0), ("in turns", 1)):
                    ours = warm_and_turns(t, n, "ours")[index]
                    # In turns, the clock measured in the same turns.
                    clock = ghz if index == 0 else \
                        (1 / t[("turns/clock", n)] if t.get(("turns/clock", n)) else None)
                    text = f"multiplyPacked, cycles per element, {mode} (issue 33)"
                    if ours is None or not clock:
                        target(text, n, None, 0.32, True, None, "not measured in this run")
                        continue
                    target(text, n, ours * clock, 0.32, True, ours_floor(n, index) * clock,
                           f"{ours * clock:.3f} cycles at the {clock:.2f} GHz measured "
                           f"{'in the probe' if index == 0 else 'in the same turns'}; "
                           f"{ours_floor_text(n, index)} = "
                           f"{ours_floor(n, index) * clock:.3f} cycles")
            for n in (4000, 8000):
                for mode, index in (("warm", 0), ("in turns", 1)):
                    ours, read = warm_and_turns(t, n, "ours")[index], \
                        warm_and_turns(t, n, "read")[index]
                    text = f"multiplyPacked / best read of p, {mode} (issue 33)"
                    if ours is None or read is None:
                        target(text, n, None, 1.1, True, None, "not measured in this run")
                        continue
                    target(text, n, ours / read, 1.1, True, ours_floor(n, index) / read,
                           ours_floor_text(n, index))
        # The builds as users' commands build them: -O2 -fno-inline against -O2.
        for n in (128, 500):
            for v in names:
                o2, ni = t.get((f"build_O2/{v}", n)), t.get((f"build_O2_fno_inline/{v}", n))
                if o2 is None or ni is None:
                    continue
                target(f"{v} built with -O2 -fno-inline / built with -O2, warm (issue 33)", n,
                       ni / o2, 1.1, True, None,
                       f"-O2 {o2:.3f} ns, -O2 -fno-inline {ni:.3f} ns, the same sources in "
                       "one binary")
        # The avx variant against OpenBLAS at its Haswell kernel.
        if has_avx2 and hw:
            avx_compute = mix.get("avx")

            def avx_floor(n, index):
                read = warm_and_turns(t, n, "read")[index] or best_read[n]
                return max(avx_compute or 0.0, read)

            def avx_floor_text(n, index):
                read = warm_and_turns(t, n, "read")[index] or best_read[n]
                return (f"limit max(compute floor (avx) {fmt(avx_compute)}, best read "
                        f"{'in turns ' if index else ''}{read:.3f}) = {avx_floor(n, index):.3f} ns")

            for n in sizes:
                if 128 <= n <= 8000:
                    over_modes(hw, "avx", "dsymv", n, 1.05, f"issue 33, OpenBLAS {hw_core}",
                               avx_floor, avx_floor_text)
            for n in sizes:
                if 64 <= n <= 2000:
                    over_modes(hw, "avx", "dspmv", n, 2.0, f"issue 33, OpenBLAS {hw_core}",
                               avx_floor, avx_floor_text)

        # Issue 28's targets that issue 33 leaves standing.
        if has_avx512:
            for n in sizes:
                if not 64 <= n <= 8000:
                    continue
                text = "avx variant / avx512 variant, this run (issue 28)"
                wide, narrow = t.get(("variant/avx512", n)), t.get(("variant/avx", n))
                if wide is None or narrow is None:
                    target(text, n, None, 1.2, False, None,
                           "the avx512 variant is not in this build or did not run"
                           if narrow is not None else "not measured in this run")
                    continue
                target(text, n, narrow / wide, 1.2, False, narrow / floor_of("avx512", n),
                       f"avx {narrow:.3f} ns; limit of avx512 max(compute floor "
                       f"{fmt(mix.get('avx512'))}, best read {best_read[n]:.3f}) = "
                       f"{floor_of('avx512', n):.3f} ns")
            if same_avx_cpu and ghz:
                for n, before in sorted(ISSUE28_AVX_CYCLES["cycles"].items()):
                    wide = t.get(("variant/avx512", n))
                    if wide is None or n not in sizes:
                        continue
                    target("avx variant when issue 28 was filed (its cycles) / avx512 variant "
                           "(issue 28, same CPU family)", n, before / (wide * ghz), 1.2, False,
                           before / (floor_of("avx512", n) * ghz),
                           f"avx then {before:.3f} cycles, avx512 now {wide * ghz:.3f} cycles "
                           f"at the measured {ghz:.2f} GHz; limit of avx512 "
                           f"{floor_of('avx512', n) * ghz:.3f} cycles")
        elif has_avx2:
            for n in sizes:
                if n in (128, 256):
                    over_kernel("multiply/dsymv", n, 0.9, "issue 28, AVX2-only CPU")
                elif n >= 500:
                    over_kernel("multiply/dsymv", n, 1.0, "issue 28, AVX2-only CPU")
        # Earlier issues' targets that later ones leave standing.
        for n in (500, 1000):
            if (kernel, n) in t and compute:
                target(f"multiplyPacked / compute floor of {active} (issue 11)", n,
                       t[(kernel, n)] / compute, 1.6, True, floor[n] / compute, floor_words(n))
        over_kernel("multiply/dgemv", 8000, 2.0, "issue 4")
        for n in sizes:
            if n >= 500:
                over_kernel("variant/reference", n, 8.0, "issue 4")
        for n in sizes:
            if 64 <= n <= 8000 and ("pack/packUpper", n) in t and ("pack/memcpy", n) in t:
                # A copy reads every byte it writes: no packing beats the best read.
                target("packUpper / memcpy of the same bytes (issue 11)", n,
                       t[("pack/packUpper", n)] / t[("pack/memcpy", n)], 1.2, True,
                       best_read[n] / t[("pack/memcpy", n)],
                       f"memcpy {t[('pack/memcpy', n)]:.3f} ns; no copy beats the best read "
                       f"{best_read[n]:.3f} ns")
        return targets

    targets = kernel_targets(t, hw)
    fastest_value = [r[2] for r in kernel_targets(t_fast, hw_fast)]

    def target(text, n, value, limit, at_most, best, bound, fastest=None):
        targets.append((text, n, value, limit, at_most, best, bound))
        fastest_value.append(fastest)

    # Against the baseline, side by side in alternating processes.
    same_cpu = (vendor, family, model_name) == ISSUE28_32BIT["cpu"]
    for n in wine_sizes:
        now32, then32 = wine_med.get((NOW32, n)), wine_med.get((BASE32, n))
        if now32 is not None and then32 is not None:
            target(f"32-bit build now / at {BASELINE_COMMIT[:7]}, alternating processes under "
                   "wine (issue 33)", n, now32 / then32, 1.0, True,
                   floor[n] / then32 if n in floor else None,
                   f"32-bit build {now32:.3f} ns now, {then32:.3f} ns at the baseline",
                   wine_fast[(NOW32, n)] / wine_fast[(BASE32, n)])
    # Issue 28's 32-bit target, against the figures of the page before it.
    for n in wine_sizes:
        now32 = wine_med.get((NOW32, n))
        if now32 is None or n not in ISSUE28_32BIT["ns"]:
            continue
        if same_cpu:
            before = ISSUE28_32BIT["ns"][n]
            target("32-bit build under wine, ns now / ns on the page before issue 28 (issue 28, "
                   "same CPU)", n, now32 / before, 1.0, True,
                   floor[n] / before if n in floor else None,
                   f"32-bit build {now32:.3f} ns now (median), {before:.3f} ns before "
                   "(fastest)", wine_fast[(NOW32, n)] / before)
        elif wine_med.get((NOW64F, n)):
            before, now64 = ISSUE28_32BIT["ratio"][n], wine_med[(NOW64F, n)]
            target(f"32-bit build / 64-bit build running {wine_variant.get(NOW32, '?')}, "
                   f"against {before:.2f} on the page before issue 28 (issue 28, another CPU)", n,
                   now32 / now64, before, True,
                   floor[n] / now64 if n in floor else None,
                   f"32-bit {now32:.3f} ns, 64-bit {now64:.3f} ns",
                   wine_fast[(NOW32, n)] / wine_fast[(NOW64F, n)])

    # Octave: the native and MEX functions, the fallback and the one-liners
    # they replace (report_octave.py).
    octave_run = report_octave.Run(octave)
    floor_4000 = floor[4000] * packed(4000) * 1e-6 if 4000 in floor else None
    for row in octave_run.targets(floor_4000, floor_words(4000) if 4000 in floor else ""):
        target(*row)

    # ---- The plot: multiplies in one panel, packing in the other. ----
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5.4))
    styles = [(kernel, f"multiplyPacked ({active})", "-o", "C0"),
              ("multiply/dspmv", f"OpenBLAS dspmv (packed, {blas_core})", "-s", "C1"),
              ("multiply/dsymv", f"OpenBLAS dsymv (full S, {blas_core})", "-^", "C2"),
              ("multiply/dgemv", f"OpenBLAS dgemv (full S, {blas_core})", "-v", "C3")]
    for v, color in (("avx512", "C6"), ("avx", "C4"), ("sse2", "C5")):
        if v != active and any((f"variant/{v}", n) in t for n in sizes):
            styles.append((f"variant/{v}", f"{v} variant", "-x", color))
    for m, label, style, color in styles:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        if pts:
            left.plot(*zip(*pts), style, color=color, label=label, markersize=5)
    left.plot(sizes, [best_read[n] for n in sizes], "--", color="k", label="best read of p")
    if compute:
        left.plot(sizes, [compute] * len(sizes), ":", color="k",
                  label=f"compute floor of {active} ({compute:.3f} ns)")
    left.set_title("y = S*x, one thread")
    for m, label, style, color in [("pack/packUpper", "packUpper", "-o", "C0"),
                                   ("pack/memcpy", "memcpy of the same bytes", "-s", "C1")]:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        if pts:
            right.plot(*zip(*pts), style, color=color, label=label)
    right.plot(sizes, [best_read[n] for n in sizes], "--", color="k", label="best read of p")
    right.set_title("packing, one thread")
    for ax in (left, right):
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.yaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
        ax.yaxis.set_major_formatter(FormatStrFormatter("%g"))
        ax.yaxis.set_minor_formatter(NullFormatter())
        ax.set_xlabel("n")
        ax.set_ylabel(f"ns per packed element (median of {repetitions} runs)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
                  frameon=False)
    fig.suptitle(f"{model_name} ({vendor}, family {family}, model {model}, {kind_short})"
                 + (f", {ghz:.2f} GHz measured" if ghz else "")
                 + f"; one thread on CPU {pinned}; {context.get('date', '')[:10]}",
                 fontsize=10)
    fig.tight_layout()
    fig.savefig(out / "ns_per_element.png", dpi=110)

    # ---- The page. ----
    def is_met(r):
        return r[2] is not None and (r[2] <= r[3] if r[4] else r[2] >= r[3])

    met_count = sum(1 for r in targets if is_met(r))
    unmeasured = sum(1 for r in targets if r[2] is None)
    caches = ", ".join(
        f"L{c['level']}{'d' if c['type'] == 'Data' else ''} {size_of(c['size'])}"
        + (f" (shared by {c['num_sharing']})" if c.get("num_sharing", 1) > 1 else "")
        for c in context.get("caches", []) if c["type"] != "Instruction")
    features = " ".join(f for f in FEATURES if f in flags) or "none listed"
    kind = ("AVX-512 (avx512f)" if has_avx512 else "AVX2 without AVX-512" if has_avx2
            else "neither AVX2 nor AVX-512")
    blas_env = context.get("blas_environment", "not recorded")
    detected = context.get("openblas_detected")
    if detected and detected != blas_core:
        blas_words = (f"With `OPENBLAS_CORETYPE` and `OPENBLAS_L2_SIZE` unset OpenBLAS detects "
                      f"the `{detected}` kernel, an older one than this CPU runs (this OpenBLAS "
                      f"predates the CPU model); of the kernels the CPU's flags allow, "
                      f"`{blas_core}` timed fastest on dsymv and dspmv in the run's own probe, "
                      f"and every OpenBLAS figure here uses it, set in the benchmark commands "
                      f"only (`openblas_get_corename()` = `{blas_core}`).")
    else:
        blas_words = (f"The benchmark commands run with `OPENBLAS_CORETYPE` and "
                      f"`OPENBLAS_L2_SIZE` unset, so OpenBLAS picks its own kernel for this CPU: "
                      f"`openblas_get_corename()` = `{blas_core}`.")
    steps = [r for r in keyvalues(Path(bench).parent / "times.txt") if "step" in r]
    took = sum(float(r["seconds"]) for r in steps)
    took_words = (f" The whole run took {took / 60:.1f} minutes ("
                  + ", ".join(f"{STEPS.get(r['step'], r['step'])} {float(r['seconds']):.0f} s"
                              for r in steps) + ")." if steps else "")
    variant_words = "; ".join(
        f"`{v}`" + (f" ({VARIANT_NOTES[v]})" if v in VARIANT_NOTES else "") for v in names)
    lines = [
        "# Benchmark results",
        "",
        f"One run of `scripts/bench.sh` on {context.get('date', '')}, on **{model_name}** "
        f"(family {family}, model {model}, {kind_short}), one thread on CPU {pinned} of "
        f"{context.get('num_cpus', '?')} (the one that read p fastest at n = 500 of those "
        f"probed). Every time is the **median of {repetitions} repetitions**, the "
        "repetitions of all methods interleaved in random order so that a slow spell of a "
        "shared machine falls on all of them alike; the ratios compare figures measured side "
        "by side in the same run, and the ratio of the fastest repetitions stands beside each "
        "target. Times are ns per packed element, n(n+1)/2 elements for every method, "
        "full-matrix ones included." + took_words,
        "",
        "## The machine",
        "",
        f"- CPU: **{model_name}**, vendor `{vendor}`, family {family}, model {model}, "
        f"stepping {cpu.get('stepping', '?')}; caches {caches or 'not reported'}.",
        f"- Vector features (from `/proc/cpuinfo`): {features}. This is a CPU with {kind}, "
        "so the targets below are the ones issues 28 and 33 set for such a CPU.",
        f"- `multiplyPacked` ran the **`{active}`** variant. Every variant that runs here, "
        f"best first, is timed beside it: {variant_words or 'none listed'}"
        + ("" if "avx512" in names else
           " (no `avx512` variant: " + ("not in this build or it did not pass its check)"
                                         if has_avx512 else "this CPU has no AVX-512)")) + ".",
        (f"- Clock, measured: a chain of 1000 dependent integer adds (one cycle each, on every "
         f"x86 core) takes {ns_median('clock/int_add_chain'):.4f} ns per add in the median "
         f"round, **{ghz:.2f} GHz** ({probe['ns:clock/int_add_chain']:.4f} ns, {ghz_top:.2f} "
         "GHz, in the fastest). Cycle figures below use the median clock." if ghz else
         "- Clock: not measured (the probes are x86 code)."),
        f"- OpenBLAS: `{context.get('openblas', 'not recorded')}`, one thread. The environment "
        f"bench.sh ran in had {blas_env}. {blas_words}",
    ]
    if ghz:
        lines += [
            "",
            f"Latencies on {cpu_tag}, measured in this run with chains of 1000 dependent "
            "operations (each operation's result is the next one's input). Cycles: each chain "
            "is timed right after an integer chain, 200 rounds, and the ratio of the two counts "
            "the cycles at whatever clock the core ran then; the median round, and the 10th to "
            "90th percentile of the rounds, which shows how far the shared core moved. ns: the "
            "median round.",
            "",
            "| operation | ns per operation | cycles (median) | cycles, 10th to 90th percentile "
            "| whole cycles |",
            "|---|---|---|---|---|",
        ]
        for name, words in (("clock/double_add_chain", "`addsd` (scalar SSE2 add)"),
                            ("clock/ymm_add_chain", "`vaddpd` ymm (4 doubles)"),
                            ("clock/ymm_mul_chain", "`vmulpd` ymm"),
                            ("clock/zmm_add_chain", "`vaddpd` zmm (8 doubles)"),
                            ("clock/zmm_mul_chain", "`vmulpd` zmm")):
            c = cycles(name)
            if c and ns_median(name):
                low, high = cycles(name, "_q10"), cycles(name, "_q90")
                whole = round(c)
                lines.append(f"| {words} | {ns_median(name):.4f} | {c:.2f} | "
                             f"{fmt(low, 2)} to {fmt(high, 2)} | {whole}"
                             + ("" if low is None or low - 0.1 <= whole <= high + 0.1
                                else " (the rounds straddle no whole number)") + " |")
            elif "zmm" in name:
                lines.append(f"| {words} | not measured{'' if has_avx512 else ' (no AVX-512)'}"
                             " | — | — | — |")
        add_c, mul_c = cycles("clock/ymm_add_chain"), cycles("clock/ymm_mul_chain")
        if add_c and mul_c:
            lines += ["", f"The multiply's latency over the add's, which needs no clock: "
                      f"{mul_c / add_c:.2f}."]
        lines += ["", f"Throughput on {cpu_tag}, measured with operations that depend on "
                  "nothing but constants (so as many run at once as the core has pipes for "
                  "them), median of the rounds as above:", "",
                  "| operations | per cycle (median) | 10th to 90th percentile |", "|---|---|---|"]
        for name, words in (("pipes/ymm_mul", "`vmulpd` ymm"), ("pipes/ymm_add", "`vaddpd` ymm"),
                            ("pipes/ymm_mul_add", "`vmulpd` and `vaddpd` ymm, alternating"),
                            ("pipes/ymm_unpack", "`vunpcklpd` ymm (in-lane)"),
                            ("pipes/ymm_lane_permute", "`vperm2f128` ymm (lane-crossing)"),
                            ("pipes/zmm_mul", "`vmulpd` zmm"), ("pipes/zmm_add", "`vaddpd` zmm"),
                            ("pipes/zmm_mul_add", "`vmulpd` and `vaddpd` zmm, alternating"),
                            ("pipes/zmm_unpack", "`vunpcklpd` zmm (in-lane)"),
                            ("pipes/zmm_lane_shuffle", "`vshuff64x2` zmm (lane-crossing)")):
            if cycles(name):
                low, high = cycles(name, "_q90"), cycles(name, "_q10")
                lines.append(f"| {words} | {1 / cycles(name):.2f} | "
                             + (f"{1 / low:.2f} to {1 / high:.2f}" if low and high else "n/a")
                             + " |")

    lines += ["", "## The compute floor", ""]
    floor_rows = []
    for v in ("sse2", "avx", "avx512"):
        if v in mix:
            lanes, arith, inlane, crossing, step = SCHEDULES[v]
            total = arith + inlane + crossing
            c = cycles("mix/" + v)
            floor_rows.append(
                f"| {v}{' (ran)' if v == active else ''} | {lanes} | {arith:g} | {inlane:g} | "
                f"{crossing:g} | {total:g} | {mix[v]:.3f} | {fmt(c)} | "
                f"{fmt(total / c if c else None, 2)} |")
    if compute:
        lanes, arith, inlane, crossing, step = schedule
        chain = ""
        add_name = "clock/zmm_add_chain" if lanes == 8 else "clock/ymm_add_chain"
        if step and cycles(add_name) and compute_cycles:
            rows, cols = step
            latency = cycles(add_name)
            busy = rows * cols * compute_cycles
            need = cols * latency
            chain = (f" Chains: each row sum is a chain of dependent adds, one per column, so a "
                     f"step of {rows} rows by {cols} columns (the schedule's where p fits the "
                     f"caches) holds a chain of "
                     f"{cols} adds, {cols} x {latency:.2f} = {need:.1f} cycles at the measured "
                     f"`vaddpd` latency, against {busy:.1f} cycles of the step's operations at "
                     "the floor: " + (
                         "the chain is shorter, so it does not bound the step." if need <= busy
                         else f"the floor holds only if out-of-order execution overlaps "
                         f"{math.ceil(need / busy)} or more steps (assumed, not measured)."))
        lines += [
            f"On {cpu_tag}. What is measured: the run times the `{active}` variant's mix of "
            "vector operations (below, per packed element), each operation independent of the "
            "others, on this core: that is the fastest the arithmetic of the fixed summation "
            f"order can run with {lanes}-wide vectors, **{compute:.3f} ns ("
            f"{fmt(compute_cycles)} cycles) per packed element**, the median round. What is "
            "assumed: the operation counts, which come from the variant's schedule (2 "
            "multiplies and 2 adds per element over the lanes, no FMA, as each product is "
            "rounded before its add; the transpose of the column products), and that loads, "
            "stores, broadcasts of x and loop control cost nothing beside them. The pipe "
            "counts are not assumed: the table above measures them, and the mix runs on "
            "whatever pipes the core has (throughput falls when another thread shares the "
            "core; latency does not)." + chain,
        ]
    else:
        lines.append(f"The `{active}` variant has no vector schedule with a measured mix here, "
                     "so the only floor is the best read of p.")
    if floor_rows:
        lines += ["", "| variant | lanes | multiplies + adds | in-lane shuffles | lane-crossing "
                  "shuffles | vector operations | mix, ns per element | cycles per element | "
                  "operations per cycle |", "|---|---|---|---|---|---|---|---|---|"] + floor_rows

    lines += [
        "",
        "## Targets",
        "",
        f"On {cpu_tag}. {met_count} of {len(targets)} met"
        + (f" ({unmeasured} not measured)" if unmeasured else "") + ". \"Met\" judges the "
        "ratio of the median repetitions; the ratio of the fastest ones beside it shows how "
        "much the machine moved during the run. \"Best possible\" is the ratio that the limit "
        "allows (the kernel at its floor, the larger of the compute floor and the best read); "
        "a target is out of reach when even that misses it. \"Warm\" is one method repeated "
        "(each Google Benchmark repetition), as a solver calls it; \"in turns\" is the methods "
        "alternating call by call in a new random order each round, each turn starting with "
        "the caches as the others left them (below); a turn's limit is the best read of p in "
        "turns. Issue 33's dsymv, dspmv and best-read targets replace issue 28's (and those "
        "the older ones of issues 4 and 11); its 32-bit build is held to the build of the "
        f"baseline commit {BASELINE_COMMIT[:7]}"
        + (" in processes alternating with the current ones" if BASE32 in baseline_ran else
           " (which did not run here: not measured)")
        + ". Issue 28's \"today\" is commit " + ISSUE28_COMMIT[:7] + ", held to through the "
        "figures of the page before issue 28"
        + (" (absolute ns, as this is the same CPU; the median now against the fastest "
           "then)" if same_cpu else
           f" ({ISSUE28_32BIT['cpu'][2]}, CPU family {ISSUE28_32BIT['cpu'][1]}), through the "
           "ratio of the 32-bit build to the 64-bit build running the same variant, as the "
           "CPU differs")
        + (", and to issue 28's cycles of the avx variant when the issue was filed (same CPU "
           "family; through the measured clock)" if has_avx512 and same_avx_cpu else "") + ".",
        "",
        "| target | n | ratio (medians) | ratio (fastest) | target | met | best possible | bound |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for row, fast in zip(targets, fastest_value):
        text, n, value, limit, at_most, best, bound = row
        sign = "≤" if at_most else "≥"
        if value is None:
            lines.append(f"| {text} | {n} | n/a | n/a | {sign} {limit:g} | not measured | n/a | "
                         f"{bound} |")
            continue
        if best is None:
            verdict = "no bound"
        else:
            reach = best <= limit if at_most else best >= limit
            verdict = "in reach" if reach else f"**out of reach**: at best {best:.2f}"
        # A ratio that rounds to its limit and misses it shows one more digit.
        shown = f"{value:.3f}" if round(value, 2) == limit and not is_met(row) else f"{value:.2f}"
        lines.append(f"| {text} | {n} | {shown} | {fmt(fast, 2)} | {sign} {limit:g} | "
                     f"{'yes' if is_met(row) else '**no**'} | {fmt(best, 2)} | {verdict}; "
                     f"{bound} |")

    lines += [
        "",
        "## The limits",
        "",
        f"On {cpu_tag}.",
        "",
        "- Compute floor: the measured operation mix of the variant that ran (above), "
        + (f"{compute:.3f} ns per packed element." if compute else "none for this variant."),
        "- Read floor: the fastest of several ways to read the same n(n+1)/2 doubles (one "
        "stream front to back with eight independent accumulators; 4 and 8 equal slices read "
        "in step; in 256-bit vectors, and in 512-bit ones where the CPU has AVX-512), at each "
        "n: the bytes of p over the read rate. The sequential read (one stream) is in GB/s "
        "beside it.",
        "",
        "| n | bytes of p | " + " | ".join(r.split("/")[1].replace("_", " ") for r in reads)
        + " | best read | sequential read, GB/s | compute floor | multiplyPacked | "
        "multiplyPacked / max(floors) |",
        "|---" * (len(reads) + 7) + "|",
    ]
    for n in sizes:
        cells = [fmt(t.get((r, n))) for r in reads]
        ours = t.get((kernel, n))
        rate = 8 / sequential[n] if sequential[n] else None
        lines.append(f"| {n} | {size_of(8 * packed(n)) if packed(n) * 8 >= 1024 else '<1 KB'} | "
                     + " | ".join(cells) + f" | {best_read[n]:.3f} | {fmt(rate, 1)} | "
                     f"{fmt(compute)} | {fmt(ours)} | "
                     f"{fmt(ours / floor[n] if ours else None, 2)} |")

    multiply_cols = [kernel] + variants + ["multiply/dspmv", "multiply/dsymv", "multiply/dgemv"]
    heads = [f"multiplyPacked ({active})"] + names + [
        "dspmv", "dsymv (full S)", "dgemv (full S)"]
    lines += ["", f"## Multiply, every variant and OpenBLAS (`{blas_core}` kernel)", "",
              f"On {cpu_tag}; ns per packed element, median of {repetitions}:", "",
              "| n | " + " | ".join(heads) + " | dspmv / ours | dsymv / ours |",
              "|---" * (len(heads) + 3) + "|"]
    for n in sizes:
        cells = [fmt(t.get((m, n))) for m in multiply_cols]
        ours = t.get((kernel, n))
        r1 = t[("multiply/dspmv", n)] / ours if ours and ("multiply/dspmv", n) in t else None
        r2 = t[("multiply/dsymv", n)] / ours if ours and ("multiply/dsymv", n) in t else None
        lines.append(f"| {n} | " + " | ".join(cells) + f" | {fmt(r1, 2)} | {fmt(r2, 2)} |")
    if ghz:
        lines += ["", f"In cycles per packed element at the measured {ghz:.2f} GHz:", "",
                  "| n | " + " | ".join(heads) + " |", "|---" * (len(heads) + 1) + "|"]
        for n in sizes:
            lines.append(f"| {n} | " + " | ".join(
                fmt(t[(m, n)] * ghz if (m, n) in t else None) for m in multiply_cols) + " |")

    # ---- Warm and in turns. ----
    turn_rows = [n for n in sizes if ("turns/multiplyPacked", n) in t]
    if turn_rows:
        lines += ["", "## Warm and in turns", "",
                  f"On {cpu_tag}; ns per packed element. Warm: the median repetition of one "
                  "method repeated (each Google Benchmark repetition runs one method for at "
                  "least 50 ms), as a solver calls it. In turns (`turns/all`): the methods "
                  "alternate, one call each (at small n as many calls as make 100 000 packed "
                  "elements) in a new random order each round, 15 rounds a repetition; the "
                  "median turn of the median repetition. Best read: the fastest of the read "
                  f"strategies (The limits, below). OpenBLAS at its `{blas_core}` kernel.", "",
                  "| n | multiplyPacked warm | in turns | dsymv warm | in turns | dspmv warm | "
                  "in turns | best read warm | in turns | dsymv / ours warm | in turns | "
                  "dspmv / ours warm | in turns | ours / best read warm | in turns |",
                  "|---" * 15 + "|"]
        for n in turn_rows:
            cells, ratios = [], []
            ours = warm_and_turns(t, n, "ours")
            for who in ("ours", "dsymv", "dspmv", "read"):
                cells += [fmt(v) for v in warm_and_turns(t, n, who)]
            for who in ("dsymv", "dspmv"):
                other = warm_and_turns(t, n, who)
                ratios += [fmt(o / m if o and m else None, 2) for o, m in zip(other, ours)]
            read = warm_and_turns(t, n, "read")
            ratios += [fmt(m / r if m and r else None, 2) for m, r in zip(ours, read)]
            lines.append(f"| {n} | " + " | ".join(cells + ratios) + " |")

    # ---- The kernels as users' build commands build them. ----
    built_rows = sorted({n for m, n in t if m.startswith("build_O2/")})
    if built_rows:
        built_names = [v for v in names if any((f"build_O2/{v}", n) in t for n in built_rows)]
        lines += ["", "## Built as users build them: -O2 and -O2 -fno-inline", "",
                  f"On {cpu_tag}; ns per packed element, warm, median of {repetitions}. The "
                  "kernel sources compiled again into the benchmark, once with "
                  f"`{context.get('build_O2', '-O2')}` and once with "
                  f"`{context.get('build_O2_fno_inline', '-O2 -fno-inline')}` and no flag of "
                  "this project's, each build in a namespace of its own, timed side by side "
                  "(each checked against the plain walk first). Every step, chain and AVX-512 "
                  "block function is forced inline (`HALFMEX_INLINE`) and the sse2 and avx "
                  "blocks are calls of their own (`HALFMEX_NOINLINE`), so that no inlining "
                  "decision of the compiler's changes the code that runs.", "",
                  "| n | " + " | ".join(f"{v} -O2 | {v} -O2 -fno-inline | ratio"
                                        for v in built_names) + " |",
                  "|---" * (1 + 3 * len(built_names)) + "|"]
        for n in built_rows:
            cells = []
            for v in built_names:
                o2, ni = t.get((f"build_O2/{v}", n)), t.get((f"build_O2_fno_inline/{v}", n))
                cells += [fmt(o2), fmt(ni), fmt(ni / o2 if o2 and ni else None, 2)]
            lines.append(f"| {n} | " + " | ".join(cells) + " |")

    # ---- The avx variant against OpenBLAS's Haswell kernel. ----
    hw_rows = [n for n in sizes if ("variant/avx", n) in hw or ("turns/avx", n) in hw
               or (active == "avx" and ("turns/multiplyPacked", n) in hw)]
    lines += ["", f"## The avx variant against OpenBLAS at its `{hw_core}` kernel", ""]
    if hw_rows:
        avx_compute = mix.get("avx")
        lines += [f"On {cpu_tag}; ns per packed element. A second run of the benchmark with "
                  f"`OPENBLAS_CORETYPE=Haswell` (`openblas_get_corename()` = `{hw_core}`), "
                  "OpenBLAS's AVX2 kernel, as AVX2-only CPUs run it, against the avx variant "
                  "(AVX alone), warm and in turns as above. Compute floor of the avx variant: "
                  f"{fmt(avx_compute)} ns per element (its measured mix).", "",
                  "| n | avx warm | in turns | dsymv warm | in turns | dspmv warm | in turns | "
                  "dsymv / avx warm | in turns | dspmv / avx warm | in turns | dsymv / floor |",
                  "|---" * 12 + "|"]
        for n in hw_rows:
            mine = warm_and_turns(hw, n, "avx")
            cells = [fmt(v) for v in mine]
            for who in ("dsymv", "dspmv"):
                cells += [fmt(v) for v in warm_and_turns(hw, n, who)]
            for who in ("dsymv", "dspmv"):
                other = warm_and_turns(hw, n, who)
                cells += [fmt(o / m if o and m else None, 2) for o, m in zip(other, mine)]
            dsymv_warm = warm_and_turns(hw, n, "dsymv")[0]
            best_avx = max(avx_compute or 0.0, best_read[n])
            cells.append(fmt(dsymv_warm / best_avx if dsymv_warm else None, 2))
            lines.append(f"| {n} | " + " | ".join(cells) + " |")
    else:
        lines.append("Not measured in this run (no AVX2, or the Haswell run did not run).")

    lines += ["", "## Packing", "", f"On {cpu_tag}; ns per packed element, median of "
              f"{repetitions}:", "", "| n | packUpper | memcpy | packUpper / memcpy |",
              "|---|---|---|---|"]
    for n in sizes:
        if ("pack/packUpper", n) in t and ("pack/memcpy", n) in t:
            a, b = t[("pack/packUpper", n)], t[("pack/memcpy", n)]
            lines.append(f"| {n} | {a:.3f} | {b:.3f} | {a / b:.2f} |")

    lines += ["", "## The 32-bit Windows build, and the baseline", ""]
    if wine_med:
        v32, v64 = wine_variant.get(NOW32, "?"), wine_variant.get(NOW64, "?")
        base = BASELINE_COMMIT[:7]
        cols = [(NOW64, f"64-bit now ({v64})"), (BASE64, f"64-bit at {base} "
                 f"({wine_variant.get(BASE64, '?')})"),
                (NOW64F, f"64-bit now ({wine_variant.get(NOW64F, '?')}, forced)"),
                (BASE64F, f"64-bit at {base} ({wine_variant.get(BASE64F, '?')}, forced)"),
                (NOW32, f"32-bit now ({v32}, wine)"),
                (BASE32, f"32-bit at {base} ({wine_variant.get(BASE32, '?')}, wine)")]
        cols = [(b, h) for b, h in cols if b in wine_variant]
        counts = ", ".join(f"{wine_count[b]} {h}" for b, h in cols)
        lines += [f"On {cpu_tag}. `bench/wine_bench.cpp`, built for 64-bit Linux and "
                  "(MinGW-w64, i686) for 32-bit Windows, against the current core and, built "
                  f"the same ways, against the core of the baseline commit {base} (the last "
                  "before issue 33's kernel work). Processes of "
                  f"{wine_rounds} rounds each, every kind in turn ({counts}); the median over "
                  "the processes of each one's median round, ns per packed element:", "",
                  "| n | " + " | ".join(h for _, h in cols)
                  + " | 64-bit now / baseline | 32 / 64, now (same variant) | 32-bit now / "
                  "baseline | 32-bit ns on the page before issue 28 (fastest) |",
                  "|---" * (len(cols) + 5) + "|"]
        for n in wine_sizes:
            cells = [fmt(wine_med.get((b, n))) for b, _ in cols]
            a32, a64 = wine_med.get((NOW32, n)), wine_med.get((NOW64F, n))
            b32 = wine_med.get((BASE32, n))
            n64, b64 = wine_med.get((NOW64, n)), wine_med.get((BASE64, n))
            lines.append(f"| {n} | " + " | ".join(cells)
                         + f" | {fmt(n64 / b64 if n64 and b64 else None, 2)}"
                         f" | {fmt(a32 / a64 if a32 and a64 else None, 2)} | "
                         f"{fmt(a32 / b32 if a32 and b32 else None, 2)} | "
                         f"{fmt(ISSUE28_32BIT['ns'].get(n))} |")
    else:
        lines.append("Not measured in this run (no wine or no MinGW-w64 build).")

    lines += ["", "## In Octave", ""] + octave_run.section(cpu_tag, model_name)

    # The design notes, written by hand beside this generator.
    design = Path(__file__).resolve().parent / "results" / "design.md"
    if design.exists():
        lines += [""] + design.read_text().rstrip("\n").split("\n")

    lines += ["", f"![ns per packed element on {model_name}](ns_per_element.png)", ""]
    (out / "README.md").write_text("\n".join(lines))
    print("\n".join(lines[:lines.index("## The limits")]))


if __name__ == "__main__":
    main()
