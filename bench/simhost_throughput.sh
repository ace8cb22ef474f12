#!/usr/bin/env bash
# simhost's throughput against an awk one-liner doing the same conversion:
# 100 000 integers from 0 to 255, one per line, through a chain of two blocks
# (8 bits per integer: integers to bits, then bits to integers). Each side runs
# REPEATS times, alternating; the medians are printed with their ratio. Both
# outputs must equal the input values, or the run fails.
#   simhost_throughput.sh SIMHOST [LINES] [REPEATS]
set -euo pipefail
simhost=$1
lines=${2:-100000}
repeats=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$lines" 'BEGIN { srand(1); for (i = 0; i < n; i++) print int(rand() * 256) }' >"$work/input"
# The same conversion in awk: eight bits, most significant first, and back.
convert='{ v = $1; s = ""; for (i = 7; i >= 0; i--) s = s (int(v / 2 ^ i) % 2);
           r = 0; for (i = 1; i <= 8; i++) r = r * 2 + substr(s, i, 1); print r }'

seconds() {  # runs "$@" with standard output into $work/out; prints the wall time
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/simhost_times"
: >"$work/awk_times"
for ((k = 0; k < repeats; k++)); do
    seconds "$simhost" --block "8 2" --block "8 1" --in-dims 1 --input "$work/input" >>"$work/simhost_times"
    tail -n +3 "$work/out" | cmp -s - "$work/input" || { echo "simhost: wrong output" >&2; exit 1; }
    seconds awk "$convert" "$work/input" >>"$work/awk_times"
    cmp -s "$work/out" "$work/input" || { echo "awk: wrong output" >&2; exit 1; }
done
simhost_s=$(median <"$work/simhost_times")
awk_s=$(median <"$work/awk_times")
awk -v n="$lines" -v s="$simhost_s" -v a="$awk_s" 'BEGIN {
    printf "simhost  %8.3f s  %10.0f steps/s\n", s, n / s
    printf "awk      %8.3f s  %10.0f lines/s\n", a, n / a
    printf "simhost / awk throughput: %.1f\n", a / s
}'
