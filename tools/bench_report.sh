#!/usr/bin/env bash
# Runs the conversion benchmarks natively (default preset) and, unless
# --native-only, the 32- and 64-bit Windows builds under Wine, once for every
# instruction-set level the processor has (the step forced to it through
# QUARVELMONDE_ISA), then prints the ratios side by side (medians of the
# repetitions, all from the same run, on one core) and the instructions per
# W = 1 step, counted by callgrind.
#   bench_report.sh [--native-only] [--sweep | --rows]
# --sweep: the limit benchmarks only, at every N from 1 to 31 and W = 64,
# 4096 and 65536, with the worst N of each module and level.
# --rows: every row of each module's table at every N it serves, those
# widths, every level the processor runs: per cell the pick and any row more
# than 5 % faster, and per module a line `rows: K cells where the pick is
# more than 5 % slower than another row` (tools/bench_rows.py).
# BENCH_CPU: the CPU to run on (default: the last one this shell may use).
# BENCH_REPETITIONS: repetitions of each benchmark (default 10).
# BENCH_FILTER: only the benchmarks it matches (a quick look, not a report).
set -euo pipefail
cd "$(dirname "$0")/.."
native_only=false sweep=false rows=false
for arg in "$@"; do
    case $arg in
        --native-only) native_only=true ;;
        --sweep) sweep=true ;;
        --rows) rows=true ;;
        *) echo "usage: bench_report.sh [--native-only] [--sweep | --rows]" >&2; exit 2 ;;
    esac
done
if $rows; then
    export QUARVELMONDE_BENCH_ROWS=1
    BENCH_FILTER=EveryRow
fi
if $sweep; then
    export QUARVELMONDE_BENCH_SWEEP=1
    BENCH_FILTER=${BENCH_FILTER:-StepOver}
fi
out=build/bench-results
mkdir -p "$out"
# Repetitions of different benchmarks are interleaved at random, so that a
# slow spell of the machine falls on all of them alike rather than on one.
args=(--benchmark_repetitions="${BENCH_REPETITIONS:-10}" --benchmark_enable_random_interleaving=true
      --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 --benchmark_format=json
      ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"})
# One core for the whole run, so the ratios compare like with like: the last
# of those the caller allows (under `taskset -c K` that is K).
cpu=${BENCH_CPU:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
jobs=$(nproc)  # the caller's cores

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target conversion_bench step_instructions quarvelmonde_module >/dev/null
run_native() {  # LEVEL (empty: the processor's own)
    QUARVELMONDE_ISA=$1 "${pin[@]}" build/default/bench/conversion_bench "${args[@]}"
}
build_windows() {  # TARGET: the benchmark program of the Windows build
    cmake --preset "$1" -DQUARVELMONDE_BENCHMARKS=ON -DBENCHMARK_SOURCE_DIR="$(tools/fetch_benchmark_source.sh)" >/dev/null
    cmake --build --preset "$1" -j "$jobs" --target conversion_bench >/dev/null
}
run_windows() {  # TARGET LEVEL (empty: the processor's own)
    (cd "build/$1" && QUARVELMONDE_ISA=$2 "${pin[@]}" ../../tools/wine_run.sh ./conversion_bench.exe "${args[@]}") |
        tr -d '\r'
}
# Unforced first: the label of its results names the processor's level.
run_native "" >"$out/native.json"
if $rows; then
    # The rows run their kernels directly: one run per module covers every level.
    mv "$out/native.json" "$out/native-rows.json"
    reports=("native ($(basename build/default/quarvelmonde.mex))=$out/native-rows.json")
    if ! $native_only; then
        for target in win32 win64; do
            build_windows "$target"
            run_windows "$target" "" >"$out/$target-rows.json"
            reports+=("$target=$out/$target-rows.json")
        done
    fi
    python3 tools/bench_rows.py "${reports[@]}"
    exit 0
fi
top=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["label"].split()[0])' "$out/native.json")
mv "$out/native.json" "$out/native-$top.json"
# The processor's level and every one below it, highest first.
levels=()
for level in baseline avx avx2 avx512; do
    levels=("$level" "${levels[@]}")
    [[ $level == "$top" ]] && break
done
reports=()
for level in "${levels[@]}"; do
    [[ $level == "$top" ]] || run_native "$level" >"$out/native-$level.json"
    reports+=("native $level=$out/native-$level.json")
done

if ! $native_only; then
    for target in win32 win64; do
        build_windows "$target"
        for level in "${levels[@]}"; do
            run_windows "$target" "$level" >"$out/$target-$level.json"
            reports+=("$target $level=$out/$target-$level.json")
        done
    done
fi
python3 tools/bench_ratios.py "${reports[@]}"

if ! $sweep && command -v valgrind >/dev/null; then
    echo
    echo "instructions per W = 1 step (callgrind; under valgrind the processor shows no AVX-512, so these"
    echo "are the AVX2 rows; the module's own part is the entry path, mexFunction to its return)"
    tools/step_instructions.sh build/default/bench/step_instructions
fi
