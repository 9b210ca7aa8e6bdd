#!/usr/bin/env python3
"""The one table of scripts/bench.sh: every figure of every benchmark, beside its goal.

    scripts/bench_table.py RESULTS_DIR

RESULTS_DIR holds what the benchmarks left: NAME.json, the Google Benchmark report of a
program, and NAME.out, the standard output of any benchmark program or script. Rows come
from two places:

  - every run in a .json report: its time per iteration, and for every counter "goal_X" a row
    of its own comparing the figure X with that goal. The figure is the counter X when the run
    has one, else, when X is a time unit (ns, us, ms, s), the run's time converted to it. The
    last part of X after "_" names the unit ("peak_rss_MB": peak rss, in MB);
  - every line "ROW<TAB>name<TAB>figure<TAB>unit[<TAB>goal]" of a .out file, for programs and
    scripts that are not Google Benchmark programs.

Every goal is a ceiling: met when the figure is at most the goal. NAME.failed says that the
program or script NAME did not end well. Exits 1 when a goal is missed or a benchmark failed,
else 0.
"""
import json
import pathlib
import re
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def figure_text(value, unit):
    if value is None:
        return "?"
    if value == int(value) and abs(value) < 1e7:
        text = str(int(value))
    else:
        text = f"{value:.3g}" if abs(value) < 1000 else f"{value:.0f}"
    return f"{text} {unit}".rstrip()


def short_name(name):
    # Google Benchmark's repetition and timing marks say nothing the table needs.
    return re.sub(r"/(iterations:\d+|manual_time|real_time|min_time:[0-9.]+s?)", "", name)


def rows_of_report(program, report):
    rows = []
    for run in report.get("benchmarks", []):
        if run.get("run_type", "iteration") != "iteration":
            continue
        name = f"{program} {short_name(run['name'])}"
        if run.get("error_occurred"):
            rows.append((name, "ERROR: " + run.get("error_message", ""), "", "FAILED"))
            continue
        unit = run.get("time_unit", "ns")
        seconds = run["real_time"] * TIME_UNITS[unit]
        goals = {k[5:]: v for k, v in run.items() if k.startswith("goal_")}
        if not any(g in TIME_UNITS for g in goals):
            rows.append((name, figure_text(run["real_time"], unit), "", ""))
        for what, goal in goals.items():
            parts = what.rsplit("_", 1)
            goal_unit = parts[-1]
            if len(parts) > 1:
                label = f"{name} {parts[0].replace('_', ' ')}"
            else:
                label = name if what in TIME_UNITS else f"{name} {what}"
            if what in run:
                value = run[what]
            elif what in TIME_UNITS:
                value = seconds / TIME_UNITS[what]
            else:
                value = None
            met = value is not None and value <= goal
            rows.append((label, figure_text(value, goal_unit), "≤ " + figure_text(goal, goal_unit),
                         "ok" if met else "MISSED"))
    return rows


def rows_of_output(program, text):
    rows = []
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] != "ROW" or len(fields) < 4:
            continue
        name, figure, unit = f"{program} {fields[1]}", float(fields[2]), fields[3]
        if len(fields) > 4 and fields[4] != "":
            goal = float(fields[4])
            rows.append((name, figure_text(figure, unit), "≤ " + figure_text(goal, unit),
                         "ok" if figure <= goal else "MISSED"))
        else:
            rows.append((name, figure_text(figure, unit), "", ""))
    return rows


def main():
    results = pathlib.Path(sys.argv[1])
    rows = []
    for path in sorted(results.iterdir()):
        program = path.stem
        if path.suffix == ".json":
            try:
                rows += rows_of_report(program, json.loads(path.read_text()))
            except (ValueError, KeyError) as e:
                rows.append((program, f"ERROR: unreadable report ({e})", "", "FAILED"))
        elif path.suffix == ".out":
            rows += rows_of_output(program, path.read_text(errors="replace"))
        elif path.suffix == ".failed":
            rows.append((program, "ERROR: " + path.read_text().strip(), "", "FAILED"))

    header = ("benchmark", "figure", "goal", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*header).rstrip())
    print(line.format(*("-" * w for w in widths)).rstrip())
    for r in rows:
        print(line.format(*r).rstrip())
    goals = [r for r in rows if r[3] in ("ok", "MISSED")]
    missed = [r for r in goals if r[3] == "MISSED"]
    failed = [r for r in rows if r[3] == "FAILED"]
    print(f"\n{len(goals) - len(missed)} of {len(goals)} goals met"
          + (f"; {len(failed)} benchmarks failed." if failed else "."))
    return 1 if missed or failed else 0


if __name__ == "__main__":
    sys.exit(main())
