"""Turns one run of scripts/bench.sh into the results page, in three
stages: read the run (runs.py), judge the targets of bench/targets.toml
(judge.py), write the page (page.py) and its plot (plot.py). The page: the
machine it ran on (CPU, clock, the latencies and pipe counts measured in
the run), every target with the limit it is measured against, the ratio,
met or not, and where it is out of reach the bound that rules it out; then
the times behind them and a plot of nanoseconds per packed element against
n. It includes bench/results/design.md, the design notes with their
figures.

    python3 bench/report BENCH_JSON WINE_TXT OCTAVE_TXT OUT_DIR

(runs.py says what each file holds.) Every figure is the median of the
repetitions; the fastest stands beside the ratios. Targets are judged on
the medians.
"""
import sys
from pathlib import Path

import judge
import page
import plot
import runs


def main():
    bench, wine, octave, out = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
    out.mkdir(parents=True, exist_ok=True)
    run = runs.Run(bench, wine, octave)
    specs = judge.load()
    rows = judge.judge(run, specs)
    plot.write(run, out / "ns_per_element.png")
    lines = page.lines_of(run, rows, specs)
    (out / "README.md").write_text("\n".join(lines))
    print("\n".join(lines[:lines.index("## The limits")]))


if __name__ == "__main__":
    main()
