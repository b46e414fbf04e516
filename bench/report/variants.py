"""What the page says of each kernel variant: its source and description,
from core/variants.def (the one list of them), and its vector schedule.
"""
import re
from pathlib import Path

LIST = Path(__file__).resolve().parents[2] / "core" / "variants.def"
LINE = re.compile(r'^HALFMEX_VARIANT\((\w+), *\w+, *([\w.]+), *\w+, *\w+, *"([^"]*)"\)')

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
    # Two quads of four columns a step, 32 columns (in strips) from n = 2500.
    "avx2": (4, 4 / 4, 0.25, 0.25, (4, 8)),
    # 16-column blocks, two groups of 8, below n = 2800 (32 from there, the
    # same operations per element; core/block_schedules.hpp).
    "avx512": (8, 4 / 8, 0.125, 0.25, (8, 16)),
}

# Where each variant lives, and what the page says of it.
NOTES = {m[1]: f"`core/{m[2]}`, {m[3]}"
         for m in map(LINE.match, LIST.read_text().splitlines()) if m}

# The vector variants the plot draws beside multiplyPacked, in its order,
# with their colours; the compute-floor table lists them narrowest first.
PLOT_COLOURS = {"avx512": "C6", "avx2": "C7", "avx": "C4", "sse2": "C5"}
