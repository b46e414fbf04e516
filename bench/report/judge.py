"""The second stage of the results page: every target of bench/targets.toml
that applies to the run's CPU, measured on the run, with the limit it is
measured against: its ratio of the median repetitions, met or not, the
ratio of the fastest repetitions beside it, and the best ratio that the
limit allows with what bounds it.
"""
import tomllib
from collections import namedtuple
from pathlib import Path

from runs import BASELINE_COMMIT, KERNEL, MODES, NOW32, NOW64F, BASE32, fmt, packed, ratio

TARGETS = Path(__file__).resolve().parent.parent / "targets.toml"

# One row of the page's table. value: the ratio of the medians (None: not
# measured); fastest: the ratio of the fastest repetitions; best: the
# ratio at the limit (None: no bound); bound: what the limit is.
Row = namedtuple("Row", "text n value limit at_most best bound fastest")

NOT_MEASURED = "not measured in this run"

# The one-liners that Octave's halfpack replaces.
ONE_LINERS = {"triu": "S(triu(true(n)))", "mask": "S(m), m made beforehand"}


def load(path=TARGETS):
    """The targets, in the order of the page's table."""
    with open(path, "rb") as f:
        specs = tomllib.load(f)["target"]
    for number, spec in enumerate(specs, 1):
        problem = fault(spec)
        if problem:
            raise ValueError(f"{path}, target {number}: {problem}")
    return specs


def fault(spec):
    """What is wrong with a target as written, or None."""
    if not isinstance(spec.get("issue"), int):
        return "no issue number"
    if spec.get("measure") not in MEASURES:
        return f"unknown measure {spec.get('measure')!r}"
    if spec.get("cpu", "any") not in CPUS:
        return f"unknown cpu {spec['cpu']!r}"
    if spec.get("run", "main") not in ("main", "haswell"):
        return f"unknown run {spec['run']!r}"
    has = [key for key in ("at_least", "at_most", "against") if key in spec]
    if len(has) != 1:
        return "not one threshold (at_least, at_most, or against for octave_halfpack_over)"
    return None


def is_met(row):
    return row.value is not None and (row.value <= row.limit if row.at_most
                                      else row.value >= row.limit)


# The CPUs a target may apply to: whether the run's CPU is one.
CPUS = {"any": lambda run: True,
        "avx2": lambda run: run.has_avx2,
        "avx2-only": lambda run: run.has_avx2 and not run.has_avx512,
        "avx512": lambda run: run.has_avx512}


def applies(run, spec):
    """Whether a target applies to the run: its CPU, the variant that ran,
    and the run it reads."""
    ran = spec.get("ran")
    haswell = bool(run.octave_haswell) if spec["measure"].startswith("octave") else \
        bool(run.haswell)
    return CPUS[spec.get("cpu", "any")](run) and (ran is None or ran == run.active) and \
        (spec.get("run", "main") != "haswell" or haswell)


def same_cpu(run, cpu):
    """Whether the run's CPU is the one a table of earlier figures names."""
    return (run.vendor, run.family) == (cpu["vendor"], cpu["family"]) and \
        cpu.get("name", run.model_name) == run.model_name


def threshold(spec, n):
    """(limit, at most?) at n."""
    for key, at_most in (("at_least", False), ("at_most", True)):
        if key in spec:
            limit = spec[key]
            return (limit[str(n)] if isinstance(limit, dict) else limit), at_most
    raise ValueError(f"a {spec['measure']} target has no threshold")


def sizes(spec, universe):
    """The sizes a target is judged at, of the run's sizes `universe`."""
    listed = spec.get("sizes")
    if listed is None:
        limit = spec.get("at_least", spec.get("at_most"))
        return sorted(int(n) for n in limit) if isinstance(limit, dict) else list(universe)
    if isinstance(listed, list):
        return listed
    low, _, high = listed.partition("..")
    return [n for n in universe if (not low or n >= int(low)) and (not high or n <= int(high))]


def label(run, spec):
    note = spec.get("note", "").format(blas=run.hw_core if spec.get("run") == "haswell"
                                       else run.blas_core)
    return f"issue {spec['issue']}" + (f", {note}" if note else "")


def _who(spec):
    who = spec.get("ours", "multiplyPacked")
    return who, "multiplyPacked" if who == "multiplyPacked" else f"{who} variant"


# Each measure yields (text, n, value, limit, at most?, best, bound) from
# one set of tables, the medians or the fastest; limits and floors come
# from the medians.

def speedup(run, spec, tables):
    """other / ours >= limit, warm and in turns; at best other / ours's floor."""
    t = tables.of(spec.get("run"))
    (who, name), other = _who(spec), spec["other"]
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        for mode, index in MODES.items():
            mine, theirs = run.warm_and_turns(t, n, who)[index], \
                run.warm_and_turns(t, n, other)[index]
            text = f"{other} / {name}, {mode} ({label(run, spec)})"
            if mine is None or theirs is None:
                yield text, n, None, limit, at_most, None, NOT_MEASURED
                continue
            floor, words = run.limit_of(who, n, index)
            yield (text, n, theirs / mine, limit, at_most, theirs / floor,
                   f"{other} {theirs:.3f} ns, {name} {mine:.3f} ns; {words}")


def speedup_warm(run, spec, tables):
    """other / multiplyPacked >= limit, warm: at best other / floor."""
    t, other = tables.main, spec["other"]
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        mine, theirs = run.warm_and_turns(t, n, "multiplyPacked")[0], \
            run.warm_and_turns(t, n, other)[0]
        text = f"{other} / multiplyPacked ({label(run, spec)})"
        if mine is None or theirs is None:
            yield text, n, None, limit, at_most, None, NOT_MEASURED
            continue
        yield (text, n, theirs / mine, limit, at_most, theirs / run.floor[n],
               f"{other} {theirs:.3f} ns; {run.floor_words(n)}")


def cycles_per_element(run, spec, tables):
    """multiplyPacked's ns per element times the clock: warm, the probe's
    clock; in turns, the clock measured in the same turns."""
    t = tables.main
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        for mode, index in MODES.items():
            ours = run.warm_and_turns(t, n, "multiplyPacked")[index]
            clock = run.ghz if index == 0 else \
                (1 / t[("turns/clock", n)] if t.get(("turns/clock", n)) else None)
            text = f"multiplyPacked, cycles per element, {mode} ({label(run, spec)})"
            if ours is None or not clock:
                yield text, n, None, limit, at_most, None, NOT_MEASURED
                continue
            floor, words = run.limit_of("multiplyPacked", n, index)
            yield (text, n, ours * clock, limit, at_most, floor * clock,
                   f"{ours * clock:.3f} cycles at the {clock:.2f} GHz measured "
                   f"{'in the probe' if index == 0 else 'in the same turns'}; {words} = "
                   f"{floor * clock:.3f} cycles")


def over_best_read(run, spec, tables):
    """ours / the best read of p in the same mode; at best ours's floor / read."""
    t = tables.of(spec.get("run"))
    who, name = _who(spec)
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        for mode, index in MODES.items():
            ours = run.warm_and_turns(t, n, who)[index]
            read = run.warm_and_turns(tables.main, n, "read")[index]
            text = f"{name} / best read of p, {mode} ({label(run, spec)})"
            if ours is None or read is None:
                yield text, n, None, limit, at_most, None, NOT_MEASURED
                continue
            floor, words = run.limit_of(who, n, index)
            yield text, n, ours / read, limit, at_most, floor / read, words


def no_inline_over_inline(run, spec, tables):
    """Each variant as users' build commands build it: -O2 -fno-inline / -O2."""
    t = tables.main
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        for v in run.names:
            o2, ni = t.get((f"build_O2/{v}", n)), t.get((f"build_O2_fno_inline/{v}", n))
            if o2 is None or ni is None:
                continue
            yield (f"{v} built with -O2 -fno-inline / built with -O2, warm ({label(run, spec)})",
                   n, ni / o2, limit, at_most, None,
                   f"-O2 {o2:.3f} ns, -O2 -fno-inline {ni:.3f} ns, the same sources in one binary")


def variant_over_variant(run, spec, tables):
    """slower / faster, warm; at best slower / the faster one's floor."""
    t, slower, faster = tables.main, spec["slower"], spec["faster"]
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        text = f"{slower} variant / {faster} variant, this run ({label(run, spec)})"
        wide, narrow = t.get((f"variant/{faster}", n)), t.get((f"variant/{slower}", n))
        if wide is None or narrow is None:
            yield (text, n, None, limit, at_most, None,
                   f"the {faster} variant is not in this build or did not run"
                   if narrow is not None else NOT_MEASURED)
            continue
        yield (text, n, narrow / wide, limit, at_most, narrow / run.floor_of(faster, n),
               f"{slower} {narrow:.3f} ns; limit of {faster} max(compute floor "
               f"{fmt(run.mix.get(faster))}, best read {run.best_read[n]:.3f}) = "
               f"{run.floor_of(faster, n):.3f} ns")


def cycles_then_over_now(run, spec, tables):
    """A variant's cycles when an issue was filed / the now variant's, at
    the measured clock, on the same CPU family only."""
    if not same_cpu(run, spec["then_cpu"]) or not run.ghz:
        return
    t, then, now, ghz = tables.main, spec["then"], spec["now"], run.ghz
    for n in sorted(int(k) for k in spec["then_cycles"]):
        before = spec["then_cycles"][str(n)]
        limit, at_most = threshold(spec, n)
        wide = t.get((f"variant/{now}", n))
        if wide is None or n not in run.sizes:
            continue
        yield (f"{then} variant when issue {spec['issue']} was filed (its cycles) / {now} "
               f"variant ({label(run, spec)})", n, before / (wide * ghz), limit, at_most,
               before / (run.floor_of(now, n) * ghz),
               f"{then} then {before:.3f} cycles, {now} now {wide * ghz:.3f} cycles at the "
               f"measured {ghz:.2f} GHz; limit of {now} {run.floor_of(now, n) * ghz:.3f} cycles")


def over_compute_floor(run, spec, tables):
    t = tables.main
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        if (KERNEL, n) in t and run.compute:
            yield (f"multiplyPacked / compute floor of {run.active} ({label(run, spec)})", n,
                   t[(KERNEL, n)] / run.compute, limit, at_most, run.floor[n] / run.compute,
                   run.floor_words(n))


def pack_over_memcpy(run, spec, tables):
    """packUpper / memcpy: no copy beats the best read."""
    t = tables.main
    for n in sizes(spec, run.sizes):
        limit, at_most = threshold(spec, n)
        if ("pack/packUpper", n) in t and ("pack/memcpy", n) in t:
            copy = t[("pack/memcpy", n)]
            yield (f"packUpper / memcpy of the same bytes ({label(run, spec)})", n,
                   t[("pack/packUpper", n)] / copy, limit, at_most, run.best_read[n] / copy,
                   f"memcpy {copy:.3f} ns; no copy beats the best read "
                   f"{run.best_read[n]:.3f} ns")


def win32_now_over_baseline(run, spec, tables):
    w = tables.wine
    for n in sizes(spec, run.wine.sizes):
        limit, at_most = threshold(spec, n)
        now32, then32 = w.get((NOW32, n)), w.get((BASE32, n))
        if now32 is not None and then32 is not None:
            yield (f"32-bit build now / at {BASELINE_COMMIT[:7]}, alternating processes under "
                   f"wine ({label(run, spec)})", n, now32 / then32, limit, at_most,
                   run.floor[n] / then32 if n in run.floor else None,
                   f"32-bit build {now32:.3f} ns now, {then32:.3f} ns at the baseline")


def win32_against_page(run, spec, tables):
    """On the page's CPU, ns now / ns then; on another, the 32 / 64-bit
    ratio now against the page's."""
    w, issue = tables.wine, spec["issue"]
    for n in sizes(spec, run.wine.sizes):
        now32 = w.get((NOW32, n))
        if now32 is None or str(n) not in spec["page_ns"]:
            continue
        floor = run.floor.get(n)
        if same_cpu(run, spec["page_cpu"]):
            limit, at_most = threshold(spec, n)
            before = spec["page_ns"][str(n)]
            yield (f"32-bit build under wine, ns now / ns on the page before issue {issue} "
                   f"(issue {issue}, same CPU)", n, now32 / before, limit, at_most,
                   ratio(floor, before),
                   f"32-bit build {now32:.3f} ns now (median), {before:.3f} ns before (fastest)")
        elif w.get((NOW64F, n)):
            before, now64 = spec["page_ratio"][str(n)], w[(NOW64F, n)]
            yield (f"32-bit build / 64-bit build running {run.wine.variant.get(NOW32, '?')}, "
                   f"against {before:.2f} on the page before issue {issue} (issue {issue}, "
                   "another CPU)", n, now32 / now64, before, True, ratio(floor, now64),
                   f"32-bit {now32:.3f} ns, 64-bit {now64:.3f} ns")


def win32_over_win64(run, spec, tables):
    """The 32-bit build / the 64-bit build forced to the same variant."""
    w = tables.wine
    variant = run.wine.variant.get(NOW32, "?")
    for n in sizes(spec, run.wine.sizes):
        limit, at_most = threshold(spec, n)
        now32, now64 = w.get((NOW32, n)), w.get((NOW64F, n))
        text = (f"32-bit build / 64-bit build running {variant}, alternating processes under "
                f"wine ({label(run, spec)})")
        if now32 is None or now64 is None:
            yield text, n, None, limit, at_most, None, NOT_MEASURED
            continue
        yield (text, n, now32 / now64, limit, at_most, ratio(run.floor.get(n), now64),
               f"32-bit {now32:.3f} ns, 64-bit {now64:.3f} ns")


def octave_halfpack_over(run, spec, tables):
    o, key = run.octave, tables.octave_key
    for n in sizes(spec, o.sizes("halfpack")):
        native = o.value("halfpack", n, "native", key)
        bound = o.value("halfpack", n, "output")
        for method, limit in spec["against"].items():
            words = ONE_LINERS[method]
            theirs = o.value("halfpack", n, method, key)
            if native is None or theirs is None:
                continue
            yield (f"Octave: halfpack (native) / {words} ({label(run, spec)})", n,
                   native / theirs, limit, True, ratio(bound, theirs),
                   f"{words} {theirs:.2f} ms; a native function that only makes and writes an "
                   f"output of the same length {fmt(bound, 2)} ms")


def octave_halfpack_peak(run, spec, tables):
    """One measurement, no fastest."""
    o = run.octave
    for n in sizes(spec, o.sizes("halfpack")):
        limit, at_most = threshold(spec, n)
        rise = o.value("halfpack", n, "native", "peak_rise_bytes")
        result = o.value("halfpack", n, "native", "result_bytes")
        if rise is not None and result:
            yield (f"Octave: peak memory rise of halfpack (native) / its result's bytes "
                   f"({label(run, spec)})", n, None if tables.fastest else rise / result, limit,
                   at_most, 1.0, f"the result itself, {result / 1e6:.0f} MB")


def octave_halfmul_over_mtimes(run, spec, tables):
    o, key = tables.octave_of(run, spec.get("run")), tables.octave_key
    for n in sizes(spec, o.sizes("halfmul")):
        limit, at_most = threshold(spec, n)
        native, full = o.value("halfmul", n, "native", key), o.value("halfmul", n, "mtimes", key)
        if native is None or full is None:
            continue
        bound = o.multiply_bound(n)
        yield (f"Octave: halfmul (native) / S*x, one BLAS thread ({label(run, spec)})", n,
               native / full, limit, at_most, ratio(bound, full),
               f"S*x {full * 1e3:.2f} us; a native function that does all of halfmul's work but "
               f"its checks {fmt(bound * 1e3 if bound else None, 2)} us")


def octave_mtimes_over_halfmul(run, spec, tables):
    """S*x / halfmul; at best S*x / the kernel's floor per call."""
    o, key = run.octave, tables.octave_key
    for n in sizes(spec, o.sizes("halfmul")):
        limit, at_most = threshold(spec, n)
        native, full = o.value("halfmul", n, "native", key), o.value("halfmul", n, "mtimes", key)
        floor_ms = run.floor[n] * packed(n) * 1e-6 if n in run.floor else None
        if native and full and floor_ms:
            yield (f"Octave: S*x (one BLAS thread) / halfmul(p, x) (native; issue "
                   f"{spec['issue']})", n, full / native, limit, at_most, full / floor_ms,
                   f"S*x {full:.3f} ms; {run.floor_words(n)} per element, "
                   f"{floor_ms:.3f} ms per call")


MEASURES = {f.__name__: f for f in (
    speedup, speedup_warm, cycles_per_element, over_best_read, no_inline_over_inline,
    variant_over_variant, cycles_then_over_now, over_compute_floor, pack_over_memcpy,
    win32_now_over_baseline, win32_against_page, win32_over_win64, octave_halfpack_over,
    octave_halfpack_peak, octave_halfmul_over_mtimes, octave_mtimes_over_halfmul)}


def judge(run, specs):
    """The rows of the page's table: each target that applies, at each of its sizes."""
    rows = []
    for spec in specs:
        if not applies(run, spec):
            continue
        measure = MEASURES[spec["measure"]]
        median = list(measure(run, spec, run.median))
        fastest = list(measure(run, spec, run.fastest))
        assert [r[:2] for r in median] == [r[:2] for r in fastest], spec
        rows += [Row(*m, fastest=f[2]) for m, f in zip(median, fastest)]
    return rows
