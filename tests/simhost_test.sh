#!/usr/bin/env bash
# End-to-end: the real simhost program on the real module file.
#   simhost_test.sh BUILD_DIR SIMHOST MODULE [RUNNER...]
# RUNNER (optional) runs a program of the target, e.g. the Wine wrapper.
set -uo pipefail
build=$1 simhost=$2 module=$3
shift 3
runner=("$@")
cd "$build" || exit 1
work=$(mktemp -d "$PWD/simhost_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR_PART STDIN -- ARGS...
check() {
    local name=$1 status=$2 stdout=$3 stderr_part=$4 stdin=$5
    shift 6
    local out err rc
    printf '%b' "$stdin" >"$work/stdin"
    "${runner[@]}" "$simhost" "$@" <"$work/stdin" >"$work/stdout" 2>"$work/stderr"
    rc=$?
    out=$(tr -d '\r' <"$work/stdout")
    err=$(tr -d '\r' <"$work/stderr")
    if [[ $rc != "$status" || $out != "$stdout" || $err != *"$stderr_part"* ]]; then
        echo "FAIL $name"
        echo "  status $rc, expected $status"
        echo "  stdout: $(printf '%q' "$out")"
        echo "  expected: $(printf '%q' "$stdout")"
        echo "  stderr: $err"
        echo "  expected to contain: $stderr_part"
        failures=$((failures + 1))
    else
        echo "ok   $name"
        passes=$((passes + 1))
    fi
}

M=(--module "$module")
RANGE="Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1)."

check "forward frame chain round trip" 0 \
"block 1: in 3x1 frame, out 9x1
block 2: in 9x1 frame, out 3x1
5 2 7
0 1 6" "" '5 2 7\n0,1,6\n' -- "${M[@]}" --block "3 2" --block "3 1" --frame frame --in-dims 3x1 --input -

check "forward sample-based integers to bits" 0 \
"block 1: in 1 sample, out 8
1 1 0 0 1 0 0 0" "" '200\n' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -

check "backward from the sink" 0 \
"block 1: in 1 sample, out 8
0 0 0 0 0 0 1 1" "" '3\n' -- "${M[@]}" --bits 8 --type 2 --out-dims 8 --input -

check "backward through a chain, frame-based" 0 \
"block 1: in 2x1 frame, out 8x1
block 2: in 8x1 frame, out 2x1
9 6" "" '9 6\n' -- "${M[@]}" --block "4 2" --block "4 1" --frame frame --out-dims 2x1 --input -

check "both ends given and consistent" 0 \
"block 1: in 1 sample, out 1x8" "" '' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --out-dims 1x8

check "both ends given, the sink disagrees" 1 "" \
"simhost: block 1: In case of sample-based input, the input must be a scalar." '' -- \
    "${M[@]}" --bits 8 --type 2 --in-dims 1 --out-dims 16

check "inherited frame status forward counts as frame-based" 0 \
"block 1: in 8x1 inherited, out 2x1
5 10" "" '0 1 0 1 1 0 1 0\n' -- "${M[@]}" --bits 4 --type 1 --frame inherited --in-dims 8x1 --input -

check "inherited frame status backward counts as sample-based" 1 "" \
"simhost: block 1: In case of sample-based input, the input must be a scalar." '' -- \
    "${M[@]}" --bits 8 --type 2 --frame inherited --out-dims 64x1

check "parameter message at registration" 1 "" \
"simhost: block 1: Number of bits parameter must be a scalar positive integer value less than 31." '' -- \
    "${M[@]}" --bits 0 --type 2 --in-dims 1

check "input type message at registration, second block" 1 "" \
"simhost: block 2: Input type parameter is outside of expected range." '' -- \
    "${M[@]}" --block "8 2" --block "8 NaN" --in-dims 1

check "wrong parameter count" 1 "" "simhost: block 1: the block expects 2 dialog parameters, 3 given" '' -- \
    "${M[@]}" --block "8 2 [1 2]" --in-dims 1

check "dimension message" 1 "" \
"simhost: block 1: For sample-based inputs, the input must be a vector whose width equals the number of bits per integer." \
    '' -- "${M[@]}" --bits 4 --type 1 --in-dims 5

check "three dimensions" 1 "" "simhost: block 1: Input must be 1-D or 2-D." '' -- \
    "${M[@]}" --bits 4 --type 1 --in-dims 4x1x1

check "conversion message" 1 "block 1: in 1 sample, out 8" "simhost: block 1: $RANGE" '256\n' -- \
    "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -

check "bits message" 1 "block 1: in 3 sample, out 1" "simhost: block 1: Input must be binary." '1 2 0\n' -- \
    "${M[@]}" --bits 3 --type 1 --in-dims 3 --input -

check "a failing step leaves the earlier steps printed" 1 \
"block 1: in 1 sample, out 3
1 0 1" "simhost: block 1: $RANGE" '5\n9\n1\n' -- "${M[@]}" --bits 3 --type 2 --in-dims 1 --input -

check "sizes vector" 0 "$(printf '%s\n' 0 0 1 1 0 0 1 2 0 0 0 0 0 0 0 0 0 0 0 5200229 0 0 0 33562626 0 0 0 0 0 0 0 2 0 0 0 0 0 0)" \
    "" '' -- "${M[@]}" --bits [] --type 1 --sizes

check "sizes vector of a rejected value" 0 "$(printf '%s\n' 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0 0 0 0 0 5200229 0 0 0 8192 0 0 0 0 0 0 0 0 0 0 0 0 0 0)" \
    "" '' -- "${M[@]}" --bits -0 --type 1 --sizes

mkdir -p "$work/renamed"
cp "$module" "$work/renamed/other${module##*quarvelmonde}"
check "a renamed module fails the name check" 1 "" \
"simhost: S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME quarvelmonde\", whereas name of the S-function MEX file is \"other\". The source needs to be updated" \
    '' -- --module "${work#$build/}/renamed/other${module##*quarvelmonde}" --bits 8 --type 2 --in-dims 1

check "unknown option" 2 "" "unknown option '--bogus'" '' -- "${M[@]}" --bogus
check "bad frame status" 2 "" "--frame must be sample, frame or inherited" '' -- "${M[@]}" --bits 8 --type 2 --frame x --in-dims 1
check "bad dimensions" 2 "" "is not a dimension list" '' -- "${M[@]}" --bits 8 --type 2 --in-dims 0x1
check "no dimensions" 2 "" "give --in-dims, --out-dims or both" '' -- "${M[@]}" --bits 8 --type 2
check "bits without type" 2 "" "--bits and --type go together" '' -- "${M[@]}" --bits 8 --in-dims 1
check "bad dialog value" 2 "" "'eight' is not a dialog value" '' -- "${M[@]}" --block "eight 2" --in-dims 1
check "missing module" 2 "" "simhost: cannot load" '' -- --module "$work/none.mex" --bits 8 --type 2 --in-dims 1
check "wrong count of input values" 2 "" "input step 2: 2 values, but block 1's input width is 1" '1\n2 3\n' -- \
    "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
check "text in the input" 2 "" "standard input line 1: 'five' is not a number" 'five\n' -- \
    "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
check "unreadable input file" 2 "" "cannot open" '' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/none.txt"
check "input that is a folder" 2 "" "simhost: cannot " '' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work"
check "line numbers count comments and blank lines" 2 "" "standard input line 4: '1.5x' is not a number" \
    '# steps\n\n3\n1.5x\n' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
check "commas, tabs and CRLF separate values" 0 "$(printf 'block 1: in 3 sample, out 1\n5\n6')" "" \
    '1,0\t1\r\n1 1,0\n' -- "${M[@]}" --bits 3 --type 1 --in-dims 3 --input -
check "help" 0 "$("${runner[@]}" "$simhost" --help | tr -d '\r')" "" '' -- --help

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]
