#!/usr/bin/env bash
# Google Benchmark's sources, from Debian's source package of the same
# version the native build uses, for the 32-bit Windows benchmark build.
# Prints the source folder.   fetch_benchmark_source.sh [DEST]
set -euo pipefail
dest=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/third_party}
version=1.7.1
folder=$dest/benchmark-$version
if [[ -f $folder/CMakeLists.txt ]]; then echo "$folder"; exit 0; fi
mkdir -p "$dest/apt/lists/partial"
# A source list of our own beside the machine's, so its apt set-up is untouched.
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$dest/apt/debian.sources"
apt_options=(-o Dir::Etc::SourceList="$dest/apt/debian.sources" -o Dir::Etc::SourceParts=/nonexistent
             -o Dir::State::Lists="$dest/apt/lists" -qq)
apt-get "${apt_options[@]}" update >&2
(cd "$dest" && apt-get "${apt_options[@]}" source --download-only "benchmark=$version-1" >&2)
tar -xzf "$dest/benchmark_$version.orig.tar.gz" -C "$dest"
[[ -f $folder/CMakeLists.txt ]] || { echo "fetch_benchmark_source: no sources in $folder" >&2; exit 1; }
echo "$folder"
