#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each for a bounded time
# from its checked-in seed corpus. Any crash or sanitizer report fails.
#   run_fuzzers.sh [SECONDS_EACH]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target direct_call_fuzzer method_call_fuzzer
for target in direct_call method_call; do
    work=build/fuzz/corpus/$target
    mkdir -p "$work"
    cp -n tests/fuzz/corpus/$target/* "$work"/ 2>/dev/null || true
    echo "== fuzzing $target for ${seconds}s"
    (cd build/fuzz && "./tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        "corpus/$target" 2>&1 | grep -E "^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)|ERROR|runtime error|SUMMARY" \
        ; exit "${PIPESTATUS[0]}")
done
echo "== fuzzers found nothing"
