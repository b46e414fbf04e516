#!/usr/bin/env python3
"""Turns one benchmark run into the results page: a table of the ratios
that matter and a plot of nanoseconds per packed element against n.

    report.py BENCH_JSON OCTAVE_TXT OUT_DIR
"""
import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def load(path):
    """{(method, n): fastest time in ns per packed element}."""
    data = json.loads(Path(path).read_text())
    best = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "min") != "min" or b.get("error_occurred"):
            continue
        group, method, n = b["run_name"].split("/")[:3]
        name, n = f"{group}/{method}", int(n)
        ns = b["real_time"] * {"us": 1e3, "ms": 1e6, "ns": 1.0}[b["time_unit"]]
        per = ns / (n * (n + 1) // 2)
        key = (name, n)
        best[key] = min(best.get(key, per), per)
    return best, data["context"]


def main():
    bench, octave, out = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    t, context = load(bench)
    oct_fields = dict(kv.split("=") for kv in Path(octave).read_text().split())
    fast = "multiply/" + next(m.split("/")[1] for m, _ in t if m.startswith("multiply/")
                              and m.split("/")[1] not in ("reference", "blocked", "dspmv",
                                                          "dsymv", "dgemv"))

    def ratio(a, b, n):
        return t[(a, n)] / t[(b, n)]

    rows = [
        ("fast kernel / sequential read of p, n = 8000", ratio(fast, "read/sequential", 8000),
         "at most 1.25"),
        ("dspmv / fast kernel, n = 500", ratio("multiply/dspmv", fast, 500), "at least 2"),
        ("dspmv / fast kernel, n = 8000", ratio("multiply/dspmv", fast, 8000), "at least 1.5"),
        ("dgemv (full S) / fast kernel, n = 8000", ratio("multiply/dgemv", fast, 8000),
         "at least 2"),
    ]
    for n in (500, 1000, 2000, 4000, 8000):
        if ("multiply/reference", n) in t:
            rows.append((f"reference walk / fast kernel, n = {n}",
                         ratio("multiply/reference", fast, n), "at least 8"))
    rows.append(("packUpper / memcpy of the same bytes, n = 4000",
                 ratio("pack/packUpper", "pack/memcpy", 4000), "at most 1.2"))
    oct_ratio = float(oct_fields["mtimes_ms"]) / float(oct_fields["halfmul_ms"])
    rows.append((f"Octave: S*x (1-thread BLAS) / halfmul(p, x), n = {oct_fields['n']}",
                 oct_ratio, "at least 2"))

    methods = sorted({m for m, _ in t})
    sizes = sorted({n for _, n in t})
    fig, ax = plt.subplots(figsize=(8, 5))
    for m in methods:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        style = "-o" if m in (fast, "read/sequential") else "--."
        ax.plot([p[0] for p in pts], [p[1] for p in pts], style, label=m)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("n")
    ax.set_ylabel("ns per packed element (fastest run)")
    ax.set_title("y = S*x and packing, one thread")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out / "ns_per_element.png", dpi=110)

    lines = [
        "# Benchmark results",
        "",
        f"One run of `scripts/bench.sh` on {context.get('num_cpus', '?')} CPUs at "
        f"{context.get('mhz_per_cpu', '?')} MHz ({context.get('date', '')}), one thread. "
        f"Fast kernel: `{fast.split('/')[1]}`. Each figure is the fastest of several "
        "repetitions, measured side by side in the same run.",
        "",
        "| measure | ratio | target |",
        "|---|---|---|",
    ]
    lines += [f"| {name} | {value:.2f} | {target} |" for name, value, target in rows]
    lines += ["", "Nanoseconds per packed element, n(n+1)/2 elements for every method:", "",
              "| n | " + " | ".join(methods) + " |", "|---" * (len(methods) + 1) + "|"]
    for n in sizes:
        cells = [f"{t[(m, n)]:.3f}" if (m, n) in t else "" for m in methods]
        lines.append(f"| {n} | " + " | ".join(cells) + " |")
    lines += ["", f"Octave, n = {oct_fields['n']}, both built by a plain `mex` "
              f"(`build_halfmex`): halfmul(p, x) {float(oct_fields['halfmul_ms']):.3f} ms, "
              f"S*x {float(oct_fields['mtimes_ms']):.3f} ms.", "",
              "![ns per packed element](ns_per_element.png)", ""]
    (out / "README.md").write_text("\n".join(lines))
    print("\n".join(lines[:6 + len(rows)]))


if __name__ == "__main__":
    main()
