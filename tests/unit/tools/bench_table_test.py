#!/usr/bin/env python3
"""tools/bench_table.py: the tables it writes from a benchmark report pass its own
layout check, and the check catches a README whose table was broken by hand."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
import bench_table  # noqa: E402


def run(name, arg, real_ms, cpu_ms, aggregate="median", **counters):
    return dict(name=f"{name}/{arg}_{aggregate}", run_name=f"{name}/{arg}", run_type="aggregate",
                aggregate_name=aggregate, real_time=real_ms, cpu_time=cpu_ms, time_unit="ms", **counters)


def report():
    runs = []
    for n in (100, 1000, 10000):
        runs.append(run("BM_Pass", n, 0.0017 * n, 0.0016 * n, commands=n + 9, per_account=17e-6))
        # The mean must not be taken for the median.
        runs.append(run("BM_Pass", n, 99.0, 99.0, aggregate="mean", commands=1, per_account=1.0))
        runs.append(run("BM_FirstPassOfTheDay", n, 0.035 * n, 0.035 * n, per_account=35e-6))
        runs.append(run("BM_PassLockingEveryone", n, 0.464 * n, 0.46 * n, per_account=464e-6))
        runs.append(run("BM_ReadPrefs", n, 1.0, 1.0, per_user=7.2e-6))
        runs.append(run("BM_SaveSettings", n, 1.0, 1.0, per_user=22e-6))
    for n in (1000, 10000):
        runs.append(run("BM_LinuxHostPass", n, 8.2, 8.1, per_account=8.1e-6))
    return {"context": {"date": "2026-12-13T12:00:00+00:00", "num_cpus": 2}, "benchmarks": runs}


README = "# Figures\n\n<!-- figures:agent-pass -->\nold\n<!-- /figures:agent-pass -->\n\ntext kept\n\n" \
         "<!-- figures:linux-host-pass -->\n<!-- /figures:linux-host-pass -->\n"


class BenchTableTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.readme = os.path.join(self.folder.name, "README.md")
        with open(self.readme, "w", encoding="utf-8") as f:
            f.write(README)
        self.report = os.path.join(self.folder.name, "bench.json")
        with open(self.report, "w", encoding="utf-8") as f:
            json.dump(report(), f)

    def tearDown(self):
        self.folder.cleanup()

    def written(self):
        self.assertEqual(bench_table.main(["", "write", self.readme, self.report]), 0)
        with open(self.readme, encoding="utf-8") as f:
            return f.read()

    def test_written_tables_hold_the_medians_and_pass_the_check(self):
        text = self.written()
        self.assertIn("| 1,000 | 1.70 ms | 17.0 µs | 35.0 ms (35.0 µs) | 464 ms (464 µs) | 7.20 µs | 22.0 µs | 1,009 |", text)
        self.assertIn("| 10,000 | 17.0 ms | 8.20 ms | 8.10 ms | 8.10 µs |", text)
        self.assertIn("text kept", text)
        self.assertNotIn("old", text)
        self.assertEqual(bench_table.main(["", "check", self.readme]), 0)
        # Written again, the README is the same: nothing piles up between the markers.
        self.assertEqual(self.written(), text)

    def test_check_catches_a_broken_table(self):
        text = self.written()
        broken = {
            "an end marker gone": text.replace("<!-- /figures:agent-pass -->", ""),
            "a marker twice": text + "<!-- figures:linux-host-pass -->\n",
            "a column renamed": text.replace("| Accounts | One pass |", "| Accounts | A pass |"),
            "a row gone": text.replace(next(l for l in text.splitlines() if l.startswith("| 100 |")) + "\n", ""),
            "a cell emptied": text.replace("| 1,009 |", "|  |"),
            "a table without its separator": text.replace("|---|---|---|---|---|\n", ""),
        }
        for what, readme in broken.items():
            with self.subTest(what):
                problems = [p for name in bench_table.TABLES for p in bench_table.problems(readme, name)]
                self.assertTrue(problems, what)

    def test_a_report_without_a_benchmark_of_the_table_is_refused(self):
        with open(self.report, "w", encoding="utf-8") as f:
            partial = report()
            partial["benchmarks"] = [r for r in partial["benchmarks"] if not r["name"].startswith("BM_LinuxHostPass")]
            json.dump(partial, f)
        with self.assertRaises(KeyError):
            bench_table.main(["", "write", self.readme, self.report])
        with open(self.readme, encoding="utf-8") as f:
            self.assertEqual(f.read(), README)


if __name__ == "__main__":
    unittest.main()
