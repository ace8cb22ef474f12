#!/usr/bin/env bash
# The line and branch coverage of block/ and entry/ that the fuzzers reach:
# each target built with clang's source-based coverage (no sanitizers, for
# speed) and run for RUNS inputs from a copy of its seed corpus; llvm-cov
# then reports each target's reach per file, and both together.
#   fuzz_coverage.sh [RUNS]        (default 10000000 each)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
build=build/fuzz-coverage
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUARVELMONDE_FUZZERS=ON \
    -DQUARVELMONDE_TESTS=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DCMAKE_SHARED_LINKER_FLAGS="-fprofile-instr-generate" \
    >/dev/null
cmake --build "$build" -j "$(nproc)" --target direct_call_fuzzer method_call_fuzzer >/dev/null
sources=(block/*.cpp entry/*.cpp)
for target in method_call direct_call; do
    rm -rf "$build/corpus/$target" "$build/$target.profraw"
    mkdir -p "$build/corpus/$target"
    cp tests/fuzz/corpus/$target/* "$build/corpus/$target/"
    echo "== $target: $runs runs"
    (cd "$build" && LLVM_PROFILE_FILE=$target.profraw "./tests/fuzz/${target}_fuzzer" -runs="$runs" \
        "corpus/$target" 2>&1 | grep -E '^Done')
    llvm-profdata-14 merge -sparse "$build/$target.profraw" -o "$build/$target.profdata"
    llvm-cov-14 report "$build/tests/fuzz/${target}_fuzzer" -instr-profile="$build/$target.profdata" "${sources[@]}"
done
echo "== both"
llvm-profdata-14 merge -sparse "$build/method_call.profraw" "$build/direct_call.profraw" -o "$build/both.profdata"
llvm-cov-14 report "$build/tests/fuzz/method_call_fuzzer" -object "$build/tests/fuzz/direct_call_fuzzer" \
    -instr-profile="$build/both.profdata" "${sources[@]}"
