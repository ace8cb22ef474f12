#!/usr/bin/env bash
# Runs the conversion benchmarks natively (default preset) and, unless
# --native-only, the 32-bit Windows build under Wine, then prints the ratios
# side by side (medians of 10 repetitions, all from the same run, on one core).
#   bench_report.sh [--native-only]
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench-results
mkdir -p "$out"
# Repetitions of different benchmarks are interleaved at random, so that a
# slow spell of the machine falls on all of them alike rather than on one.
args=(--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
      --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 --benchmark_format=json)
# One core for the whole run, so the ratios compare like with like.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target conversion_bench >/dev/null
"${pin[@]}" build/default/bench/conversion_bench "${args[@]}" >"$out/native.json"
reports=(native="$out/native.json")

if [[ ${1:-} != --native-only ]]; then
    source_dir=$(tools/fetch_benchmark_source.sh)
    cmake --preset win32 -DQUARVELMONDE_BENCHMARKS=ON -DBENCHMARK_SOURCE_DIR="$source_dir" >/dev/null
    cmake --build --preset win32 -j "$(nproc)" --target conversion_bench >/dev/null
    (cd build/win32 && "${pin[@]}" ../../tools/wine_run.sh ./conversion_bench.exe "${args[@]}") | tr -d '\r' >"$out/win32.json"
    reports+=(win32="$out/win32.json")
fi
python3 tools/bench_ratios.py "${reports[@]}"
