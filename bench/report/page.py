"""The last stage of the results page: its Markdown, from the run (runs.py)
and the judged targets (judge.py), section by section."""
import math
from pathlib import Path

import judge
import page_octave
import variants
from runs import BASE32, BASE64, BASE64F, BASELINE_COMMIT, KERNEL, NOW32, NOW64, NOW64F, fmt, \
    packed

FEATURES = ["sse2", "sse3", "ssse3", "sse4_1", "sse4_2", "avx", "avx2", "fma", "avx512f",
            "avx512dq", "avx512cd", "avx512bw", "avx512vl", "avx512_bf16", "avx512_fp16"]

STEPS = {"build": "building", "cpu-probe": "choosing the CPU",
         "blas-probe": "OpenBLAS's kernel", "benchmark": "Google Benchmark",
         "wine": "64- and 32-bit processes, now and at the baseline", "octave": "Octave"}

# The design notes, written by hand beside this generator.
DESIGN = Path(__file__).resolve().parent.parent / "results" / "design.md"


def size_of(bytes_):
    return f"{bytes_ // 1048576} MB" if bytes_ >= 1048576 else f"{bytes_ // 1024} KB"


def lines_of(run, rows, specs):
    """The page, as its lines."""
    return (heading(run) + machine(run) + compute_floor(run) + targets(run, rows, specs)
            + limits(run) + multiply(run) + warm_and_turns(run) + builds(run) + haswell(run)
            + packing(run) + win32(run, specs) + ["", "## In Octave", ""]
            + page_octave.section(run.octave, run.cpu_tag, run.model_name,
                                   run.octave_haswell) + design()
            + ["", f"![ns per packed element on {run.model_name}](ns_per_element.png)", ""])


def heading(run):
    context = run.context
    took = sum(float(r["seconds"]) for r in run.steps)
    took_words = (f" The whole run took {took / 60:.1f} minutes ("
                  + ", ".join(f"{STEPS.get(r['step'], r['step'])} {float(r['seconds']):.0f} s"
                              for r in run.steps) + ")." if run.steps else "")
    return [
        "# Benchmark results",
        "",
        f"One run of `scripts/bench.sh` on {context.get('date', '')}, on **{run.model_name}** "
        f"(family {run.family}, model {run.model}, {run.kind_short}), one thread on CPU "
        f"{run.pinned} of {context.get('num_cpus', '?')} (the one that read p fastest at n = "
        f"500 of those probed). Every time is the **median of {run.repetitions} repetitions**, "
        "the repetitions of all methods interleaved in random order so that a slow spell of a "
        "shared machine falls on all of them alike; the ratios compare figures measured side "
        "by side in the same run, and the ratio of the fastest repetitions stands beside each "
        "target. Times are ns per packed element, n(n+1)/2 elements for every method, "
        "full-matrix ones included." + took_words,
    ]


def machine(run):
    context, cpu, blas_core = run.context, run.cpu, run.blas_core
    caches = ", ".join(
        f"L{c['level']}{'d' if c['type'] == 'Data' else ''} {size_of(c['size'])}"
        + (f" (shared by {c['num_sharing']})" if c.get("num_sharing", 1) > 1 else "")
        for c in context.get("caches", []) if c["type"] != "Instruction")
    features = " ".join(f for f in FEATURES if f in run.flags) or "none listed"
    kind = ("AVX-512 (avx512f)" if run.has_avx512 else "AVX2 without AVX-512" if run.has_avx2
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
    variant_words = "; ".join(
        f"`{v}`" + (f" ({variants.NOTES[v]})" if v in variants.NOTES else "") for v in run.names)
    ghz, clock = run.ghz, "clock/int_add_chain"
    lines = [
        "",
        "## The machine",
        "",
        f"- CPU: **{run.model_name}**, vendor `{run.vendor}`, family {run.family}, model "
        f"{run.model}, stepping {cpu.get('stepping', '?')}; caches {caches or 'not reported'}.",
        f"- Vector features (from `/proc/cpuinfo`): {features}. This is a CPU with {kind}, "
        "so the targets below are the ones issues 28 and 33 set for such a CPU"
        + (", and issue 38's for the AVX2 path, which the avx2 variant runs, timed forced"
           if run.has_avx2 else "") + ".",
        f"- `multiplyPacked` ran the **`{run.active}`** variant. Every variant that runs here, "
        f"best first, is timed beside it: {variant_words or 'none listed'}"
        + ("" if "avx512" in run.names else
           " (no `avx512` variant: " + ("not in this build or it did not pass its check)"
                                         if run.has_avx512 else "this CPU has no AVX-512)"))
        + ".",
        (f"- Clock, measured: a chain of 1000 dependent integer adds (one cycle each, on every "
         f"x86 core) takes {run.ns_median(clock):.4f} ns per add in the median "
         f"round, **{ghz:.2f} GHz** ({run.bench.probe['ns:' + clock]:.4f} ns, "
         f"{run.ghz_top:.2f} GHz, in the fastest). Cycle figures below use the median clock."
         if ghz else "- Clock: not measured (the probes are x86 code)."),
        f"- OpenBLAS: `{context.get('openblas', 'not recorded')}`, one thread. The environment "
        f"bench.sh ran in had {blas_env}. {blas_words}",
    ]
    if ghz:
        lines += latencies(run)
    return lines


def latencies(run):
    cycles = run.cycles
    lines = [
        "",
        f"Latencies on {run.cpu_tag}, measured in this run with chains of 1000 dependent "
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
        if c and run.ns_median(name):
            low, high = cycles(name, "_q10"), cycles(name, "_q90")
            whole = round(c)
            lines.append(f"| {words} | {run.ns_median(name):.4f} | {c:.2f} | "
                         f"{fmt(low, 2)} to {fmt(high, 2)} | {whole}"
                         + ("" if low is None or low - 0.1 <= whole <= high + 0.1
                            else " (the rounds straddle no whole number)") + " |")
        elif "zmm" in name:
            lines.append(f"| {words} | not measured{'' if run.has_avx512 else ' (no AVX-512)'}"
                         " | — | — | — |")
    add_c, mul_c = cycles("clock/ymm_add_chain"), cycles("clock/ymm_mul_chain")
    if add_c and mul_c:
        lines += ["", f"The multiply's latency over the add's, which needs no clock: "
                  f"{mul_c / add_c:.2f}."]
    lines += ["", f"Throughput on {run.cpu_tag}, measured with operations that depend on "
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
    return lines


def compute_floor(run):
    lines = ["", "## The compute floor", ""]
    floor_rows = []
    for v, (lanes, arith, inlane, crossing, step) in variants.SCHEDULES.items():
        if v in run.mix:
            total = arith + inlane + crossing
            c = run.cycles("mix/" + v)
            floor_rows.append(
                f"| {v}{' (ran)' if v == run.active else ''} | {lanes} | {arith:g} | "
                f"{inlane:g} | {crossing:g} | {total:g} | {run.mix[v]:.3f} | {fmt(c)} | "
                f"{fmt(total / c if c else None, 2)} |")
    compute, compute_cycles = run.compute, run.compute_cycles
    if compute:
        lanes, arith, inlane, crossing, step = run.schedule
        chain = ""
        add_name = "clock/zmm_add_chain" if lanes == 8 else "clock/ymm_add_chain"
        if step and run.cycles(add_name) and compute_cycles:
            rows, cols = step
            latency = run.cycles(add_name)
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
            f"On {run.cpu_tag}. What is measured: the run times the `{run.active}` variant's "
            "mix of vector operations (below, per packed element), each operation independent "
            "of the others, on this core: that is the fastest the arithmetic of the fixed "
            f"summation order can run with {lanes}-wide vectors, **{compute:.3f} ns ("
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
        lines.append(f"The `{run.active}` variant has no vector schedule with a measured mix "
                     "here, so the only floor is the best read of p.")
    if floor_rows:
        lines += ["", "| variant | lanes | multiplies + adds | in-lane shuffles | lane-crossing "
                  "shuffles | vector operations | mix, ns per element | cycles per element | "
                  "operations per cycle |", "|---|---|---|---|---|---|---|---|---|"] + floor_rows
    return lines


def first(specs, measure):
    """The first target of a measure, or None."""
    return next((s for s in specs if s["measure"] == measure), None)


def history(run, specs):
    """What the targets table says of the earlier figures some targets hold to."""
    page, then = first(specs, "win32_against_page"), first(specs, "cycles_then_over_now")
    words = ""
    if page:
        cpu = page["page_cpu"]
        words += (f". Issue {page['issue']}'s \"today\" is commit {page['page_commit'][:7]}, "
                  f"held to through the figures of the page before issue {page['issue']}"
                  + (" (absolute ns, as this is the same CPU; the median now against the "
                     "fastest then)" if judge.same_cpu(run, cpu) else
                     f" ({cpu['name']}, CPU family {cpu['family']}), through the ratio of the "
                     "32-bit build to the 64-bit build running the same variant, as the CPU "
                     "differs"))
    if then and judge.applies(run, then) and judge.same_cpu(run, then["then_cpu"]):
        words += (f", and to issue {then['issue']}'s cycles of the {then['then']} variant when "
                  "the issue was filed (same CPU family; through the measured clock)")
    return words + "."


def targets(run, rows, specs):
    met_count = sum(1 for r in rows if judge.is_met(r))
    unmeasured = sum(1 for r in rows if r.value is None)
    lines = [
        "",
        "## Targets",
        "",
        f"On {run.cpu_tag}. {met_count} of {len(rows)} met"
        + (f" ({unmeasured} not measured)" if unmeasured else "") + ". \"Met\" judges the "
        "ratio of the median repetitions; the ratio of the fastest ones beside it shows how "
        "much the machine moved during the run. \"Best possible\" is the ratio that the limit "
        "allows (the kernel at its floor, the larger of the compute floor and the best read); "
        "a target is out of reach when even that misses it. \"Warm\" is one method repeated "
        "(each Google Benchmark repetition), as a solver calls it; \"in turns\" is the methods "
        "taking turns of 20 ms or more each in a new random order each round, each turn "
        "starting with the caches as the others left them (below); a turn's limit is the best "
        "read of p in turns. Issue 38's targets are the AVX2 path's (the avx2 variant against "
        "OpenBLAS at its Haswell kernel, the 32-bit build, Octave with both), beside issue "
        "33's for the avx variant. Issue 33's dsymv, dspmv and best-read targets replace issue 28's (and those "
        "the older ones of issues 4 and 11); its 32-bit build is held to the build of the "
        f"baseline commit {BASELINE_COMMIT[:7]}"
        + (" in processes alternating with the current ones" if BASE32 in run.wine.baseline_ran
           else " (which did not run here: not measured)") + history(run, specs),
        "",
        "| target | n | ratio (medians) | ratio (fastest) | target | met | best possible | bound |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for row in rows:
        sign = "≤" if row.at_most else "≥"
        if row.value is None:
            lines.append(f"| {row.text} | {row.n} | n/a | n/a | {sign} {row.limit:g} | "
                         f"not measured | n/a | {row.bound} |")
            continue
        if row.best is None:
            verdict = "no bound"
        else:
            reach = row.best <= row.limit if row.at_most else row.best >= row.limit
            verdict = "in reach" if reach else f"**out of reach**: at best {row.best:.2f}"
        # A ratio that rounds to its limit and misses it shows one more digit.
        met = judge.is_met(row)
        shown = f"{row.value:.3f}" if round(row.value, 2) == row.limit and not met \
            else f"{row.value:.2f}"
        lines.append(f"| {row.text} | {row.n} | {shown} | {fmt(row.fastest, 2)} | {sign} "
                     f"{row.limit:g} | {'yes' if met else '**no**'} | {fmt(row.best, 2)} | "
                     f"{verdict}; {row.bound} |")
    return lines


def limits(run):
    t, reads = run.t, run.reads
    lines = [
        "",
        "## The limits",
        "",
        f"On {run.cpu_tag}.",
        "",
        "- Compute floor: the measured operation mix of the variant that ran (above), "
        + (f"{run.compute:.3f} ns per packed element." if run.compute else
           "none for this variant."),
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
    for n in run.sizes:
        cells = [fmt(t.get((r, n))) for r in reads]
        ours = t.get((KERNEL, n))
        rate = 8 / run.sequential[n] if run.sequential[n] else None
        lines.append(f"| {n} | {size_of(8 * packed(n)) if packed(n) * 8 >= 1024 else '<1 KB'} | "
                     + " | ".join(cells) + f" | {run.best_read[n]:.3f} | {fmt(rate, 1)} | "
                     f"{fmt(run.compute)} | {fmt(ours)} | "
                     f"{fmt(ours / run.floor[n] if ours else None, 2)} |")
    return lines


def multiply(run):
    t = run.t
    columns = [KERNEL] + run.variants + ["multiply/dspmv", "multiply/dsymv", "multiply/dgemv"]
    heads = [f"multiplyPacked ({run.active})"] + run.names + [
        "dspmv", "dsymv (full S)", "dgemv (full S)"]
    lines = ["", f"## Multiply, every variant and OpenBLAS (`{run.blas_core}` kernel)", "",
             f"On {run.cpu_tag}; ns per packed element, median of {run.repetitions}:", "",
             "| n | " + " | ".join(heads) + " | dspmv / ours | dsymv / ours |",
             "|---" * (len(heads) + 3) + "|"]
    for n in run.sizes:
        cells = [fmt(t.get((m, n))) for m in columns]
        ours = t.get((KERNEL, n))
        r1 = t[("multiply/dspmv", n)] / ours if ours and ("multiply/dspmv", n) in t else None
        r2 = t[("multiply/dsymv", n)] / ours if ours and ("multiply/dsymv", n) in t else None
        lines.append(f"| {n} | " + " | ".join(cells) + f" | {fmt(r1, 2)} | {fmt(r2, 2)} |")
    if run.ghz:
        lines += ["", f"In cycles per packed element at the measured {run.ghz:.2f} GHz:", "",
                  "| n | " + " | ".join(heads) + " |", "|---" * (len(heads) + 1) + "|"]
        for n in run.sizes:
            lines.append(f"| {n} | " + " | ".join(
                fmt(t[(m, n)] * run.ghz if (m, n) in t else None) for m in columns) + " |")
    return lines


def warm_and_turns(run):
    t = run.t
    turn_rows = [n for n in run.sizes if ("turns/multiplyPacked", n) in t]
    if not turn_rows:
        return []
    lines = ["", "## Warm and in turns", "",
             f"On {run.cpu_tag}; ns per packed element. Warm: the median repetition of one "
             "method repeated (each Google Benchmark repetition runs one method for at "
             "least 50 ms), as a solver calls it. In turns (`turns/all`): the methods "
             "take turns, each turn as many calls of one method as take 20 ms or more "
             "(counted once per method and size), in a new random order each round, 3 "
             "rounds a repetition; the median turn of the median repetition; the clock too "
             "takes its turns, so that cycle figures in turns use it. Best read: the fastest of the read "
             f"strategies (The limits, below). OpenBLAS at its `{run.blas_core}` kernel.", "",
             "| n | multiplyPacked warm | in turns | dsymv warm | in turns | dspmv warm | "
             "in turns | best read warm | in turns | dsymv / ours warm | in turns | "
             "dspmv / ours warm | in turns | ours / best read warm | in turns |",
             "|---" * 15 + "|"]
    for n in turn_rows:
        cells, ratios = [], []
        ours = run.warm_and_turns(t, n, "multiplyPacked")
        for who in ("multiplyPacked", "dsymv", "dspmv", "read"):
            cells += [fmt(v) for v in run.warm_and_turns(t, n, who)]
        for who in ("dsymv", "dspmv"):
            other = run.warm_and_turns(t, n, who)
            ratios += [fmt(o / m if o and m else None, 2) for o, m in zip(other, ours)]
        read = run.warm_and_turns(t, n, "read")
        ratios += [fmt(m / r if m and r else None, 2) for m, r in zip(ours, read)]
        lines.append(f"| {n} | " + " | ".join(cells + ratios) + " |")
    return lines


def builds(run):
    """The kernels as users' build commands build them."""
    t = run.t
    built_rows = sorted({n for m, n in t if m.startswith("build_O2/")})
    if not built_rows:
        return []
    built_names = [v for v in run.names if any((f"build_O2/{v}", n) in t for n in built_rows)]
    lines = ["", "## Built as users build them: -O2 and -O2 -fno-inline", "",
             f"On {run.cpu_tag}; ns per packed element, warm, median of {run.repetitions}. The "
             "kernel sources compiled again into the benchmark, once with "
             f"`{run.context.get('build_O2', '-O2')}` and once with "
             f"`{run.context.get('build_O2_fno_inline', '-O2 -fno-inline')}` and no flag of "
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
    return lines


# The variants timed against OpenBLAS's Haswell kernel: avx2, which AVX2
# CPUs run, and avx, which CPUs with AVX alone run.
HASWELL_VARIANTS = ("avx2", "avx")


def haswell(run):
    """The avx2 and avx variants against OpenBLAS's Haswell kernel."""
    hw = run.haswell.median
    lines = ["", f"## The avx2 and avx variants against OpenBLAS at its `{run.hw_core}` kernel",
             ""]
    shown = [v for v in HASWELL_VARIANTS
             if any(any(x is not None for x in run.warm_and_turns(hw, n, v)) for n in run.sizes)]
    if not shown:
        return lines + ["Not measured in this run (no AVX2, or the Haswell run did not run)."]
    floors = ", ".join(f"{v} {fmt(run.mix.get(v))}" for v in shown)
    lines += [f"On {run.cpu_tag}; ns per packed element. A second run of the benchmark with "
              f"`OPENBLAS_CORETYPE=Haswell` (`openblas_get_corename()` = `{run.hw_core}`), "
              "OpenBLAS's AVX2 kernel, as AVX2-only CPUs run it, against the variants those "
              "CPUs run (avx2; avx on CPUs with AVX alone), each forced, warm and in turns as "
              f"above. Compute floors (the measured mixes), ns per element: {floors}. Full "
              "dgemv reads all n² elements of S; its time here is per packed element too.", ""]
    for v in shown:
        lines += [f"`{v}`:", "",
                  f"| n | {v} warm | in turns | dsymv warm | in turns | dspmv warm | in turns | "
                  f"dgemv warm | in turns | dsymv / {v} warm | in turns | dspmv / {v} warm | "
                  f"in turns | dgemv / {v} warm | in turns | dsymv / floor |",
                  "|---" * 16 + "|"]
        for n in run.sizes:
            mine = run.warm_and_turns(hw, n, v)
            if all(m is None for m in mine):
                continue
            cells = [fmt(m) for m in mine]
            for who in ("dsymv", "dspmv", "dgemv"):
                cells += [fmt(o) for o in run.warm_and_turns(hw, n, who)]
            for who in ("dsymv", "dspmv", "dgemv"):
                other = run.warm_and_turns(hw, n, who)
                cells += [fmt(o / m if o and m else None, 2) for o, m in zip(other, mine)]
            dsymv_warm = run.warm_and_turns(hw, n, "dsymv")[0]
            cells.append(fmt(dsymv_warm / run.floor_of(v, n) if dsymv_warm else None, 2))
            lines.append(f"| {n} | " + " | ".join(cells) + " |")
        lines.append("")
    return lines[:-1]


def packing(run):
    t = run.t
    lines = ["", "## Packing", "", f"On {run.cpu_tag}; ns per packed element, median of "
             f"{run.repetitions}:", "", "| n | packUpper | memcpy | packUpper / memcpy |",
             "|---|---|---|---|"]
    for n in run.sizes:
        if ("pack/packUpper", n) in t and ("pack/memcpy", n) in t:
            a, b = t[("pack/packUpper", n)], t[("pack/memcpy", n)]
            lines.append(f"| {n} | {a:.3f} | {b:.3f} | {a / b:.2f} |")
    return lines


def win32(run, specs):
    """The 32-bit Windows build, and the baseline."""
    wine = run.wine
    lines = ["", "## The 32-bit Windows build, and the baseline", ""]
    if not wine.median:
        return lines + ["Not measured in this run (no wine or no MinGW-w64 build)."]
    med, variant = wine.median, wine.variant
    base = BASELINE_COMMIT[:7]
    cols = [(NOW64, f"64-bit now ({variant.get(NOW64, '?')})"),
            (BASE64, f"64-bit at {base} ({variant.get(BASE64, '?')})"),
            (NOW64F, f"64-bit now ({variant.get(NOW64F, '?')}, forced)"),
            (BASE64F, f"64-bit at {base} ({variant.get(BASE64F, '?')}, forced)"),
            (NOW32, f"32-bit now ({variant.get(NOW32, '?')}, wine)"),
            (BASE32, f"32-bit at {base} ({variant.get(BASE32, '?')}, wine)")]
    cols = [(b, h) for b, h in cols if b in variant]
    counts = ", ".join(f"{wine.count[b]} {h}" for b, h in cols)
    lines += [f"On {run.cpu_tag}. `bench/wine_bench.cpp`, built for 64-bit Linux and "
              "(MinGW-w64, i686) for 32-bit Windows, against the current core and, built "
              f"the same ways, against the core of the baseline commit {base} (the last "
              "before issue 33's kernel work). Processes of "
              f"{wine.rounds} rounds each, every kind in turn ({counts}); the median over "
              "the processes of each one's median round, ns per packed element:", "",
              "| n | " + " | ".join(h for _, h in cols)
              + " | 64-bit now / baseline | 32 / 64, now (same variant) | 32-bit now / "
              "baseline | 32-bit ns on the page before issue 28 (fastest) |",
              "|---" * (len(cols) + 5) + "|"]
    page = first(specs, "win32_against_page")
    page_ns = page["page_ns"] if page else {}
    for n in wine.sizes:
        cells = [fmt(med.get((b, n))) for b, _ in cols]
        a32, a64, b32 = med.get((NOW32, n)), med.get((NOW64F, n)), med.get((BASE32, n))
        n64, b64 = med.get((NOW64, n)), med.get((BASE64, n))
        lines.append(f"| {n} | " + " | ".join(cells)
                     + f" | {fmt(n64 / b64 if n64 and b64 else None, 2)}"
                     f" | {fmt(a32 / a64 if a32 and a64 else None, 2)} | "
                     f"{fmt(a32 / b32 if a32 and b32 else None, 2)} | "
                     f"{fmt(page_ns.get(str(n)))} |")
    return lines


def design():
    if not DESIGN.exists():
        return []
    return [""] + DESIGN.read_text().rstrip("\n").split("\n")
