#!/usr/bin/env bash
# The user's guide (module/README.txt, shipped as README.txt): plain text of
# at most 80 columns, each heading underlined to its length (@VERSION@
# counted as the project's version), that carries every message the block
# and its entry point can store or raise, whole (a message may break across
# lines at its spaces), as the sources define them.
#   check_user_guide.sh GUIDE SOURCE_ROOT
#   check_user_guide.sh --planted GUIDE SOURCE_ROOT   the check itself: on
#       copies of the guide, a line of 81 columns, a message taken out and
#       an underline longer than its heading must each fail it; a line of
#       exactly 80 must not
set -uo pipefail
if [[ ${1:-} == --planted ]]; then
    guide=$2 root=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failures=0
    expect() {  # PASSES|FAILS WHAT: runs the check on $work/guide.txt
        local expected=$1 what=$2 verdict=FAILS
        bash "$0" "$work/guide.txt" "$root" >/dev/null && verdict=PASSES
        [[ $verdict == "$expected" ]] || { echo "FAIL the check $verdict with $what"; failures=$((failures + 1)); }
    }
    cp "$guide" "$work/guide.txt"
    expect PASSES "the guide as it is"
    { cat "$guide"; printf '%080d\n' 0; } >"$work/guide.txt"
    expect PASSES "a line of 80 columns added"
    { cat "$guide"; printf '%081d\n' 0; } >"$work/guide.txt"
    expect FAILS "a line of 81 columns added"
    { head -n 3 "$guide"; printf '%0120d\n' 0; tail -n +4 "$guide"; } >"$work/guide.txt"
    expect FAILS "a line of 120 columns near the top"
    grep -v 'Port width propagation failed' "$guide" >"$work/guide.txt"
    expect FAILS "a message taken out"
    sed '2s/$/=/' "$guide" >"$work/guide.txt"
    expect FAILS "the title's underline one longer than the title"
    ((failures == 0)) || exit 1
    echo "the check fails on a line over 80 columns, a missing message and a long underline, and only there"
    exit 0
fi
guide=$1 root=$2
python3 - "$guide" "$root" <<'PY'
import glob, re, sys
guide_path, root = sys.argv[1:3]
text = open(guide_path, encoding="ascii").read()
import pathlib
version = re.search(r"project\(quarvelmonde VERSION ([0-9.]+)", pathlib.Path(root, "CMakeLists.txt").read_text()).group(1)
lines = text.replace("@VERSION@", version).splitlines()
problems = [f"line {n}: {len(line)} columns" for n, line in enumerate(lines, 1) if len(line) > 80]
# A heading's underline (a line of = or -) runs as long as its heading.
for n in range(1, len(lines)):
    if lines[n] and set(lines[n]) <= set("=-") and len(lines[n]) > 2 and len(lines[n]) != len(lines[n - 1]):
        problems.append(f"line {n + 1}: underline of {len(lines[n])} under a heading of {len(lines[n - 1])}")
flat = " ".join(text.split())

def constants(path):
    """name -> text of every `constexpr char NAME[] = "..." "...";` in a source."""
    source = open(path).read()
    found = {}
    for m in re.finditer(r'constexpr\s+char\s+(\w+)\[\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', source):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
        found[m.group(1)] = "".join(parts).replace('\\"', '"').replace("\\\\", "\\")
    return found

messages = []
for path in sorted(glob.glob(f"{root}/block/*.cpp") + glob.glob(f"{root}/block/*.h")):
    messages += [t for name, t in constants(path).items() if name.endswith("_MESSAGE")]
entry = constants(f"{root}/entry/simulink.cpp")
label = entry["FUNCTION_LABEL"]
for name, t in entry.items():
    if name.endswith("_FORMAT") and t.count("%s") == 1:
        messages.append(t.replace("%s", label))
    elif name.endswith("_MESSAGE"):
        messages.append(t)
mismatch = entry["NAME_MISMATCH_FORMAT"]
messages.append(mismatch.replace("%s", "quarvelmonde", 1).replace("%s", "NAME", 1))
if not any("Port width propagation failed." == m for m in messages):
    problems.append("the sources' messages could not be read")
for m in messages:
    if " ".join(m.split()) not in flat:
        problems.append(f"missing: {m}")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print(f"the guide carries all {len(messages)} messages, in 80 columns")
PY
