#!/usr/bin/env bash
# Tests a release archive as a user would use it: unpacked into an empty
# folder, its sums checked, each module's export and import tables and the
# Windows modules' version resource read, and each module loaded there by
# simhost (natively, and under 32- and 64-bit Wine) for the example round
# trip, integers to bits and back.
#   test_release.sh ARCHIVE.zip BUILD_FOLDER
# BUILD_FOLDER holds the release-linux/, release-win32/ and release-win64/
# builds with simhost. Every sums file is checked against every file it
# names, and every file against a sums line: the sums beside the archives
# (SHA256SUMS, or CPack's NAME.sha256 files where the package was made), the
# archive's own SHA256SUMS and the debug folder's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
builds=$(cd "$2" && pwd)
version=$(sed -n 's/^project(quarvelmonde VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test_release: FAIL: $*" >&2; exit 1; }

# check_sums FOLDER "SUMS_FILE..." FILE...: the lines of the sums files (in
# FOLDER) name each FILE once and nothing else, and each sum is the file's.
check_sums() {
    python3 - "$@" <<'PY'
import hashlib, os, sys
folder, sums_files, expected = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
problems, named = [], []
if not sums_files:
    problems.append("no sums file")
for sums in sums_files:
    for number, line in enumerate(open(os.path.join(folder, sums), encoding="utf-8").read().splitlines(), 1):
        digest, sep, name = line.partition("  ")
        if not sep or len(digest) != 64:
            problems.append(f"{sums} line {number}: not 'SUM  NAME': {line!r}")
            continue
        named.append(name)
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            problems.append(f"{sums} names {name}, which is not there")
        elif hashlib.sha256(open(path, "rb").read()).hexdigest() != digest:
            problems.append(f"{sums}: the sum of {name} differs")
for name in sorted(set(named)):
    if named.count(name) > 1:
        problems.append(f"{name} has {named.count(name)} sums lines")
for name in expected:
    if name not in named:
        problems.append(f"{name} has no sums line")
for name in named:
    if name not in expected:
        problems.append(f"{name} is summed but is not one of the files: {' '.join(expected)}")
if problems:
    sys.exit(f"{folder}: " + "; ".join(problems))
PY
}

# The entries themselves, in both archives: in name order under one folder,
# each a plain file with fixed permissions (0644, owner root in the tar), and
# the time of the commit the release was built from, whatever the files on
# disk said when they were packed.
python3 - "$archive" "${archive%.zip}.tar.gz" "$version" "${SOURCE_DATE_EPOCH:-}" <<'PY' || fail "the archive entries"
import sys, tarfile, time, zipfile
zip_path, tar_path, version, epoch = sys.argv[1:5]
top = f"quarvelmonde-{version}/"
expected = [top + n for n in ("README.txt", "SHA256SUMS", "quarvelmonde.mex", "quarvelmonde.mexw32",
                              "quarvelmonde.mexw64")]
problems = []
with zipfile.ZipFile(zip_path) as z:
    infos = z.infolist()
    names = [i.filename for i in infos]
    if names != expected:
        problems.append(f"zip entries {names}")
    for i in infos:
        mode = i.external_attr >> 16
        if i.create_system != 3 or mode not in (0o100644, 0o644):
            problems.append(f"zip {i.filename}: mode {oct(mode)}")
        stamp = time.gmtime(max(int(epoch or 0), 315532800))
        if epoch and i.date_time != stamp[:5] + (stamp[5] // 2 * 2,):  # zip times have two-second steps
            problems.append(f"zip {i.filename}: time {i.date_time}")
with tarfile.open(tar_path) as t:
    members = [m for m in t.getmembers() if not m.isdir()]
    names = [m.name for m in members]
    if names != expected:
        problems.append(f"tar entries {names}")
    for m in members:
        if not m.isfile() or m.mode != 0o644 or m.uid != 0 or m.gid != 0:
            problems.append(f"tar {m.name}: type {m.type!r}, mode {oct(m.mode)}, owner {m.uid}:{m.gid}")
        if epoch and m.mtime != int(epoch):
            problems.append(f"tar {m.name}: time {m.mtime}")
if problems:
    sys.exit("\n".join(problems))
PY
echo "ok   entries: name order, mode 0644, the commit's time"

folder=$(dirname "$archive")
beside=$(cd "$folder" && ls SHA256SUMS *.sha256 2>/dev/null | tr '\n' ' ' || true)
check_sums "$folder" "$beside" "$(basename "$archive")" "$(basename "${archive%.zip}.tar.gz")" ||
    fail "the sums beside the archive ($beside)"
echo "ok   sums beside the archive: $beside"
debug=$folder/quarvelmonde-$version-debug
[[ -d $debug ]] || fail "no debug folder beside the archive"
check_sums "$debug" SHA256SUMS $(cd "$debug" && ls | grep -vx SHA256SUMS) || fail "the debug files' sums"
echo "ok   debug files' sums"

python3 -m zipfile -e "$archive" "$work"
cd "$work/quarvelmonde-$version" || fail "the archive has no folder quarvelmonde-$version"
[[ $(ls | sort | tr '\n' ' ') == "README.txt SHA256SUMS quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64 " ]] ||
    fail "the archive holds: $(ls | tr '\n' ' ')"
check_sums . SHA256SUMS $(ls | grep -vx SHA256SUMS) || fail "the archive's sums"
echo "ok   sums: every file of the archive, and only those"
bash "$root/tests/check_user_guide.sh" README.txt "$root" || fail "the user's guide"
grep -qx "quarvelmonde $version" README.txt || fail "the user's guide does not name version $version"
for file in quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64; do
    link=$(objcopy --dump-section .gnu_debuglink=/dev/stdout "$file" 2>/dev/null | tr -d '\0' | head -c 64 || true)
    [[ $link == "$file.debug"* && -f $debug/$file.debug ]] || fail "$file links to '$link', not its debug file"
done
echo "ok   debug links"

# The size budget of the kernel (block/conversion_kernel/README.md), and the
# version every module carries as text.
SIZE_BUDGET=262144
for file in quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64; do
    size=$(stat -c %s "$file")
    ((size <= SIZE_BUDGET)) || fail "$file is $size bytes, above the budget of $SIZE_BUDGET"
    # (a run of printable bytes may stand just before it, as strings reads;
    # grep reads all, so that strings is not cut off by SIGPIPE under pipefail)
    strings "$file" | grep -c "quarvelmonde $version\$" >/dev/null ||
        fail "$file does not carry 'quarvelmonde $version' as text"
done
echo "ok   sizes within $SIZE_BUDGET bytes; each module names quarvelmonde $version"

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
round_trip native "$builds/release-linux/simhost" --module quarvelmonde.mex
round_trip "32-bit Wine" "$root/tools/wine_run.sh" "$builds/release-win32/simhost.exe" --module quarvelmonde.mexw32
round_trip "64-bit Wine" "$root/tools/wine_run.sh" "$builds/release-win64/simhost.exe" --module quarvelmonde.mexw64
echo "== the release passed its test"
