#!/usr/bin/env bash
# The layers' include rules, which the build's include paths do not hold:
#   host/     includes nothing of ours but host/
#   block/    host/ and block/
#   entry/    host/, block/ and entry/
#   standin/  host/ and standin/ (never block/ or entry/: the stand-in host
#             knows the module only through the host interface)
#   module/   nothing of ours (its sources come from block/ and entry/)
# Every #include "FOLDER/..." in a C or C++ file of a layer, naming a folder
# at the root, is checked.
#   check_layering.sh [ROOT]
#   check_layering.sh --planted   the check itself: on copies of the layers,
#                                 one include planted across each forbidden
#                                 arrow must fail it, and one along each
#                                 allowed arrow must not
set -uo pipefail
LAYERS=(host block entry standin module)
allowed() {  # LAYER: the layers it may include
    case $1 in
        host) echo "host" ;;
        block) echo "host block" ;;
        entry) echo "host block entry" ;;
        standin) echo "host standin" ;;
        module) echo "" ;;
    esac
}

if [[ ${1:-} == --planted ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failures=0
    mkdir "$work/copy"
    cp -r "$here"/../{host,block,entry,standin,module} "$work/copy"/
    # The layers and arrows written out again, apart from the check's own
    # tables, so that narrowing or widening those alone fails here.
    PLANTED_LAYERS=(host block entry standin module)
    ALLOWED_ARROWS=" host>host block>host block>block entry>host entry>block entry>entry standin>host standin>standin "
    # Each include in each form the sources use: in a source and in a
    # header, at the line's start and indented after the '#'.
    FORMS=("cpp:#include" "h:#include" "cpp:#  include" "h:  #  include")
    for from in "${PLANTED_LAYERS[@]}"; do
        for to in "${PLANTED_LAYERS[@]}"; do
            for form in "${FORMS[@]}"; do
                extension=${form%%:*} directive=${form#*:}
                # A file of its own in the layer, so that every layer has one to plant in.
                rm -f "$work"/copy/*/planted.*
                echo "$directive \"$to/planted.h\"" >"$work/copy/$from/planted.$extension"
                touch "$work/copy/$to/planted.h"
                if [[ $ALLOWED_ARROWS == *" $from>$to "* ]]; then
                    bash "$0" "$work/copy" >/dev/null || {
                        echo "FAIL the check refused $from/ including $to/ ($directive, .$extension), which is allowed"
                        failures=$((failures + 1))
                    }
                elif bash "$0" "$work/copy" >/dev/null; then
                    echo "FAIL the check passed $from/ including $to/ ($directive, .$extension)"
                    failures=$((failures + 1))
                fi
            done
        done
    done
    ((failures == 0)) || exit 1
    echo "the check fails on an include planted across each forbidden arrow, in every form, and only there"
    exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1
failures=0
for layer in "${LAYERS[@]}"; do
    [[ -d $layer ]] || continue
    report=$(grep -rn --include='*.h' --include='*.cpp' --include='*.c' --include='*.in' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]*/' "$layer" |
        awk -v layer="$layer" -v may=" $(allowed "$layer") " -v folders=" $(echo */ | tr -d /) " '{
            text = $0
            sub(/^[^:]*:[^:]*:/, "", text)
            included = text
            sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", included)
            sub(/\/.*/, "", included)
            if (index(folders, " " included " ") && !index(may, " " included " ")) {
                split($0, where, ":")
                printf "FAIL %s:%s: %s/ may not include %s/ (%s)\n", where[1], where[2], layer, included, text
            }
        }')
    if [[ -n $report ]]; then
        echo "$report"
        failures=$((failures + $(wc -l <<<"$report")))
    fi
done
if ((failures)); then
    echo "$failures includes cross a forbidden arrow"
    exit 1
fi
echo "every include keeps to its layer's arrows"
