#!/usr/bin/env bash
# Makes the release: quarvelmonde.mexw32, quarvelmonde.mexw64 and the native
# quarvelmonde.mex, built for shipping (the release-* workflow presets:
# stripped, their debug information in files of their own), packed by CPack
# with the user's guide and SHA256SUMS into dist/quarvelmonde-VERSION.zip and
# .tar.gz, with dist/SHA256SUMS over both; the debug files go to
# dist/quarvelmonde-VERSION-debug/, with sums of their own.
#
# It builds everything twice, in build/release/first and build/release/second,
# and fails unless both give the same bytes (module files and archives);
# then it tests the archive as a user would use it (tools/test_release.sh).
#   make_release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh all
version=$(sed -n 's/^project(quarvelmonde VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "make_release: no project version in CMakeLists.txt" >&2; exit 1; }
name=quarvelmonde-$version
# The archive entries' time: the commit's, so that it says when the source was.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH TZ=UTC CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Builds every module and packs them, in build/release/ROUND.
build_release() {
    export QUARVELMONDE_RELEASE_ROUND=$1
    rm -rf "build/release/$1"
    for preset in release-linux release-win32 release-win64 release-package; do
        cmake --workflow --preset "$preset" >/dev/null
    done
}

echo "== building the release twice: build/release/first, then build/release/second"
build_release first
build_release second
for file in quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64; do
    found=$(ls build/release/first/release-*/shipped/$file)
    cmp "$found" "${found/first/second}" || { echo "make_release: $file differs between builds" >&2; exit 1; }
done
for archive in "$name.zip" "$name.tar.gz"; do
    cmp "build/release/first/package/dist/$archive" "build/release/second/package/dist/$archive" ||
        { echo "make_release: $archive differs between builds" >&2; exit 1; }
done
echo "the two builds are the same bytes"

mkdir -p dist
rm -rf "dist/$name-debug" "dist/$name.zip" "dist/$name.tar.gz" dist/SHA256SUMS
packed=build/release/first/package/dist
cp "$packed/$name.zip" "$packed/$name.tar.gz" dist/
cp -r "$packed/$name-debug" dist/
(cd dist && sha256sum "$name.tar.gz" "$name.zip" >SHA256SUMS)
tools/test_release.sh "dist/$name.zip" build/release/first
echo "== released: dist/$name.zip, dist/$name.tar.gz, dist/SHA256SUMS (debug files: dist/$name-debug/)"
(cd build/release/first && for f in release-*/shipped/*; do echo "$(stat -c %s "$f") $(basename "$f")"; done)
cat dist/SHA256SUMS
