#!/usr/bin/env bash
# Runs every test: the native suite under the default, debug (ASan+UBSan) and
# tsan presets, GNU Octave as a real MEX host, the 32- and 64-bit Windows
# builds under Wine, each fuzz target for a bounded time, and the release
# (built twice, compared, and its archive tested). Installs what is missing
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh all
jobs=$(nproc)

run_preset() {
    local preset=$1 test_jobs=${2:-$jobs}
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$test_jobs"
}

run_preset default
run_preset debug
run_preset tsan
run_preset win32 1  # Wine builds its prefix on the first run: one program at a time
run_preset win64 1
tools/run_fuzzers.sh "${FUZZ_SECONDS:-60}"
echo "== release"
tools/make_release.sh
echo "== all presets passed"
