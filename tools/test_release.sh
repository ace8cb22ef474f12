#!/usr/bin/env bash
# Tests a release archive as a user would use it: unpacked into an empty
# folder, its sums checked, each module's export and import tables and the
# Windows modules' version resource read, and each module loaded there by
# simhost (natively, and under 32- and 64-bit Wine) for the example round
# trip, integers to bits and back.
#   test_release.sh ARCHIVE.zip BUILD_FOLDER
# BUILD_FOLDER holds linux/, win32/ and win64/ builds with simhost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
builds=$(cd "$2" && pwd)
version=$(sed -n 's/^project(quarvelmonde VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test_release: FAIL: $*" >&2; exit 1; }

python3 -m zipfile -e "$archive" "$work"
cd "$work/quarvelmonde-$version" || fail "the archive has no folder quarvelmonde-$version"
[[ $(ls | sort | tr '\n' ' ') == "README.txt SHA256SUMS quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64 " ]] ||
    fail "the archive holds: $(ls | tr '\n' ' ')"
sha256sum --quiet -c SHA256SUMS || fail "the sums do not match"
echo "ok   sums"

bash "$root/tests/check_module_tables.sh" elf quarvelmonde.mex
bash "$root/tests/check_module_tables.sh" pe quarvelmonde.mexw32 i686-w64-mingw32-objdump
bash "$root/tests/check_module_tables.sh" pe quarvelmonde.mexw64 x86_64-w64-mingw32-objdump

# The version resource's strings, in UTF-16 as Windows keeps them.
for file in quarvelmonde.mexw32 quarvelmonde.mexw64; do
    python3 - "$file" "$version" <<'PY' || fail "$file lacks its version resource"
import sys
data = open(sys.argv[1], "rb").read()
for key, value in (("FileVersion", sys.argv[2]), ("ProductName", "quarvelmonde"), ("OriginalFilename", sys.argv[1])):
    if (key + "\0").encode("utf-16-le") not in data or value.encode("utf-16-le") not in data:
        sys.exit(f"no {key} {value}")
PY
done
echo "ok   version resources"

# The round trip: each frame of integers comes back as it went in.
frames=$root/examples/frames.txt
expected="block 1: in 4x1 frame, out 32x1
block 2: in 32x1 frame, out 4x1
$(grep -v '^#' "$frames" | tr ',' ' ' | tr -s ' ')"
round_trip() {  # LABEL RUNNER... (the runner's last words: simhost and the module)
    local label=$1
    shift
    local out
    out=$("$@" --block "8 2" --block "8 1" --frame frame --in-dims 4x1 --input - <"$frames" | tr -d '\r')
    [[ $out == "$expected" ]] || fail "$label round trip gave: $out"
    echo "ok   $label round trip"
}
round_trip native "$builds/linux/simhost" --module quarvelmonde.mex
round_trip "32-bit Wine" "$root/tools/wine_run.sh" "$builds/win32/simhost.exe" --module quarvelmonde.mexw32
round_trip "64-bit Wine" "$root/tools/wine_run.sh" "$builds/win64/simhost.exe" --module quarvelmonde.mexw64
echo "== the release passed its test"
