#!/usr/bin/env bash
# The rooms' include rules, which the build's include paths do not hold:
#   host/     includes nothing of ours but host/
#   block/    host/ and block/
#   entry/    host/, block/ and entry/
#   standin/  host/ and standin/ (never block/ or entry/: the stand-in host
#             knows the module only through the host interface)
#   module/   nothing of ours (its sources come from block/ and entry/)
# Every #include "ROOM/..." in a C or C++ file of a room is checked.
#   check_layering.sh [ROOT]
#   check_layering.sh --planted   the check itself: it must fail on a copy of
#                                 the rooms with one include planted across an arrow
set -uo pipefail
if [[ ${1:-} == --planted ]]; then
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    cp -r "$(dirname "$0")"/../{host,block,entry,standin,module} "$copy"/
    echo '#include "standin/libmx/libmx.h"' >>"$copy/block/conversion.cpp"
    if bash "$0" "$copy" >/dev/null; then
        echo "FAIL the check passed a block source that includes the stand-in host"
        exit 1
    fi
    echo "the check fails on the planted include"
    exit 0
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1
allowed() {  # ROOM: the rooms it may include
    case $1 in
        host) echo "host" ;;
        block) echo "host block" ;;
        entry) echo "host block entry" ;;
        standin) echo "host standin" ;;
        module) echo "" ;;
    esac
}
failures=0
for room in host block entry standin module; do
    [[ -d $room ]] || continue
    may=" $(allowed "$room") "
    while IFS=: read -r file line text; do
        included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"$text")
        [[ -z $included || ! -d $included ]] && continue
        if [[ $may != *" $included "* ]]; then
            echo "FAIL $file:$line: $room/ may not include $included/ ($text)"
            failures=$((failures + 1))
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.c' --include='*.in' '#[[:space:]]*include[[:space:]]*"' "$room")
done
if ((failures)); then
    echo "$failures includes cross a forbidden arrow"
    exit 1
fi
echo "every include keeps to its room's arrows"
