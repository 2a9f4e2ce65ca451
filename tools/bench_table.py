#!/usr/bin/env python3
"""The README's figures, written from `make bench`'s output so they cannot go stale.

    tools/bench_table.py write README.md BENCH.json   # the tables between the markers, from Google Benchmark's JSON
    tools/bench_table.py check README.md              # the markers and each table's layout, without running anything

Each table lives between "<!-- figures:NAME -->" and "<!-- /figures:NAME -->".
A table is a list of rows (one per benchmark argument) and columns, each
column a title and a function of the medians; another bench's table is one
more entry in TABLES.
"""
import json
import os
import re
import sys
from datetime import date


def scaled(seconds):
    """Three significant digits in the unit that fits: 7.20 µs, 11.9 ms, 3.10 s."""
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= factor or unit == "ns":
            value = seconds / factor
            digits = max(0, 3 - len(str(int(value))))
            return f"{value:.{digits}f} {unit}"
    raise AssertionError("unreachable")


def count(number):
    return f"{int(round(number)):,}"


class Medians:
    """The median of each benchmark run, by run name ("BM_Pass/1000")."""

    def __init__(self, report):
        self.runs = {}
        for run in report.get("benchmarks", []):
            if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
                continue
            # A report without repetitions holds plain iterations: the last counts.
            self.runs[run["run_name"] if "run_name" in run else run["name"]] = run
        self.context = report.get("context", {})

    def run(self, name, arg):
        key = f"{name}/{arg}"
        if key not in self.runs:
            raise KeyError(f"{key} is not in the benchmark output")
        return self.runs[key]

    def seconds(self, name, arg, field="real_time"):
        run = self.run(name, arg)
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
        return run[field] * unit

    def counter(self, name, arg, counter):
        return self.run(name, arg)[counter]


def with_each(name, arg):
    """A pass's time and, in brackets, per account."""
    return lambda m: f"{scaled(m.seconds(name, arg))} ({scaled(m.counter(name, arg, 'per_account'))})"


TABLES = {
    "agent-pass": {
        "args": [100, 1000, 10000],
        "columns": [
            ("Accounts", lambda m, n: count(n)),
            ("One pass", lambda m, n: scaled(m.seconds("BM_Pass", n))),
            ("Per account", lambda m, n: scaled(m.counter("BM_Pass", n, "per_account"))),
            ("First pass of the day", lambda m, n: with_each("BM_FirstPassOfTheDay", n)(m)),
            ("A pass locking everyone", lambda m, n: with_each("BM_PassLockingEveryone", n)(m)),
            ("Settings read / account", lambda m, n: scaled(m.counter("BM_ReadPrefs", n, "per_user"))),
            ("Settings write / account", lambda m, n: scaled(m.counter("BM_SaveSettings", n, "per_user"))),
            ("Commands per pass", lambda m, n: count(m.counter("BM_Pass", n, "commands"))),
        ],
    },
    "linux-host-pass": {
        "args": [1000, 10000],
        "columns": [
            ("Accounts", lambda m, n: count(n)),
            ("The pass's own time (simulated machine, above)", lambda m, n: scaled(m.seconds("BM_Pass", n))),
            ("Linux host's answers per pass (wall)", lambda m, n: scaled(m.seconds("BM_LinuxHostPass", n))),
            ("CPU", lambda m, n: scaled(m.seconds("BM_LinuxHostPass", n, "cpu_time"))),
            ("Per account (CPU)", lambda m, n: scaled(m.counter("BM_LinuxHostPass", n, "per_account"))),
        ],
    },
}


def markers(name):
    return f"<!-- figures:{name} -->", f"<!-- /figures:{name} -->"


def section(text, name):
    """The text between a table's markers, with its start and end offsets."""
    begin, end = markers(name)
    if text.count(begin) != 1 or text.count(end) != 1:
        raise ValueError(f"README must hold {begin} and {end} once each")
    start = text.index(begin) + len(begin)
    stop = text.index(end)
    if stop < start:
        raise ValueError(f"{end} comes before {begin}")
    return start, stop


def rendered(medians, name):
    table = TABLES[name]
    titles = [title for title, _ in table["columns"]]
    lines = ["| " + " | ".join(titles) + " |", "|" + "---|" * len(titles)]
    for n in table["args"]:
        lines.append("| " + " | ".join(cell(medians, n) for _, cell in table["columns"]) + " |")
    context = medians.context
    when = context.get("date", "")[:10] or date.today().isoformat()
    repetitions = "medians of 3 runs" if any(r.get("run_type") == "aggregate" for r in medians.runs.values()) else "one run"
    lines.append("")
    lines.append(f"*Written by tools/bench_table.py from `make bench` on {when}, {context.get('num_cpus', '?')} cores, {repetitions}.*")
    return "\n" + "\n".join(lines) + "\n"


def problems(text, name):
    """What is wrong with a table's layout; empty when it is sound."""
    try:
        start, stop = section(text, name)
    except ValueError as error:
        return [str(error)]
    table = TABLES[name]
    rows = [line for line in text[start:stop].splitlines() if line.startswith("|")]
    titles = [title for title, _ in table["columns"]]
    found = []
    if not rows or rows[0] != "| " + " | ".join(titles) + " |":
        found.append(f"{name}: the header is not {titles}")
    if len(rows) < 2 or not re.fullmatch(r"\|(-+\|)+", rows[1]) or rows[1].count("|") != len(titles) + 1:
        found.append(f"{name}: the second line is not the separator of {len(titles)} columns")
    body = rows[2:]
    if [row.split("|")[1].strip() for row in body] != [count(n) for n in table["args"]]:
        found.append(f"{name}: the rows are not one per argument {table['args']}")
    for row in body:
        cells = [cell.strip() for cell in row.split("|")[1:-1]]
        if len(cells) != len(titles) or not all(cells):
            found.append(f"{name}: the row {row!r} does not fill {len(titles)} columns")
    return found


def main(argv):
    if len(argv) == 3 and argv[1] == "check":
        with open(argv[2], encoding="utf-8") as readme:
            text = readme.read()
        found = [problem for name in TABLES for problem in problems(text, name)]
        for problem in found:
            print(problem, file=sys.stderr)
        return 1 if found else 0
    if len(argv) == 4 and argv[1] == "write":
        with open(argv[3], encoding="utf-8") as report:
            medians = Medians(json.load(report))
        with open(argv[2], encoding="utf-8") as readme:
            text = readme.read()
        for name in TABLES:
            start, stop = section(text, name)
            text = text[:start] + rendered(medians, name) + text[stop:]
        with open(argv[2] + ".new", "w", encoding="utf-8") as readme:
            readme.write(text)
        os.replace(argv[2] + ".new", argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
