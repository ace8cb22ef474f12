#!/usr/bin/env bash
# Makes the release: quarvelmonde.mexw32, quarvelmonde.mexw64 and the native
# quarvelmonde.mex, built for shipping (release-* presets), stripped, with
# their debug information in files of their own, packed with the user
# README and SHA256SUMS into dist/quarvelmonde-VERSION.zip and .tar.gz; the
# debug files go to dist/quarvelmonde-VERSION-debug/.
#
# It builds everything twice, in two folders one after the other, and fails
# unless both give the same bytes (module files and archives); then it
# tests the archive as a user would use it (tools/test_release.sh).
#   make_release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh all
root=$PWD
version=$(sed -n 's/^project(quarvelmonde VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "make_release: no project version in CMakeLists.txt" >&2; exit 1; }
name=quarvelmonde-$version
# The archive entries' time: the commit's, so that it says when the source was.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH
jobs=$(nproc)

# TARGET  PRESET  FILE  OBJCOPY
targets=(
    "linux release-linux quarvelmonde.mex objcopy"
    "win32 release-win32 quarvelmonde.mexw32 i686-w64-mingw32-objcopy"
    "win64 release-win64 quarvelmonde.mexw64 x86_64-w64-mingw32-objcopy"
)

# Builds every target into FOLDER and packs FOLDER/NAME.{zip,tar.gz}.
build_release() {
    local folder=$1 target preset file objcopy
    rm -rf "$folder"
    mkdir -p "$folder/$name" "$folder/debug"
    for entry in "${targets[@]}"; do
        read -r target preset file objcopy <<<"$entry"
        cmake --preset "$preset" -B "$folder/$target" >/dev/null
        cmake --build "$folder/$target" -j "$jobs" --target quarvelmonde_module simhost >/dev/null
        # The debug information apart, the shipped file stripped and linked
        # to it by name and checksum (.gnu_debuglink).
        cp "$folder/$target/$file" "$folder/debug/$file"
        (cd "$folder/debug" && "$objcopy" --only-keep-debug "$file" "$file.debug" &&
            "$objcopy" --strip-all --add-gnu-debuglink="$file.debug" "$file" "$folder/$name/$file")
        rm "$folder/debug/$file"
    done
    sed "s/@VERSION@/$version/" module/README.txt >"$folder/$name/README.txt"
    (cd "$folder/$name" && sha256sum quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64 README.txt >SHA256SUMS)
    python3 tools/pack_release.py "$folder/$name" "$folder/$name"
}

first=$root/build/release/first
second=$root/build/release/second
echo "== building the release twice: $first, then $second"
build_release "$first"
build_release "$second"
for file in quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64; do
    cmp "$first/$name/$file" "$second/$name/$file" || { echo "make_release: $file differs between builds" >&2; exit 1; }
done
for archive in "$name.zip" "$name.tar.gz"; do
    cmp "$first/$archive" "$second/$archive" || { echo "make_release: $archive differs between builds" >&2; exit 1; }
done
echo "the two builds are the same bytes"

mkdir -p dist
rm -rf "dist/$name-debug"
cp "$first/$name.zip" "$first/$name.tar.gz" dist/
cp -r "$first/debug" "dist/$name-debug"
tools/test_release.sh "dist/$name.zip" "$first"
echo "== released: dist/$name.zip, dist/$name.tar.gz (debug files: dist/$name-debug/)"
(cd "$first/$name" && ls -l quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64 | awk '{print $5, $9}' && cat SHA256SUMS)
