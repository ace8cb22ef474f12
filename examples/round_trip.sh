#!/usr/bin/env bash
# A frame of integers into bits (input type 2) and back (input type 1), on the
# stand-in host.   round_trip.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
frames=$here/frames.txt
simhost=$build/simhost

echo "== integers in, 8 bits each: one block with input type 2"
echo "\$ simhost --block \"8 2\" --frame frame --in-dims 4x1 --input examples/frames.txt"
"$simhost" --block "8 2" --frame frame --in-dims 4x1 --input "$frames"
echo
echo "== and back: a second block with input type 1 after it"
echo "\$ simhost --block \"8 2\" --block \"8 1\" --frame frame --in-dims 4x1 --input examples/frames.txt"
"$simhost" --block "8 2" --block "8 1" --frame frame --in-dims 4x1 --input "$frames"
