"""The results page's plot: ns per packed element against n, the multiplies
in one panel and packing in the other."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FormatStrFormatter, LogLocator, NullFormatter  # noqa: E402

import variants  # noqa: E402
from runs import KERNEL  # noqa: E402


def write(run, path):
    t, sizes, active, blas_core = run.t, run.sizes, run.active, run.blas_core
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5.4))
    styles = [(KERNEL, f"multiplyPacked ({active})", "-o", "C0"),
              ("multiply/dspmv", f"OpenBLAS dspmv (packed, {blas_core})", "-s", "C1"),
              ("multiply/dsymv", f"OpenBLAS dsymv (full S, {blas_core})", "-^", "C2"),
              ("multiply/dgemv", f"OpenBLAS dgemv (full S, {blas_core})", "-v", "C3")]
    for v, color in variants.PLOT_COLOURS.items():
        if v != active and any((f"variant/{v}", n) in t for n in sizes):
            styles.append((f"variant/{v}", f"{v} variant", "-x", color))
    for m, label, style, color in styles:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        if pts:
            left.plot(*zip(*pts), style, color=color, label=label, markersize=5)
    left.plot(sizes, [run.best_read[n] for n in sizes], "--", color="k", label="best read of p")
    if run.compute:
        left.plot(sizes, [run.compute] * len(sizes), ":", color="k",
                  label=f"compute floor of {active} ({run.compute:.3f} ns)")
    left.set_title("y = S*x, one thread")
    for m, label, style, color in [("pack/packUpper", "packUpper", "-o", "C0"),
                                   ("pack/memcpy", "memcpy of the same bytes", "-s", "C1")]:
        pts = [(n, t[(m, n)]) for n in sizes if (m, n) in t]
        if pts:
            right.plot(*zip(*pts), style, color=color, label=label)
    right.plot(sizes, [run.best_read[n] for n in sizes], "--", color="k", label="best read of p")
    right.set_title("packing, one thread")
    for ax in (left, right):
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.yaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
        ax.yaxis.set_major_formatter(FormatStrFormatter("%g"))
        ax.yaxis.set_minor_formatter(NullFormatter())
        ax.set_xlabel("n")
        ax.set_ylabel(f"ns per packed element (median of {run.repetitions} runs)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
                  frameon=False)
    fig.suptitle(f"{run.model_name} ({run.vendor}, family {run.family}, model {run.model}, "
                 f"{run.kind_short})" + (f", {run.ghz:.2f} GHz measured" if run.ghz else "")
                 + f"; one thread on CPU {run.pinned}; {run.context.get('date', '')[:10]}",
                 fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
