#!/usr/bin/env python3
"""Prints the ratio table of conversion_bench runs (medians of repetitions).

usage: bench_ratios.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]
"""
import json
import sys


def medians(path):
    """The median of each benchmark's ratio counter, by run name."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {run["run_name"]: run["ratio"] for run in runs
            if run.get("aggregate_name") == "median" and "ratio" in run}


ROWS = []
for n in (1, 8, 16, 31):
    for w in (1, 64, 4096, 65536):
        ROWS.append((n, w))

# Each ratio comes from one benchmark that timed both sides in turn.
QUANTITIES = [
    ("integers in: step / store limit", "IntegersIn_StepOverStoreLimit"),
    ("bits in: step / load limit", "BitsIn_StepOverLoadLimit"),
    ("integers in: literal / step", "IntegersIn_LiteralOverStep"),
    ("bits in: literal / step", "BitsIn_LiteralOverStep"),
    ("integers in: mexFunction / direct", "IntegersIn_EntryOverDirect"),
    ("bits in: mexFunction / direct", "BitsIn_EntryOverDirect"),
]


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    results = []
    for arg in args:
        label, _, path = arg.partition("=")
        results.append((label, medians(path)))
    for name, benchmark in QUANTITIES:
        print(f"\n{name}")
        print(f"{'':36} {'N':>3} {'W':>6}" + "".join(f" {label:>10}" for label, _ in results))
        for n, w in ROWS:
            values = "".join(f" {t.get(f'{benchmark}/{n}/{w}', float('nan')):10.2f}" for _, t in results)
            print(f"{'':36} {n:>3} {w:>6}{values}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
