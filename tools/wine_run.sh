#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of the build's own (beside
# the program, or WINEPREFIX if set) and Wine's debug output off.
set -euo pipefail
program=$1
shift
if [[ -z ${WINEPREFIX:-} ]]; then
    dir=$(cd "$(dirname "$program")" && pwd)
    # The build folder is the nearest one holding CMakeCache.txt.
    while [[ $dir != / && ! -f $dir/CMakeCache.txt ]]; do dir=$(dirname "$dir"); done
    export WINEPREFIX=$dir/wineprefix
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko install prompts
exec wine "$program" "$@"
