#!/usr/bin/env python3
"""Turns one run of scripts/bench.sh into the results page: every target
with the limit it is measured against, the ratio, met or not, and where it
is out of reach the bound that rules it out; then the times behind them
and a plot of nanoseconds per packed element against n.

    report.py BENCH_JSON WINE_TXT OCTAVE_TXT OUT_DIR

BENCH_JSON is packed_bench's --benchmark_out; WINE_TXT and OCTAVE_TXT hold
key=value lines from wine_bench (64- and 32-bit, alternating processes)
and bench/octave_bench.m.
"""
import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FormatStrFormatter, LogLocator, NullFormatter  # noqa: E402

# The arithmetic of the fixed order, per packed element S(r, c) with r < c:
# y[r] += S(r,c)*x[c] and y[c] += S(r,c)*x[r], two multiplies and two adds,
# done LANES at a time; the column sums (y[c]) come out of the lanes
# through a transpose, half a vector step per element. The vector steps
# share the core's floating-point pipes.
MULTIPLIES, ADDS, TRANSPOSE, LANES = 2, 2, 0.5, 4
PIPES = 4  # Zen 3: two multiply/FMA and two add pipes, each one 256-bit step a cycle
VECTOR_OPS = (MULTIPLIES + ADDS) / LANES + TRANSPOSE
CYCLES_PER_ELEMENT = VECTOR_OPS / PIPES


def packed(n):
    return n * (n + 1) // 2


def keyvalues(path):
    """The key=value lines of a file, as dicts."""
    text = Path(path).read_text() if Path(path).exists() else ""
    return [dict(kv.split("=", 1) for kv in line.split()) for line in text.splitlines()
            if "=" in line]


def load(path):
    """({(method, n): fastest ns per packed element}, the same for the median
    repetition, {clock name: ns per add}, labels, context)."""
    data = json.loads(Path(path).read_text())
    per, median, clock, labels = {}, {}, {}, {}
    for b in data["benchmarks"]:
        kind = b.get("aggregate_name", "min")
        if kind not in ("min", "median") or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        ns = b["real_time"] * {"us": 1e3, "ms": 1e6, "ns": 1.0, "s": 1e9}[b["time_unit"]]
        if parts[0] == "clock":
            if kind == "min":
                clock[parts[1]] = ns / b["adds_per_iteration"]
            continue
        method, n = f"{parts[0]}/{parts[1]}", int(parts[2])
        into = per if kind == "min" else median
        into[(method, n)] = min(into.get((method, n), 1e300), ns / packed(n))
        if b.get("label"):
            labels[method] = b["label"]
    return per, median, clock, labels, data["context"]


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def fmt(v, digits=3):
    return "n/a" if v is None else f"{v:.{digits}f}"


def main():
    bench, wine, octave, out = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
    out.mkdir(parents=True, exist_ok=True)
    t, t_median, clock, labels, context = load(bench)
    sizes = sorted({n for _, n in t})
    kernel = "multiply/multiplyPacked"
    active = labels.get(kernel, "?")
    variants = list(dict.fromkeys(m for m, _ in t if m.startswith("variant/")))  # best first
    reads = ["read/one_stream", "read/four_streams", "read/eight_streams"]

    ghz = 1.0 / clock["int_add_chain"]
    add_latency = clock["double_add_chain"] * ghz
    compute = CYCLES_PER_ELEMENT / ghz  # ns per packed element
    best_read = {n: min(t[(r, n)] for r in reads if (r, n) in t) for n in sizes}
    read_name = {n: min((t[(r, n)], r) for r in reads if (r, n) in t)[1].split("/")[1]
                 for n in sizes}
    floor = {n: max(compute, best_read[n]) for n in sizes}

    def floor_words(n):
        return (f"limit max(compute floor {compute:.3f}, best read {best_read[n]:.3f} "
                f"[{read_name[n].replace('_', ' ')}]) = {floor[n]:.3f} ns")

    # Each target: (text, n, value, limit, at most?, best reachable ratio, what bounds it),
    # from one table of times: the fastest repetitions, or the median ones.
    def kernel_targets(t):
        targets = []

        def target(text, n, value, limit, at_most, best, bound):
            targets.append((text, n, value, limit, at_most, best, bound))

        def over_kernel(baseline, n, limit, issue):
            """baseline / multiplyPacked >= limit: at best baseline / floor."""
            if (baseline, n) not in t or (kernel, n) not in t:
                return
            name = baseline.split("/")[1]
            target(f"{name} / multiplyPacked ({issue})", n, t[(baseline, n)] / t[(kernel, n)],
                   limit, False, t[(baseline, n)] / floor[n],
                   f"{name} {t[(baseline, n)]:.3f} ns; {floor_words(n)}")

        for n in (500, 1000):
            if (kernel, n) in t:
                target("multiplyPacked / compute floor (issue 11)", n, t[(kernel, n)] / compute,
                       1.6, True, floor[n] / compute, floor_words(n))
        for n in sizes:
            if n >= 4000 and (kernel, n) in t:
                target("multiplyPacked / best read (issue 11)", n,
                       t[(kernel, n)] / best_read[n], 1.2, True, floor[n] / best_read[n],
                       floor_words(n))
        over_kernel("multiply/dspmv", 64, 2.5, "issue 11")
        over_kernel("multiply/dspmv", 500, 1.45, "issue 11")
        over_kernel("multiply/dspmv", 8000, 1.5, "issue 4")
        for n in sizes:
            if n in (128, 256):
                over_kernel("multiply/dsymv", n, 0.9, "issue 11")
            elif n >= 500:
                over_kernel("multiply/dsymv", n, 1.05, "issue 11")
        over_kernel("multiply/dgemv", 8000, 2.0, "issue 4")
        for n in sizes:
            if n >= 500:
                over_kernel("variant/reference", n, 8.0, "issue 4")
        for n in sizes:
            if 64 <= n <= 8000 and ("pack/packUpper", n) in t:
                # A copy reads every byte it writes: no packing beats the best read.
                target("packUpper / memcpy of the same bytes (issue 11)", n,
                       t[("pack/packUpper", n)] / t[("pack/memcpy", n)], 1.2, True,
                       best_read[n] / t[("pack/memcpy", n)],
                       f"memcpy {t[('pack/memcpy', n)]:.3f} ns; no copy beats the best read "
                       f"{best_read[n]:.3f} ns")
        return targets

    targets = kernel_targets(t)
    median_value = [r[2] for r in kernel_targets(t_median)]

    def target(text, n, value, limit, at_most, best, bound):  # figures without a median
        targets.append((text, n, value, limit, at_most, best, bound))
        median_value.append(None)

    # The 32-bit build against the 64-bit one, the fastest of alternating processes.
    wine_best = {}
    rounds = {"32": 0, "64": 0}
    for row in keyvalues(wine):
        key = (row["bits"], int(row["n"]))
        wine_best[key] = min(wine_best.get(key, 1e300), float(row["ns_per_element"]))
        if int(row["n"]) == 500:
            rounds[row["bits"]] += 1
    wine_sizes = sorted({n for _, n in wine_best})
    if ("32", 500) in wine_best and ("64", 500) in wine_best:
        target("32-bit build under wine / 64-bit build, dispatched kernel (issue 11)", 500,
               wine_best[("32", 500)] / wine_best[("64", 500)], 1.25, True,
               floor[500] / wine_best[("64", 500)],
               f"64-bit build {wine_best[('64', 500)]:.3f} ns; {floor_words(500)}")

    # Octave: the compiled halfmul, its host-language fallback and S*x.
    octave_rows = keyvalues(octave)

    def octave_time(mode, threads_one, n, key):
        for row in octave_rows:
            if (row["mode"] == mode and int(row["n"]) == n
                    and (row["threads"] == "1") == threads_one and row[key] != "NA"):
                return float(row[key])
        return None

    mul1, full1 = octave_time("compiled", True, 4000, "halfmul_ms"), \
        octave_time("compiled", True, 4000, "mtimes_ms")
    if mul1 and full1:
        target("Octave: S*x (one BLAS thread) / halfmul(p, x) (issue 4)", 4000, full1 / mul1, 2.0,
               False, full1 / (floor[4000] * packed(4000) * 1e-6),
               f"S*x {full1:.3f} ms; {floor_words(4000)} per element, "
               f"{floor[4000] * packed(4000) * 1e-6:.3f} ms per call")

    # ---- The plot: multiplies in one panel, packing in the other. ----
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5.2))
    styles = [(kernel, f"multiplyPacked ({active})", "-o", "C0"),
              ("multiply/dspmv", "OpenBLAS dspmv (packed)", "-s", "C1"),
              ("multiply/dsymv", "OpenBLAS dsymv (full S)", "-^", "C2"),
              ("multiply/dgemv", "OpenBLAS dgemv (full S)", "-v", "C3")]
    for m, label, style, color in styles:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        left.plot(*zip(*pts), style, color=color, label=label)
    left.plot(sizes, [best_read[n] for n in sizes], "--", color="k", label="best read of p")
    left.plot(sizes, [compute] * len(sizes), ":", color="k",
              label=f"compute floor ({compute:.3f} ns)")
    left.set_title("y = S*x, one thread")
    for m, label, style, color in [("pack/packUpper", "packUpper", "-o", "C0"),
                                   ("pack/memcpy", "memcpy of the same bytes", "-s", "C1")]:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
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
        ax.set_ylabel("ns per packed element (fastest run)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
                  frameon=False)
    fig.tight_layout()
    fig.savefig(out / "ns_per_element.png", dpi=110)

    # ---- The page. ----
    met_count = sum(1 for r in targets if (r[2] <= r[3] if r[4] else r[2] >= r[3]))
    lines = [
        "# Benchmark results",
        "",
        f"One run of `scripts/bench.sh` on {cpu_model()} ({context.get('num_cpus', '?')} CPUs, "
        f"{context.get('date', '')}), one thread on CPU {context.get('pinned_cpu', '?')} (the one "
        "that read p fastest at n = 500 of those probed), OpenBLAS pinned to one thread "
        f"({context.get('openblas', 'OpenBLAS')}). `multiplyPacked` ran the `{active}` variant. "
        "Every figure is the fastest of several repetitions; the ratios compare figures "
        "measured side by side in the same run. Times are ns per packed element, n(n+1)/2 "
        "elements for every method, full-matrix ones included.",
        "",
        "## Targets",
        "",
        f"{met_count} of {len(targets)} met. \"Best possible\" is the ratio that the limit "
        "allows (the kernel at its floor, the larger of the compute floor and the best read); "
        "a target is out of reach when even that misses it. \"Met\" judges the ratio of the "
        "fastest repetitions; the ratio of the median ones beside it shows how much the "
        "machine moved during the run (n/a where there are no repetitions: the wine and "
        "Octave figures are the fastest of separate processes and rounds).",
        "",
        "| target | n | ratio | ratio of medians | target | met | best possible | bound |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for (text, n, value, limit, at_most, best, bound), median in zip(targets, median_value):
        met = value <= limit if at_most else value >= limit
        reach = best <= limit if at_most else best >= limit
        sign = "≤" if at_most else "≥"
        verdict = "in reach" if reach else f"**out of reach**: at best {best:.2f}"
        lines.append(f"| {text} | {n} | {value:.2f} | {fmt(median, 2)} | {sign} {limit:g} | "
                     f"{'yes' if met else 'no'} | {best:.2f} | {verdict}; {bound} |")

    lines += [
        "",
        "## The limits",
        "",
        f"- Core clock: a chain of 1000 dependent integer adds (one cycle each) takes "
        f"{clock['int_add_chain']:.4f} ns per add, so the core runs at **{ghz:.2f} GHz**. "
        f"A chain of dependent double adds takes {clock['double_add_chain']:.4f} ns per add, "
        f"{add_latency:.2f} cycles (Zen 3 documents 3).",
        f"- Compute floor: per packed element {MULTIPLIES} multiplies + {ADDS} adds on "
        f"{LANES}-wide vectors, plus {TRANSPOSE} of a transpose step, = "
        f"({MULTIPLIES} + {ADDS}) / {LANES} + {TRANSPOSE} = {VECTOR_OPS:g} vector operations, "
        f"over {PIPES} floating-point pipes (Zen 3's count, stated, not measured) = "
        f"{CYCLES_PER_ELEMENT:g} cycles; "
        f"{CYCLES_PER_ELEMENT:g} / {ghz:.2f} GHz = **{compute:.3f} ns per packed element**.",
        "- Read floor: the fastest of three ways to read the same n(n+1)/2 doubles (one stream "
        "with eight independent accumulators; 4 and 8 equal slices read in step), at each n.",
        "",
        "| n | one stream | 4 streams | 8 streams | best read | compute floor | "
        "multiplyPacked | multiplyPacked / max(floors) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for n in sizes:
        cells = [fmt(t.get((r, n))) for r in reads]
        lines.append(f"| {n} | " + " | ".join(cells) + f" | {best_read[n]:.3f} | {compute:.3f} | "
                     f"{fmt(t.get((kernel, n)))} | {t[(kernel, n)] / floor[n]:.2f} |")

    multiply_cols = [kernel] + variants + ["multiply/dspmv", "multiply/dsymv", "multiply/dgemv"]
    names = [f"multiplyPacked ({active})"] + [m.split("/")[1] for m in variants] + [
        "dspmv", "dsymv (full S)", "dgemv (full S)"]
    lines += ["", "## Multiply, every variant and OpenBLAS", "",
              "| n | " + " | ".join(names) + " | dspmv / ours | dsymv / ours |",
              "|---" * (len(names) + 3) + "|"]
    for n in sizes:
        cells = [fmt(t.get((m, n))) for m in multiply_cols]
        ours = t.get((kernel, n))
        r1 = t[("multiply/dspmv", n)] / ours if ours else None
        r2 = t[("multiply/dsymv", n)] / ours if ours else None
        lines.append(f"| {n} | " + " | ".join(cells) + f" | {fmt(r1, 2)} | {fmt(r2, 2)} |")

    lines += ["", "## Packing", "", "| n | packUpper | memcpy | packUpper / memcpy |",
              "|---|---|---|---|"]
    for n in sizes:
        if ("pack/packUpper", n) in t:
            a, b = t[("pack/packUpper", n)], t[("pack/memcpy", n)]
            lines.append(f"| {n} | {a:.3f} | {b:.3f} | {a / b:.2f} |")

    lines += ["", "## The 32-bit Windows build under wine", ""]
    if wine_best:
        lines += [f"`bench/wine_bench.cpp`, built for 64-bit Linux and (MinGW-w64, i686) for "
                  f"32-bit Windows, run in {rounds['64']} + {rounds['32']} alternating "
                  "processes; the fastest of each. The dispatched kernel, ns per packed element:",
                  "", "| n | 64-bit | 32-bit (wine) | 32 / 64 |", "|---|---|---|---|"]
        for n in wine_sizes:
            a, b = wine_best.get(("64", n)), wine_best.get(("32", n))
            lines.append(f"| {n} | {fmt(a)} | {fmt(b)} | {fmt(b / a if a and b else None, 2)} |")
    else:
        lines.append("Not measured in this run (no wine or no MinGW-w64 build).")

    lines += ["", "## In Octave", "",
              "`halfmul` built by `build_halfmex` (Octave's own `mkoctfile --mex`, as a user "
              "builds it) runs on one thread whatever the BLAS does. `S*x` is Octave's own "
              "product through its BLAS (OpenBLAS here), first pinned to one thread "
              "(`OPENBLAS_NUM_THREADS=1`), then with the host's default threads. The fallback is "
              "`matlab/halfmul.m` computing in the host language, with no compiled `halfmul` on "
              "the path (timed once, its S*x on one BLAS thread). Milliseconds per call, the fastest "
              "of five rounds:", "",
              "| n | BLAS threads | halfmul (compiled) | halfmul (host-language fallback) | "
              "fallback / compiled | S*x | S*x / halfmul (compiled) |",
              "|---|---|---|---|---|---|---|"]
    for n in sorted({int(r["n"]) for r in octave_rows}):
        for one in (True, False):
            rows = [r for r in octave_rows if int(r["n"]) == n and (r["threads"] == "1") == one]
            if not rows:
                continue
            threads = rows[0]["threads"]
            comp = octave_time("compiled", one, n, "halfmul_ms")
            full = octave_time("compiled", one, n, "mtimes_ms")
            fb = [r for r in rows if r["mode"] == "fallback"]
            fallback, slower = "—", "—"
            if fb and fb[0]["halfmul_ms"] == "NA":
                fallback = "not available (halfmul:notBuilt)"
            elif fb:
                fallback = f"{float(fb[0]['halfmul_ms']):.3f}"
                slower = fmt(float(fb[0]["halfmul_ms"]) / comp if comp else None, 0)
            lines.append(f"| {n} | {threads} | {fmt(comp)} | {fallback} | {slower} | {fmt(full)} | "
                         f"{fmt(full / comp if comp and full else None, 2)} |")
    def compare(mine, theirs):
        return (f"halfmul is {theirs / mine:.2f}x faster" if theirs >= mine
                else f"halfmul is {mine / theirs:.2f}x slower")

    plain = []
    for n in sorted({int(r["n"]) for r in octave_rows}):
        said = []
        for one in (True, False):
            mine = octave_time("compiled", one, n, "halfmul_ms")
            theirs = octave_time("compiled", one, n, "mtimes_ms")
            threads = [r["threads"] for r in octave_rows
                       if int(r["n"]) == n and (r["threads"] == "1") == one]
            if mine and theirs:
                words = "one BLAS thread" if one else \
                    f"the host's default BLAS threads ({threads[0].strip('default()')})"
                said.append(f"against S*x on {words} {compare(mine, theirs)} "
                            f"({mine:.3f} ms against {theirs:.3f} ms)")
        fallback = octave_time("fallback", True, n, "halfmul_ms")
        if fallback:
            said.append(f"the host-language fallback takes {fallback:.3f} ms")
        if said:
            plain.append(f"At n = {n}, " + "; ".join(said) + ".")
    if plain:
        lines += [""] + plain

    lines += ["", "![ns per packed element](ns_per_element.png)", ""]
    (out / "README.md").write_text("\n".join(lines))
    print("\n".join(lines[:lines.index("## The limits")]))


if __name__ == "__main__":
    main()
