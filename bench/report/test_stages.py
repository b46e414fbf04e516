"""The results page's stages on a small run (fixture/): what is read from
each file, how targets are judged, and that the page states the verdicts.
The plot is left out (it needs matplotlib; the page does not)."""
import copy
import tempfile
import unittest
from pathlib import Path

import judge
import page
import runs

FIXTURE = Path(__file__).resolve().parent / "fixture"


def read_fixture():
    return runs.Run(FIXTURE / "bench.json", FIXTURE / "wine.txt", FIXTURE / "octave.txt")


def rows_by_text(rows):
    table = {}
    for r in rows:
        table.setdefault((r.text, r.n), r)
    return table


class ReadTheRun(unittest.TestCase):
    def setUp(self):
        self.run = read_fixture()

    def test_google_benchmark_figures(self):
        run = self.run
        # (table, key, ns per packed element): the median aggregate, the min
        # aggregate, the turns' counters in both tables.
        for table, key, ns in ((run.bench.median, ("multiply/dsymv", 500), 0.15),
                               (run.bench.fastest, ("multiply/dsymv", 500), 0.135),
                               (run.bench.median, ("multiply/multiplyPacked", 4000), 0.20),
                               (run.bench.median, ("turns/dsymv", 500), 0.165),
                               (run.bench.fastest, ("turns/dsymv", 500), 0.165)):
            with self.subTest(key=key):
                self.assertAlmostEqual(table[key], ns, places=9)
        self.assertEqual(run.sizes, [500, 4000])
        self.assertEqual(run.active, "avx512")
        self.assertEqual(run.names, ["avx512", "avx", "reference"])  # best first
        self.assertEqual(run.repetitions, 9)

    def test_probes_and_limits(self):
        run = self.run
        # ns: from the fastest repetition, the rest from the median one.
        self.assertEqual(run.bench.probe["ns:clock/int_add_chain"], 0.19)
        self.assertAlmostEqual(run.ghz, 5.0)
        self.assertEqual(run.compute, 0.05)
        self.assertEqual(run.floor, {500: 0.05, 4000: 0.18})
        self.assertEqual(run.read_name[4000], "one_stream")
        self.assertEqual(run.warm_and_turns(run.t, 500, "read"), (0.04, 0.05))
        self.assertEqual(run.warm_and_turns(run.t, 500, "avx"), (0.125, 0.14))
        self.assertEqual(run.warm_and_turns(run.t, 500, "avx512"), (0.10, 0.11))

    def test_cpu(self):
        run = self.run
        self.assertEqual((run.vendor, run.family, run.model_name), ("AuthenticAMD", "26",
                                                                     "Test CPU"))
        self.assertTrue(run.has_avx512 and run.has_avx2)
        self.assertEqual(run.hw_core, "Haswell")

    def test_wine_processes(self):
        wine = self.run.wine
        # Three processes of the 32-bit build: the median of their medians,
        # the fastest of their fastest rounds.
        self.assertEqual(wine.median[(runs.NOW32, 500)], 0.150)
        self.assertEqual(wine.fastest[(runs.NOW32, 500)], 0.135)
        self.assertEqual(wine.count[runs.NOW32], 3)
        self.assertEqual(wine.variant[runs.NOW64F], "avx")
        self.assertEqual(wine.baseline_ran, {runs.BASE32})

    def test_octave_lines(self):
        octave = self.run.octave
        self.assertEqual(octave.value("halfmul", 500, "native"), 0.020)
        self.assertEqual(octave.value("halfmul", 500, "native", one_thread=False), 0.021)
        self.assertEqual(octave.value("halfmul", 500, "native", "fastest_ms"), 0.018)
        self.assertIsNone(octave.value("halfmul", 4000, "native"))
        self.assertEqual(octave.sizes("halfpack"), [4000])

    def test_missing_files_read_as_not_measured(self):
        with tempfile.TemporaryDirectory() as empty:
            run = runs.Run(Path(empty) / "bench.json", Path(empty) / "wine.txt",
                           Path(empty) / "octave.txt")
        self.assertEqual((run.sizes, run.wine.median, run.octave.rows), ([], {}, []))
        self.assertFalse(run.haswell)


class JudgeTheTargets(unittest.TestCase):
    def setUp(self):
        self.run = read_fixture()
        self.specs = judge.load()
        self.rows = rows_by_text(judge.judge(self.run, self.specs))

    def row(self, text, n):
        self.assertIn((text, n), self.rows)
        return self.rows[(text, n)]

    def test_every_target_is_well_formed(self):
        self.assertGreater(len(self.specs), 20)
        for spec in self.specs:
            self.assertIsNone(judge.fault(spec), spec)

    def test_faults_in_a_target(self):
        good = {"issue": 1, "measure": "speedup", "other": "dsymv", "at_least": 1.0}
        self.assertIsNone(judge.fault(good))
        for change in ({"measure": "speedups"}, {"cpu": "avx3"}, {"run": "other"},
                       {"issue": "38"}, {"at_most": 2.0}):
            with self.subTest(change=change):
                self.assertIsNotNone(judge.fault({**good, **change}))
        self.assertIsNotNone(judge.fault({k: v for k, v in good.items() if k != "at_least"}))

    def test_verdicts(self):
        # (text, n, ratio of medians, ratio of fastest, met)
        cases = [
            ("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", 500, 1.5, 1.5, True),
            ("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", 4000, 1.2, 0.23 / 0.19,
             False),
            ("dsymv / multiplyPacked, in turns (issue 33, AVX-512 CPU)", 500, 1.5, 1.5, True),
            ("dspmv / multiplyPacked, warm (issue 33)", 4000, 2.0, 0.38 / 0.19, True),
            ("multiplyPacked, cycles per element, warm (issue 33)", 500, 0.5, 0.45, False),
            ("avx512 built with -O2 -fno-inline / built with -O2, warm (issue 33)", 500, 1.102,
             0.1 / 0.09, False),
            ("dsymv / avx variant, warm (issue 33, OpenBLAS Haswell)", 500, 1.12, 0.13 / 0.12,
             True),
            ("avx variant / avx512 variant, this run (issue 28)", 500, 1.25, 0.12 / 0.09, True),
            ("reference / multiplyPacked (issue 4)", 500, 9.0, 0.85 / 0.09, True),
            ("reference / multiplyPacked (issue 4)", 4000, 7.5, 1.4 / 0.19, False),
            ("packUpper / memcpy of the same bytes (issue 11)", 500, 1.1, 0.05 / 0.048, True),
            ("32-bit build now / at 9fa2e13, alternating processes under wine (issue 33)", 500,
             0.15 / 0.16, 0.135 / 0.15, True),
            ("32-bit build / 64-bit build running avx, alternating processes under wine "
             "(issue 38)", 500, 0.15 / 0.125, 0.135 / 0.12, False),
            ("Octave: halfmul (native) / S*x, one BLAS thread (issue 32)", 500, 0.5, 0.018 / 0.039,
             True),
            ("Octave: halfpack (native) / S(m), m made beforehand (issue 32)", 4000, 0.75,
             29 / 39, True),
        ]
        for text, n, value, fastest, met in cases:
            with self.subTest(text=text, n=n):
                r = self.row(text, n)
                self.assertAlmostEqual(r.value, value, places=6)
                self.assertAlmostEqual(r.fastest, fastest, places=6)
                self.assertEqual(judge.is_met(r), met)

    def test_bounds(self):
        # At best: the other method over ours at its floor, max(compute, read).
        r = self.row("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", 4000)
        self.assertAlmostEqual(r.best, 0.24 / 0.18)
        self.assertIn("best read 0.180 [one stream]", r.bound)
        r = self.row("dsymv / avx variant, warm (issue 33, AVX-512 CPU)".replace(
            "AVX-512 CPU", "OpenBLAS Haswell"), 4000)
        self.assertAlmostEqual(r.best, 0.3 / max(0.08, 0.18))

    def test_sizes_listed_are_shown_unmeasured(self):
        # A listed size the run lacks is a row, not measured; a range takes
        # only the run's sizes.
        r = self.row("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", 64)
        self.assertIsNone(r.value)
        self.assertEqual(r.bound, judge.NOT_MEASURED)
        self.assertIn(("dgemv / multiplyPacked (issue 4)", 8000), self.rows)
        self.assertNotIn(("dspmv / multiplyPacked, warm (issue 33)", 64), self.rows)
        # The avx2 variant is not in the fixture's runs.
        r = self.row("dsymv / avx2 variant, warm (issue 38, AVX2 path, OpenBLAS Haswell)", 128)
        self.assertEqual((r.value, r.limit), (None, 1.1))

    def test_sizes(self):
        universe = [16, 64, 500, 4000, 8000]
        for spec, expected in (({"sizes": [64, 128]}, [64, 128]),
                               ({"sizes": "64..500"}, [64, 500]),
                               ({"sizes": "500.."}, [500, 4000, 8000]),
                               ({"sizes": "..64"}, [16, 64]),
                               ({"at_most": {"500": 1, "64": 2}}, [64, 500]),
                               ({"at_most": 1.0}, universe)):
            with self.subTest(spec=spec):
                self.assertEqual(judge.sizes(spec, universe), expected)

    def test_targets_follow_the_cpu(self):
        texts = {t for t, _ in self.rows}
        self.assertIn("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", texts)
        self.assertNotIn("dsymv / multiplyPacked (issue 28, AVX2-only CPU)", texts)
        avx2_only = copy.copy(self.run)
        avx2_only.has_avx512 = False
        texts = {r.text for r in judge.judge(avx2_only, self.specs)}
        self.assertNotIn("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", texts)
        self.assertIn("dsymv / multiplyPacked (issue 28, AVX2-only CPU)", texts)
        neither = copy.copy(avx2_only)
        neither.has_avx2 = False
        texts = {r.text for r in judge.judge(neither, self.specs)}
        self.assertFalse(any("Haswell" in t or "AVX2" in t for t in texts), texts)

    def test_the_avx2_path_in_octave_reads_its_own_run(self):
        # The AVX2 path's Octave figures (octave-haswell.txt), not the main run's.
        text = ("Octave: halfmul (native) / S*x, one BLAS thread (issue 38, AVX2 path, avx2 "
                "variant, OpenBLAS Haswell)")
        row = rows_by_text(judge.judge(self.run, self.specs))[(text, 500)]
        self.assertAlmostEqual(row.value, 0.030 / 0.050)
        self.assertAlmostEqual(row.fastest, 0.028 / 0.048)
        without = copy.copy(self.run)
        without.octave_haswell = runs.Octave(FIXTURE / "absent.txt")
        self.assertNotIn(text, {r.text for r in judge.judge(without, self.specs)})

    def test_variant_that_ran(self):
        other = copy.copy(self.run)
        other.active = "avx"
        texts = {r.text for r in judge.judge(other, self.specs)}
        self.assertNotIn("dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU)", texts)


class WriteThePage(unittest.TestCase):
    def test_page_states_every_verdict(self):
        run = read_fixture()
        specs = judge.load()
        rows = judge.judge(run, specs)
        lines = page.lines_of(run, rows, specs)
        met = sum(judge.is_met(r) for r in rows)
        unmeasured = sum(r.value is None for r in rows)
        self.assertTrue(any(f"{met} of {len(rows)} met ({unmeasured} not measured)" in line
                            for line in lines))
        start = lines.index("| target | n | ratio (medians) | ratio (fastest) | target | met | "
                            "best possible | bound |") + 2
        table = lines[start:lines.index("", start)]
        self.assertEqual(len(table), len(rows))
        self.assertIn("| dsymv / multiplyPacked, warm (issue 33, AVX-512 CPU) | 500 | 1.50 | "
                      "1.50 | ≥ 1.25 | yes | 3.00 | in reach; ", "\n".join(lines))
        # A ratio that rounds to its limit and misses it shows one more digit.
        self.assertIn("| 500 | 1.102 | 1.11 | ≤ 1.1 | **no** |", "\n".join(lines))
        for heading in ("## The machine", "## Targets", "## The limits", "## In Octave",
                        "## The 32-bit Windows build, and the baseline"):
            self.assertIn(heading, lines)


if __name__ == "__main__":
    unittest.main()
