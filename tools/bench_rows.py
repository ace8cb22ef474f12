#!/usr/bin/env python3
"""Prints, from EveryRow runs of conversion_bench, which row each level picks
and whether another row it could run is faster (medians of repetitions).

usage: bench_rows.py LABEL=RESULTS.json [LABEL=RESULTS.json ...]

Each run (one module) holds, per direction, N and W, the time of every row
of the module's table that serves N on a level the processor runs, and its
label names each level's pick (LEVEL=FAMILY) and each family's own level
(FAMILY@LEVEL). A cell is a direction, a level, N and W: its pick, and the
fastest row of that level or below where it is more than 5 % faster. Each
run ends with `rows: K cells where the pick is more than 5 % slower than
another row`, counting W >= 4096.
"""
import json
import sys

LEVELS = ["baseline", "avx", "avx2", "avx512"]
DIRECTIONS = [("IntegersIn_EveryRow", "integers in"), ("BitsIn_EveryRow", "bits in")]
MARGIN = 1.05
COUNTED_WIDTH = 4096


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {run["run_name"]: run for run in runs if run.get("aggregate_name") == "median"}


def cells(run):
    """Per level the run has: (pick, pick's ns, fastest row it may run, its ns)."""
    picks, levels = {}, {}
    for token in run.get("label", "").split():
        if "=" in token:
            level, family = token.split("=")
            picks[level] = family
        elif "@" in token:
            family, level = token.split("@")
            levels[family] = level
    found = {}
    for level, pick in picks.items():
        allowed = [f for f, own in levels.items() if LEVELS.index(own) <= LEVELS.index(level) and f + "_ns" in run]
        fastest = min(allowed, key=lambda f: run[f + "_ns"])
        found[level] = (pick, run[pick + "_ns"], fastest, run[fastest + "_ns"])
    return found


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    for arg in args:
        label, _, path = arg.partition("=")
        table = medians(path)
        slow = 0
        for benchmark, heading in DIRECTIONS:
            sizes = sorted({tuple(int(p) for p in name.split("/")[1:3]) for name in table
                            if name.split("/")[0] == benchmark})
            if not sizes:
                continue
            widths = sorted({w for _, w in sizes})
            by_level = {}
            for n, w in sizes:
                for level, cell in cells(table[f"{benchmark}/{n}/{w}"]).items():
                    by_level.setdefault(level, {})[(n, w)] = cell
            for level in [l for l in LEVELS if l in by_level]:
                print(f"\n{label}: {heading} at {level}: the pick, and the faster row where it is "
                      f"more than {round((MARGIN - 1) * 100)} % faster")
                print(f"{'N':>4}" + "".join(f"  {'W = ' + str(w):<44}" for w in widths))
                for n in sorted({n for n, _ in sizes}):
                    line = f"{n:>4}"
                    for w in widths:
                        cell = by_level[level].get((n, w))
                        if cell is None:
                            line += f"  {'':<44}"
                            continue
                        pick, pick_ns, fastest, fastest_ns = cell
                        text = pick
                        if pick_ns > MARGIN * fastest_ns:
                            text += f" {pick_ns / fastest_ns:.2f}x {fastest}"
                            slow += w >= COUNTED_WIDTH
                        line += f"  {text:<44}"
                    print(line.rstrip())
        print(f"\n{label}: rows: {slow} cells where the pick is more than 5 % slower than another row")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
