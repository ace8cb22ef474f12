#!/usr/bin/env bash
# Checks the module binary's symbol tables: the only export is mexFunction,
# and (for the Windows DLL) every import comes from an allowed DLL.
#   check_module_tables.sh elf FILE [sanitized]
#   check_module_tables.sh pe FILE OBJDUMP
set -euo pipefail
kind=$1 file=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $kind == elf ]]; then
    exports=$(nm -D --defined-only "$file" | awk '{print $3}' | sort)
    [[ $exports == mexFunction ]] || fail "exports are: $(echo $exports)"
    # What it leaves to the host must be the array interface or the C library
    # (a sanitizer build also needs its runtime: not checked there).
    if [[ ${3:-} != sanitized ]]; then
        while read -r name; do
            case $name in
                mx*|mex*|_ITM_*|__gmon_start__|__cxa_finalize*|*@GLIBC_*) ;;
                *) fail "unexpected undefined symbol $name" ;;
            esac
        done < <(nm -D --undefined-only "$file" | awk '{print $2}')
    fi
    echo "exports: mexFunction only"
    exit 0
fi

objdump=$3
table=$("$objdump" -p "$file")
# The export name table lists "[ordinal] name" lines after "[Ordinal/Name Pointer] Table".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on && NF==0{on=0}' <<<"$table" | sort)
[[ $exports == mexFunction ]] || fail "exports are: $(echo $exports)"
dlls=$(awk '/DLL Name:/{print tolower($3)}' <<<"$table" | sort -u)
[[ -n $dlls ]] || fail "no import table found"
for dll in $dlls; do
    case $dll in
        libmx.dll|libmex.dll|kernel32.dll|msvcrt.dll) ;;
        *) fail "import from $dll is not allowed" ;;
    esac
done
echo "exports: mexFunction only; imports from: $(echo $dlls)"
