#!/usr/bin/env python3
"""Prints the ratio table of conversion_bench runs (medians of repetitions).

usage: bench_ratios.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]

Each ratio comes from one benchmark that timed both sides in turn; beside a
limit ratio stands the limit that proved fastest on that run (its label).
"""
import json
import sys


def medians(path):
    """By run name: the median of the ratio counter, and the label."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    table = {}
    for run in runs:
        if run.get("aggregate_name") == "median" and "ratio" in run:
            counters = {k: v for k, v in run.items() if k.endswith("_ns")}
            table[run["run_name"]] = (run["ratio"], run.get("label", ""), counters)
    return table


BITS = (1, 8, 16, 31)
WIDTHS = (1, 64, 4096, 65536)

# (heading, benchmark, rows, what each cell shows)
QUANTITIES = [
    ("integers in: step / store limit", "IntegersIn_StepOverStoreLimit", [(n, w) for n in BITS for w in WIDTHS]),
    ("integers in: step / copy limit (N = 1)", "IntegersIn_StepOverCopyLimit", [(1, w) for w in WIDTHS]),
    ("bits in: step / load limit", "BitsIn_StepOverLoadLimit", [(n, w) for n in BITS for w in WIDTHS]),
    ("bits in: step / copy limit (N = 1)", "BitsIn_StepOverCopyLimit", [(1, w) for w in WIDTHS]),
    ("integers in: reference / step", "IntegersIn_ReferenceOverStep", [(n, w) for n in BITS for w in WIDTHS if w > 1]),
    ("bits in: reference / step", "BitsIn_ReferenceOverStep", [(n, w) for n in BITS for w in WIDTHS if w > 1]),
    ("integers in: mexFunction / direct", "IntegersIn_EntryOverDirect", [(n, w) for n in BITS for w in WIDTHS]),
    ("bits in: mexFunction / direct", "BitsIn_EntryOverDirect", [(n, w) for n in BITS for w in WIDTHS]),
]
# W = 1: ns per call, the step through mexFunction and the kernel alone.
PER_CALL = [
    ("integers in, W = 1: ns per call (mexFunction step / kernel alone)", "IntegersIn_EntryOverKernel"),
    ("bits in, W = 1: ns per call (mexFunction step / kernel alone)", "BitsIn_EntryOverKernel"),
]


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    results = []
    for arg in args:
        label, _, path = arg.partition("=")
        results.append((label, medians(path)))
    for heading, benchmark, rows in QUANTITIES:
        print(f"\n{heading}")
        print(f"{'':4} {'N':>3} {'W':>6}" + "".join(f" {label:>26}" for label, _ in results))
        for n, w in rows:
            cells = ""
            for _, table in results:
                ratio, limit, _ = table.get(f"{benchmark}/{n}/{w}", (float("nan"), "", {}))
                cells += f" {ratio:8.2f} {limit:>17}"
            print(f"{'':4} {n:>3} {w:>6}{cells}")
    for heading, benchmark in PER_CALL:
        print(f"\n{heading}")
        print(f"{'':4} {'N':>3}" + "".join(f" {label:>26}" for label, _ in results))
        for n in BITS:
            cells = ""
            for _, table in results:
                _, _, counters = table.get(f"{benchmark}/{n}/1", (0, "", {}))
                entry, kernel = counters.get("entry_ns", float("nan")), counters.get("kernel_ns", float("nan"))
                cells += f" {entry:12.1f} / {kernel:9.1f}"
            print(f"{'':4} {n:>3}{cells}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
