#!/usr/bin/env python3
"""Prints the ratio table of conversion_bench runs (medians of repetitions).

usage: bench_ratios.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]

A limit benchmark times the step against every candidate of its limit in the
same rounds. The limit is the candidate whose median time over all
repetitions is the lowest; beside its ratio stands its name. A store limit's
constant fill (memset) and input-fed store (the output stored from the
input's own vectors) are printed apart, as they are not limits.

The rows are the sizes the runs hold: the named N, or every N of a sweep
(tools/bench_report.sh --sweep), each ending with the families of the rows
that served the step in the runs (the benchmark's label). Each limit table
ends with the worst N of each run at each width.
"""
import json
import sys

NOT_CANDIDATES = {"step", "constant_fill", "input_fed_store"}


def medians(path):
    """By run name: the median run's counters."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {run["run_name"]: run for run in runs if run.get("aggregate_name") == "median"}


def row_of(run):
    """The family of the row that served the step (the label's second word)."""
    words = (run or {}).get("label", "").split()
    return words[1] if len(words) > 1 else ""


def limit_cell(run):
    """The ratio against the fastest candidate, and its name."""
    if run is None:
        return float("nan"), ""
    candidates = [k[:-3] for k in run if k.endswith("_ns") and k[:-3] not in NOT_CANDIDATES]
    best = min(candidates, key=lambda c: run[c + "_ns"])
    return run["ratio_" + best], best


def counter_cell(name):
    def cell(run):
        return (float("nan") if run is None else run.get(name, float("nan"))), ""
    return cell


BITS = (1, 8, 16, 31)

# (heading, benchmark, cell, worst N summarised)
QUANTITIES = [
    ("integers in: step / store limit", "IntegersIn_StepOverStoreLimit", limit_cell, True),
    ("integers in: step / constant fill (memset, not a limit)", "IntegersIn_StepOverStoreLimit",
     counter_cell("ratio_constant_fill"), False),
    ("integers in: step / input-fed store (stores that wait on the input's loads, not a limit)",
     "IntegersIn_StepOverStoreLimit", counter_cell("ratio_input_fed_store"), False),
    ("integers in: step / copy limit (N = 1)", "IntegersIn_StepOverCopyLimit", limit_cell, False),
    ("bits in: step / load limit", "BitsIn_StepOverLoadLimit", limit_cell, True),
    ("bits in: step / copy limit (N = 1)", "BitsIn_StepOverCopyLimit", limit_cell, False),
    ("integers in: reference / step", "IntegersIn_ReferenceOverStep", counter_cell("ratio"), False),
    ("bits in: reference / step", "BitsIn_ReferenceOverStep", counter_cell("ratio"), False),
    ("integers in: mexFunction / direct", "IntegersIn_EntryOverDirect", counter_cell("ratio"), False),
    ("bits in: mexFunction / direct", "BitsIn_EntryOverDirect", counter_cell("ratio"), False),
]


def sizes_of(benchmark, results):
    """The (N, W) of `benchmark` that any run holds, in order."""
    found = set()
    for _, table in results:
        for name in table:
            parts = name.split("/")
            if parts[0] == benchmark and len(parts) == 3:
                found.add((int(parts[1]), int(parts[2])))
    return sorted(found)
# W = 1: ns per call of each path.
PATHS = ("call_wrapper", "entry", "selection", "kernel")
PER_CALL = [
    ("integers in, W = 1: ns per call (call wrapper / mexFunction / with selection / kernel alone)",
     "IntegersIn_OneIntegerPaths"),
    ("bits in, W = 1: ns per call (call wrapper / mexFunction / with selection / kernel alone)",
     "BitsIn_OneIntegerPaths"),
]


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    results = []
    for arg in args:
        label, _, path = arg.partition("=")
        results.append((label, medians(path)))
    width = 20
    for heading, benchmark, cell, summarised in QUANTITIES:
        rows = sizes_of(benchmark, results)
        if not rows:
            continue
        print(f"\n{heading}")
        print(f"{'':4} {'N':>3} {'W':>6}" + "".join(f" {label:>{width}}" for label, _ in results))
        worst = {}
        for n, w in rows:
            cells = ""
            for label, table in results:
                run = table.get(f"{benchmark}/{n}/{w}")
                ratio, limit = cell(run)
                cells += f" {ratio:6.2f} {limit:>{width - 7}}"
                if n > 1 and ratio == ratio and ratio > worst.get((label, w), (0.0, 0))[0]:
                    worst[(label, w)] = (ratio, n)
            print(f"{'':4} {n:>3} {w:>6}{cells}  {' '.join(sorted({row_of(t.get(f'{benchmark}/{n}/{w}')) for _, t in results} - {''}))}")
        if summarised:
            for w in sorted({w for _, w in rows if w > 1}):
                cells = "".join(
                    f" {worst[(label, w)][0]:6.2f} {'at N = ' + str(worst[(label, w)][1]):>{width - 7}}"
                    if (label, w) in worst else f" {'':>{width}}" for label, _ in results)
                print(f"{'worst':>8} {w:>6}{cells}")
    for heading, benchmark in PER_CALL:
        if not any(name.startswith(benchmark) for _, table in results for name in table):
            continue
        print(f"\n{heading}")
        print(f"{'':4} {'N':>3}" + "".join(f" {label:>27}" for label, _ in results))
        for n in BITS:
            cells = ""
            for _, table in results:
                run = table.get(f"{benchmark}/{n}/1") or {}
                cells += " " + "/".join(f"{run.get(p + '_ns', float('nan')):.1f}" for p in PATHS).rjust(27)
            print(f"{'':4} {n:>3}{cells}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
