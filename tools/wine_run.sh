#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of the build's own (beside
# the program, or WINEPREFIX if set) and Wine's debug output off. A 64-bit
# program runs under 64-bit Wine, in a prefix that it creates as 64-bit.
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

# The prefix's server, started here and kept for 30 seconds after its last
# program ends. Started by a program, it is Debian's wrapper's, which ends it
# as soon as the last program does; a program started just then connects to
# a server on its way out and fails, status 1 and no output ("wine client
# error:0: recvmsg: Connection reset by peer"), here about one run in twelve
# back to back. Already running, this does nothing; the run that makes the
# prefix starts its own, as a server started before the prefix is made
# leaves Wine without its system folder while it makes it.
if [[ -d $WINEPREFIX ]]; then
    wineserver -p30 2>/dev/null || true
fi

# The PE header's machine field: 0x8664 for x86-64.
pe_machine() {
    local offset
    offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}
wine=wine
if [[ -f $program && $(pe_machine "$program") == 8664 ]]; then
    wine=/usr/lib/wine/wine64
    [[ -x $wine ]] || wine=$(command -v wine64)
    # The processes Wine starts itself, such as the one that builds the
    # prefix, must use the same loader.
    export WINELOADER=$wine
fi
exec "$wine" "$program" "$@"
