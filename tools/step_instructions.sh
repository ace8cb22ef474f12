#!/usr/bin/env bash
# Instructions per W = 1 output step, by path, counted by callgrind: the
# difference between 2000 steps and none, over 2000. Counts do not drift as
# times do, so they compare builds and machines.
#   step_instructions.sh PROGRAM [MODULE_FILE]
# MODULE_FILE (default: the one in the build folder above PROGRAM) serves the call_wrapper
# and entry paths, so an older module file can be counted by the same program.
set -euo pipefail
program=$1
module=${2:-$(dirname "$program")/../quarvelmonde.mex}
calls=2000
count() {  # PATH N TYPE CALLS
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$@" "$module" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf '%-14s %3s %-12s %s\n' path N direction "instructions per step"
for type in 2 1; do
    direction=$([[ $type == 2 ]] && echo integers_in || echo bits_in)
    for n in 1 8 16 31; do
        for path in call_wrapper entry selection kernel; do
            none=$(count "$path" "$n" "$type" 0)
            some=$(count "$path" "$n" "$type" "$calls")
            printf '%-14s %3d %-12s %d\n' "$path" "$n" "$direction" $(((some - none) / calls))
        done
    done
done
