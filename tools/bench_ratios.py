#!/usr/bin/env python3
"""Prints the ratio table of conversion_bench runs (medians of repetitions).

usage: bench_ratios.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]
"""
import json
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    table = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            table[run["run_name"]] = run["real_time"]
    return table


def ratio(t, a, b):
    return t[a] / t[b] if a in t and b in t and t[b] > 0 else float("nan")


ROWS = []
for n in (1, 8, 16, 31):
    for w in (1, 64, 4096, 65536):
        ROWS.append((n, w))

QUANTITIES = [
    ("integers in: step / store limit", lambda t, n, w: ratio(t, f"IntegersIn_Step/{n}/{w}", f"IntegersIn_StoreLimit/{n}/{w}")),
    ("bits in: step / load limit", lambda t, n, w: ratio(t, f"BitsIn_Step/{n}/{w}", f"BitsIn_LoadLimit/{n}/{w}")),
    ("integers in: literal / step", lambda t, n, w: ratio(t, f"IntegersIn_Literal/{n}/{w}", f"IntegersIn_Step/{n}/{w}")),
    ("bits in: literal / step", lambda t, n, w: ratio(t, f"BitsIn_Literal/{n}/{w}", f"BitsIn_Step/{n}/{w}")),
    ("integers in: mexFunction / direct", lambda t, n, w: ratio(t, f"IntegersIn_Entry/{n}/{w}", f"IntegersIn_Step/{n}/{w}")),
    ("bits in: mexFunction / direct", lambda t, n, w: ratio(t, f"BitsIn_Entry/{n}/{w}", f"BitsIn_Step/{n}/{w}")),
]


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    results = []
    for arg in args:
        label, _, path = arg.partition("=")
        results.append((label, medians(path)))
    for name, compute in QUANTITIES:
        print(f"\n{name}")
        print(f"{'':36} {'N':>3} {'W':>6}" + "".join(f" {label:>10}" for label, _ in results))
        for n, w in ROWS:
            values = "".join(f" {compute(t, n, w):10.2f}" for _, t in results)
            print(f"{'':36} {n:>3} {w:>6}{values}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
