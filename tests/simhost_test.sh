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

# verdict MATCHED NAME STATUS EXPECTED_STATUS STDOUT EXPECTED_STDOUT STDERR_LINE EXPECTED_STDERR_LINE
verdict() {
    if [[ $1 == 0 ]]; then
        echo "ok   $2"
        passes=$((passes + 1))
        return
    fi
    echo "FAIL $2"
    echo "  status $3, expected $4"
    echo "  stdout: $(printf '%q' "$5")"
    echo "  expected: $(printf '%q' "$6")"
    echo "  $7"
    echo "  $8"
    failures=$((failures + 1))
}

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
    [[ $rc == "$status" && $out == "$stdout" && $err == *"$stderr_part"* ]]
    verdict $? "$name" "$rc" "$status" "$out" "$stdout" "stderr: $err" "expected to contain: $stderr_part"
}

# check_with NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR_FIRST_LINE REDIRECTIONS -- ARGS...
# Runs with REDIRECTIONS (evaluated, e.g. '>/dev/full' or '2>&1') in place of
# the plain ones; standard output is compared only when it goes to a file
# of ours, and the first line of standard error must be the one given.
check_with() {
    local name=$1 status=$2 stdout=$3 stderr_first=$4 redirections=$5
    shift 6
    local out="" err rc
    : >"$work/stdout"
    eval '"${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr" '"$redirections"
    rc=$?
    [[ $redirections == *">"* && $redirections != *"2>&1"* ]] || out=$(tr -d '\r' <"$work/stdout")
    err=$(head -n 1 "$work/stderr" | tr -d '\r')
    [[ $redirections == *"2>&1"* ]] && err=""
    [[ $rc == "$status" && $out == "$stdout" && $err == "$stderr_first" ]]
    verdict $? "$name" "$rc" "$status" "$out" "$stdout" "first line of stderr: $err" "expected: $stderr_first"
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

printf '200\n256\n' >"$work/one_step_then_bad"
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

# Every failure ends with a message and a non-zero status.
printf '200\n' >"$work/one_step"
printf '200\n100\n' >"$work/two_steps"
WRITE_FULL="simhost: cannot write the results: No space left on device"
#          name                                   status stdout  first line of stderr      redirections
check_with "a failing step after traced steps keeps the order" 1 \
"simhost: trace: block 1: 0 registration: ok
simhost: trace: block 1: 101 mdlDeclareSampleTimes: ok
simhost: trace: block 1: 126 mdlSetInputPortDimensionInfo: ok
simhost: trace: block 1: 102 mdlInitializeConditions: ok
simhost: trace: block 1: 117 mdlStart: ok
block 1: in 1 sample, out 8
simhost: trace: block 1: 104 mdlComputeOutputs: ok
1 1 0 0 1 0 0 0
simhost: trace: block 1: 104 mdlComputeOutputs: $RANGE
simhost: block 1: $RANGE" "" \
    '<"$work/one_step_then_bad" 2>&1' -- "${M[@]}" --block "8 2" --in-dims 1 --input - --trace
if [[ ${#runner[@]} == 0 ]]; then
    # Descriptors Wine cannot hand a Windows program as they are, and reasons
    # whose text is the C library's own.
    check_with "results to a full device"             3 "" "$WRITE_FULL" \
        '<"$work/one_step" >/dev/full' -- "${M[@]}" --block "8 2" --in-dims 1 --input -
    check_with "sizes to a full device"               3 "" "$WRITE_FULL" \
        '>/dev/full' -- "${M[@]}" --bits 8 --type 2 --sizes
    check_with "help to a full device"                3 "" "$WRITE_FULL" \
        '>/dev/full' -- --help
    check_with "standard input that is a folder"      2 "" "simhost: cannot read standard input: Is a directory" \
        '<"$work"' -- "${M[@]}" --block "8 2" --in-dims 1 --input -
    check_with "results to a closed standard output" 3 "" "simhost: cannot write the results: Bad file descriptor" \
        '<"$work/two_steps" >&-' -- "${M[@]}" --block "8 2" --in-dims 1 --input -
    check_with "a closed standard input"          2 "" "simhost: cannot read standard input: Bad file descriptor" \
        '<&-' -- "${M[@]}" --block "8 2" --in-dims 1 --input -
    check_with "a write-only standard input"      2 "" "simhost: cannot read standard input: Bad file descriptor" \
        '0>"$work/write_only"' -- "${M[@]}" --block "8 2" --in-dims 1 --input -
fi
# Memory: a signal too large to allocate, and inputs far larger than the
# address space they may use: long lines skipped or refused in bounded
# memory, and a piped input copied aside rather than held. Sanitizers reserve
# more address space than any such limit allows.
# (ldd's whole answer first: grep -q would close the pipe on it, and under
# pipefail ldd's SIGPIPE would read as "no sanitizer".)
libraries=$(ldd "$simhost" 2>/dev/null)
if [[ ${#runner[@]} == 0 && ! $libraries =~ lib(a|t)san ]]; then
    check_with "a signal too large for memory"    3 "" "simhost: out of memory" \
        '; (ulimit -v 400000; "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr")' -- \
        "${M[@]}" --frame frame --in-dims 200000000x1 --block "1 2"
    # 160 MB of values from 40 MB of text, through a pipe: the copy may take
    # no more room than the text (ulimit -f, in KiB).
    check_with "a piped input larger than the address space allowed" 0 "" "" \
        '; (awk "BEGIN { for (i = 0; i < 20000000; ++i) print 1 }" | (ulimit -v 150000 -f 39063; "${runner[@]}" "$simhost" "$@" 2>"$work/stderr") | tail -n 1 | grep -qx 1)' \
        -- "${M[@]}" --block "1 2" --in-dims 1 --input -
    long_line() {  # BYTE: 100 MB of it, no newline
        head -c 100000000 /dev/zero | tr '\0' "$1"
    }
    for kind in "comment:#:x" "separators: : "; do
        IFS=: read -r what first fill <<<"$kind"
        check_with "a 100 MB line of $what in bounded memory" 0 "" "" \
            '; ({ printf "%s" "$first"; long_line "$fill"; printf "\n3\n"; } | (ulimit -v 150000; "${runner[@]}" "$simhost" "$@" 2>"$work/stderr") | tail -n 1 | grep -qx "0 0 0 0 0 0 1 1")' \
            -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    done
    check_with "a 100 MB value is a bad value on its line" 2 "" \
        "simhost: standard input line 2: '1111111111111111111111111111111111111111...' (more than 4096 characters) is not a number" \
        '; ({ printf "3\n"; long_line 1; } | (ulimit -v 150000; "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr"))' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    # Out of memory while a step's line is made (its signals fit; the line
    # does not, anywhere from 800 to 1300 MB): the lines before it are whole,
    # and none of it is printed.
    awk 'BEGIN { for (i = 0; i < 3000000; ++i) printf "1 "; printf "\n" }' >"$work/wide_step"
    ( ulimit -v 1050000; "${runner[@]}" "$simhost" "${M[@]}" --block "31 2" --frame frame --in-dims 3000000x1 \
        --input "$work/wide_step" >"$work/stdout" 2>"$work/stderr" )
    rc=$?
    [[ $rc == 3 && $(cat "$work/stderr") == "simhost: out of memory" && $(cat "$work/stdout") == "block 1: in 3000000x1 frame, out 93000000x1" ]]
    verdict $? "out of memory inside a step prints none of its line" "$rc" 3 "$(head -c 100 "$work/stdout")" \
        "block 1: in 3000000x1 frame, out 93000000x1" "stderr: $(cat "$work/stderr")" "expected: simhost: out of memory"
    rm -f "$work/wide_step"
fi
# same_as_normal NAME STDIN_FILE CHANGE -- ARGS...: with CHANGE (redirections,
# evaluated) the status and standard output are those of a plain run, byte
# for byte.
same_as_normal() {
    local name=$1 stdin=$2 change=$3
    shift 4
    "${runner[@]}" "$simhost" "$@" <"$stdin" >"$work/expected" 2>/dev/null
    local expected_rc=$?
    eval '"${runner[@]}" "$simhost" "$@" <"$stdin" >"$work/stdout" 2>/dev/null '"$change"
    local rc=$?
    cmp -s "$work/expected" "$work/stdout" && [[ $rc == "$expected_rc" && -s $work/stdout ]]
    verdict $? "$name" "$rc" "$expected_rc" "$(head -c 200 "$work/stdout")" "$(head -c 200 "$work/expected")" \
        "" ""
}
printf '200\n100\n7\n' >"$work/three_steps"
yes 200 | head -n 1000 >"$work/many_200"
yes 0 | head -n 100000 >"$work/many_zeros"
if [[ ${#runner[@]} == 0 ]]; then
    # A closed standard stream takes no file's place: the trace is lost, the
    # results are whole. (Wine hands a Windows program no closed descriptor.)
    for input in three_steps many_200 many_zeros; do
        same_as_normal "closed standard error, traced, piped $input" "$work/$input" '2>&-' -- \
            "${M[@]}" --bits 8 --type 2 --in-dims 1 --input - --trace
        same_as_normal "closed standard error, traced, $input from a file" /dev/null '2>&-' -- \
            "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/$input" --trace
    done
    same_as_normal "closed standard input, input from a file" /dev/null '<&-' -- \
        "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/many_zeros"
    # Line numbers beyond 2^31: 2 GiB of newlines, which the sanitizers' unoptimised
    # builds take minutes to read.
    [[ $(ldd "$simhost" 2>/dev/null) =~ lib(a|t)san ]] ||
    check_with "a bad value past line 2^31"       2 "" "simhost: standard input line 2147483649: 'bad' is not a number" \
        '; ({ head -c 2147483648 /dev/zero | tr "\0" "\n"; echo bad; } | "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr")' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    # A reader that stops early: SIGPIPE ends simhost as it ends other
    # filters; when it is ignored, the broken pipe is a write failure.
    ( "${runner[@]}" "$simhost" "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/many_zeros" 2>"$work/stderr" |
        head -n 1 >"$work/stdout"; echo "${PIPESTATUS[0]}" >"$work/status" )
    [[ $(cat "$work/status") == 141 && $(cat "$work/stdout") == "block 1: in 1 sample, out 8" && ! -s $work/stderr ]]
    verdict $? "a reader that stops early ends simhost by SIGPIPE" "$(cat "$work/status")" 141 \
        "$(cat "$work/stdout")" "block 1: in 1 sample, out 8" "stderr: $(cat "$work/stderr")" "expected: nothing"
    ( trap '' PIPE; "${runner[@]}" "$simhost" "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/many_zeros" \
        2>"$work/stderr" | head -n 1 >"$work/stdout"; echo "${PIPESTATUS[0]}" >"$work/status" )
    [[ $(cat "$work/status") == 3 && $(cat "$work/stderr") == "simhost: cannot write the results: Broken pipe" ]]
    verdict $? "with SIGPIPE ignored, a reader that stops early is a write failure" "$(cat "$work/status")" 3 \
        "" "" "stderr: $(cat "$work/stderr")" "expected: simhost: cannot write the results: Broken pipe"
fi
# The input's copy: a regular file needs none, wherever TMPDIR points; a pipe
# whose copy outgrows memory needs one, in TMPDIR, gone afterwards.
mkdir -p "$work/tmp"
# Windows programs take the user's temporary folder, not TMPDIR (which Wine
# itself needs).
if [[ ${#runner[@]} == 0 ]]; then
    check_with "a regular input file needs no temporary folder" 0 "" "" \
        '; TMPDIR="$work/none" "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr"' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/many_200"
    check_with "standard input from a regular file needs no temporary folder" 0 "" "" \
        '; TMPDIR="$work/none" "${runner[@]}" "$simhost" "$@" <"$work/many_200" >"$work/stdout" 2>"$work/stderr"' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    check_with "a short piped input needs no temporary folder" 0 "" "" \
        '; cat "$work/many_200" | TMPDIR="$work/none" "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr"' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    check_with "a long piped input without its temporary folder" 3 "" \
        "simhost: cannot make a temporary file for the input in $work/none: No such file or directory" \
        '; cat "$work/many_zeros" | TMPDIR="$work/none" "${runner[@]}" "$simhost" "$@" >"$work/stdout" 2>"$work/stderr"' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
    cat "$work/many_zeros" | TMPDIR="$work/tmp" "${runner[@]}" "$simhost" "${M[@]}" --bits 8 --type 2 --in-dims 1 \
        --input - >"$work/stdout" 2>"$work/stderr"
    rc=$?
    [[ $rc == 0 && $(wc -l <"$work/stdout") == 100001 && -z $(ls -A "$work/tmp") ]]
    verdict $? "a long piped input runs from TMPDIR and leaves nothing there" "$rc" 0 "$(ls -A "$work/tmp")" "" "" ""
fi
check "a last line without a newline is a step" 0 \
"block 1: in 1 sample, out 3
0 1 1
1 0 1" "" '3\n5' -- "${M[@]}" --bits 3 --type 2 --in-dims 1 --input -
awk 'BEGIN { for (i = 0; i < 6000; ++i) print "10 200 30 4" }' >"$work/across_pieces"
check_with "lines and values across the 64 KiB pieces" 0 "" "" \
    '; cat "$work/across_pieces" | "${runner[@]}" "$simhost" "$@" 2>"$work/stderr" | tr -d "\r" | sort | uniq -c | grep -qx " *6000 10 200 30 4"' \
    -- "${M[@]}" --block "8 2" --block "8 1" --frame frame --in-dims 4x1 --input -
#     name                                         status stdout stderr part            stdin
check "an empty number of bits"                    2 "" "simhost: '' is not a dialog value" '' -- \
    "${M[@]}" --bits "" --type 2 --in-dims 1
check "an empty input type"                        2 "" "simhost: '' is not a dialog value" '' -- \
    "${M[@]}" --bits 8 --type "" --in-dims 1
check "four dimensions"                            2 "" "'1x1x1x1' has more than three dimensions" '' -- \
    "${M[@]}" --bits 8 --type 2 --in-dims 1x1x1x1
check "indented comments and separator-only lines are skipped" 0 \
"block 1: in 1 sample, out 8
0 0 0 0 0 0 1 1" "" '  # an indented comment\n\t#\n , ,\n\n3\n' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
check "a bad value far into the input prints nothing" 2 "" "standard input line 70001: '1..' is not a number" \
    "$(printf '1\\n%.0s' $(seq 70000))1..\\n" -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -

# What the module runs, said by the module itself when asked (simhost
# --rows, or QUARVELMONDE_VERBOSE at load); a plain run says nothing.
module_file=${module##*/}
"${runner[@]}" "$simhost" "${M[@]}" --rows >"$work/stdout" 2>"$work/stderr"
rc=$? said=$(tr -d '\r' <"$work/stderr")
pattern='^quarvelmonde [0-9]+\.[0-9]+\.[0-9]+ \(([^)]*)\): ([a-z0-9]+) of ([a-z0-9]+)( \(QUARVELMONDE_ISA\))?( on [a-z0-9_]+)?; integers in: N = 1(-[0-9]+)? [a-z0-9_]+(, N = [0-9-]+ [a-z0-9_]+)*; bits in: N = 1(-[0-9]+)? [a-z0-9_]+(, N = [0-9-]+ [a-z0-9_]+)*$'
[[ $rc == 0 && ! -s $work/stdout && $said =~ $pattern && ${BASH_REMATCH[1]} == "$module_file" &&
    ${BASH_REMATCH[2]} == "${BASH_REMATCH[3]}" ]]
verdict $? "the module says its version, level and rows when asked" "$rc" 0 "$said" \
    "quarvelmonde VERSION ($module_file): LEVEL of LEVEL; integers in: ...; bits in: ..." "" ""
QUARVELMONDE_ISA=baseline "${runner[@]}" "$simhost" "${M[@]}" --rows >"$work/stdout" 2>"$work/stderr"
said=$(tr -d '\r' <"$work/stderr")
expected_rows="integers in: N = 1 one_bit_chunks, N = 2-31 nibble_blocks; bits in: N = 1-7 sse2_four_groups, N = 8-31 sse2_by_bytes"
[[ $said =~ $pattern && ( $said == *"): baseline of "*" (QUARVELMONDE_ISA)"*"; $expected_rows" ||
    $said == *"): baseline of baseline"*"; $expected_rows" ) ]]
verdict $? "the level QUARVELMONDE_ISA lowers is the one the module says" "" "" "$said" "...: baseline of ...; $expected_rows" "" ""
QUARVELMONDE_VERBOSE=1 "${runner[@]}" "$simhost" "${M[@]}" --bits 8 --type 2 --in-dims 1 --input - <<<"3" \
    >"$work/stdout" 2>"$work/stderr"
said=$(tr -d '\r' <"$work/stderr")
[[ $(tr -d '\r' <"$work/stdout") == "block 1: in 1 sample, out 8
0 0 0 0 0 0 1 1" && $(wc -l <"$work/stderr") == 1 && $said =~ $pattern ]]
verdict $? "QUARVELMONDE_VERBOSE: one line at load, the results as ever" "" "" "$(cat "$work/stdout")" "" \
    "stderr: $said" "one line"

# Results and messages on one file (2>&1): the results so far come first,
# written before the message, traced or not.
check_with "a failing step's message follows the results on one file" 1 \
"block 1: in 1 sample, out 8
1 1 0 0 1 0 0 0
simhost: block 1: $RANGE" "" \
    '<"$work/one_step_then_bad" 2>&1' -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -

# The input changed, or unreadable, between its two readings (done at the
# rewind by a preloaded library): the steps whose bytes differ where that can
# be seen never run, and the message says what happened.
if [[ -n ${SIMHOST_REWIND_SHIM:-} ]]; then
    at_rewind() {  # NAME STATUS STDOUT STDERR ACTION FILE_TEXT [STDIN_FROM_PIPE]
        local name=$1 status=$2 stdout=$3 stderr=$4 action=$5 text=$6 piped=${7:-}
        printf '%b' "$text" >"$work/changing"
        if [[ -n $piped ]]; then
            cat "$work/changing" | QUARVELMONDE_AT_REWIND=$action LD_PRELOAD=$SIMHOST_REWIND_SHIM "$simhost" \
                "${M[@]}" --bits 8 --type 2 --in-dims 1 --input - >"$work/stdout" 2>"$work/stderr"
        else
            QUARVELMONDE_AT_REWIND=$action LD_PRELOAD=$SIMHOST_REWIND_SHIM "$simhost" \
                "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/changing" >"$work/stdout" 2>"$work/stderr"
        fi
        local rc=$? out
        out=$(tail -n 1 "$work/stdout")
        [[ $rc == "$status" && $out == "$stdout" && $(cat "$work/stderr") == "$stderr" ]]
        verdict $? "$name" "$rc" "$status" "$out" "$stdout" "stderr: $(cat "$work/stderr")" "expected: $stderr"
    }
    many=$(printf '7\\n%.0s' $(seq 40000))  # more than one 64 KiB piece
    changed="simhost: $work/changing changed while it was read"
    #         name                                              status last line of stdout  stderr  action  text
    at_rewind "a last line extended between the readings never runs" 3 "block 1: in 1 sample, out 8" \
        "$changed" "append:0" '200\n100\n7'
    at_rewind "whole lines appended between the readings"      3 "block 1: in 1 sample, out 8" \
        "$changed" "append:5\n6\n" '200\n100\n7\n'
    at_rewind "a comment appended between the readings"        3 "block 1: in 1 sample, out 8" \
        "$changed" "append:# note\n" '200\n100\n7\n'
    at_rewind "an in-place rewrite of the same shape"          3 "block 1: in 1 sample, out 8" \
        "$changed" "overwrite:201" '200\n100\n7\n'
    at_rewind "a long input rewritten in place stops before its last step" 3 "0 0 0 0 0 1 1 1" \
        "$changed" "overwrite:8" "${many}9"
    at_rewind "a regular file that fails on its second reading" 3 "block 1: in 1 sample, out 8" \
        "simhost: cannot read $work/changing again: Input/output error" "fail-read" '200\n100\n'
    at_rewind "a temporary copy that cannot be read back"      3 "block 1: in 1 sample, out 8" \
        "simhost: cannot read back the temporary file for the input in ${TMPDIR:-/tmp}: Input/output error" \
        "fail-read" "$many" piped
fi

# The cases below need a mount namespace of their own (root, or a user
# namespace): where the system refuses one, they say so and are not run.
namespaces=true
unshare -m true 2>/dev/null || namespaces=false
if [[ ${#runner[@]} == 0 ]] && ! $namespaces; then
    echo "not run: a full device, a missing null device (unshare -m is refused here)"
fi
if [[ ${#runner[@]} == 0 ]]; then
    # A full device: the results that fit, in whole lines (a 1 MB file
    # system of its own, in a mount namespace).
    yes 1 | head -n 200000 >"$work/ones"
    if $namespaces; then
        unshare -m sh -c 'mkdir -p "$1/full" && mount -t tmpfs -o size=1m tmpfs "$1/full" &&
            "$2" --module "$3" --bits 8 --type 2 --in-dims 1 --input "$1/ones" >"$1/full/out" 2>"$1/stderr";
            echo $? >"$1/status"; wc -l <"$1/full/out" >"$1/lines"; tail -c 1 "$1/full/out" | od -An -c >"$1/last"' \
            sh "$work" "$PWD/$simhost" "$PWD/$module"
        [[ $(cat "$work/status") == 3 && $(cat "$work/stderr") == "$WRITE_FULL" &&
            $(tr -d ' ' <"$work/last") == '\n' && $(cat "$work/lines") -gt 1000 && $(cat "$work/lines") -lt 200001 ]]
        verdict $? "a full device keeps only whole lines" "$(cat "$work/status")" 3 "$(cat "$work/lines") lines" \
            "some, each whole" "stderr: $(cat "$work/stderr"), last byte: $(cat "$work/last")" "expected: $WRITE_FULL, \\n"
    fi
    # With SIGPIPE ignored, the first failed write ends the run: of 100 000
    # traced steps, only those before the reader left (the pipe's buffer) run.
    ( trap '' PIPE; "$simhost" "${M[@]}" --bits 8 --type 2 --in-dims 1 --input "$work/many_zeros" --trace \
        2>"$work/stderr" | head -n 1 >/dev/null )
    steps=$(grep -c 'mdlComputeOutputs' "$work/stderr")
    [[ $steps -lt 10000 && $(tail -n 1 "$work/stderr") == "simhost: cannot write the results: Broken pipe" ]]
    verdict $? "with SIGPIPE ignored, the steps stop at the first failed write" "$steps steps" "under 10000" \
        "" "" "last line of stderr: $(tail -n 1 "$work/stderr")" ""
    # No null device to take a closed stream's place (nodev in a mount
    # namespace): the reason, on the stream that is open.
    null_device() {  # NAME EXPECTED_OUT EXPECTED_ERR REDIRECTIONS
        unshare -m sh -c 'mount --bind /dev/null /dev/null && mount -o remount,bind,nodev /dev/null &&
            eval "\"\$2\" --module \"\$3\" --bits 8 --type 2 --in-dims 1 --input \"\$1/one_step\" >\"\$1/stdout\" 2>\"\$1/stderr\" $4";
            echo $? >"$1/status"' sh "$work" "$PWD/$simhost" "$PWD/$module" "$4"
        [[ $(cat "$work/status") == 3 && $(cat "$work/stdout") == "$2" && $(cat "$work/stderr") == "$3" ]]
        verdict $? "$1" "$(cat "$work/status")" 3 "$(cat "$work/stdout")" "$2" "stderr: $(cat "$work/stderr")" "expected: $3"
    }
    if $namespaces; then
        null_device "no null device for a closed standard input" "" \
            "simhost: cannot open /dev/null for the closed standard input: Permission denied" '<&-'
        null_device "no null device for a closed standard error" \
            "simhost: cannot open /dev/null for the closed standard error: Permission denied" "" '2>&-'
    fi
fi

if [[ ${#runner[@]} != 0 ]]; then
    # Windows: a path outside the ANSI code page reaches the program and the
    # loader whole (the wide command line and calls), module and input alike.
    mkdir -p "$work/ωmega"
    cp "$module" "$work/ωmega/"
    printf '200\n' >"$work/ωmega/steps.txt"
    LC_ALL=C.UTF-8 check "a module and an input under a path outside the ANSI code page" 0 \
"block 1: in 1 sample, out 8
1 1 0 0 1 0 0 0" "" '' -- --module "${work#$build/}/ωmega/${module#./}" --bits 8 --type 2 --in-dims 1 \
        --input "${work#$build/}/ωmega/steps.txt"
    # The temporary folder (TMP, set inside the Windows process) a file: the
    # system's own reason.
    touch "$work/not_a_folder"
    windows_path="Z:${work//\//\\}\\not_a_folder"
    check_with "a temporary folder that cannot take a file, with the system's reason" 3 "" \
        "simhost: cannot make a temporary file for the input in $windows_path\\: Directory name invalid" \
        '; cat "$work/many_zeros" | "${runner[@]}" cmd /c "set TMP=$windows_path&& set TEMP=$windows_path&& ${simhost#./} $*" >"$work/stdout" 2>"$work/stderr"' \
        -- "${M[@]}" --bits 8 --type 2 --in-dims 1 --input -
fi

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]
