#!/usr/bin/env bash
# Installs what the build and the tests need, through apt-get, when missing.
#   install_deps.sh build   the native build (compiler, CMake, GoogleTest, Benchmark, and
#                           SIMDe, the portable intrinsics the tests build the kernel rows on)
#   install_deps.sh all     also GNU Octave, the i686 and x86_64 mingw-w64 compilers,
#                           32- and 64-bit Wine, clang
# Fails loudly when a package cannot be had.
set -euo pipefail
scope=${1:-all}

packages=(cmake g++ make googletest libbenchmark-dev libsimde-dev)
if [[ $scope == all ]]; then
    packages+=(octave g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 clang
               libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    as_root=()
    [[ $(id -u) == 0 ]] || as_root=(sudo)
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${as_root[@]}" dpkg --add-architecture i386
    fi
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

commands=(cmake g++)
[[ $scope == all ]] && commands+=(octave-cli i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine clang++)
for c in "${commands[@]}"; do
    command -v "$c" >/dev/null || { echo "install_deps: $c is still missing" >&2; exit 1; }
done
[[ $scope != all || -x /usr/lib/wine/wine64 ]] || { echo "install_deps: 64-bit Wine missing" >&2; exit 1; }
[[ -f /usr/src/googletest/CMakeLists.txt ]] || { echo "install_deps: GoogleTest sources missing" >&2; exit 1; }
