#!/usr/bin/env bash
# Builds the module and the stand-in host (default preset) and runs the
# example diagram: a frame of integers into bits and back.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
examples/round_trip.sh build/default
