#!/usr/bin/env bash
# Each Windows program carries its version record and its manifest (its version, the Windows
# versions it was made for, DPI awareness, long paths), no debug sections; under Wine the
# window answers --version and --help on the console that started it, and the sample game's
# generator shows its usage.
# usage: program_resources.sh OBJDUMP WINDRES WINDOWS_BIN_DIR VERSION FILE_VERSION
set -u
objdump=$1
windres=$2
bin=$3
version=$4
file_version=$5
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for program in morvick morvick-cli morvick-sample-game; do
    exe=$bin/$program.exe
    resources=$("$windres" --input-format=coff -i "$exe" -O rc 2>/dev/null)
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" ||
        fail "$program.exe has no version record of $version"
    grep -q "VALUE \"OriginalFilename\", \"$program.exe\"" <<<"$resources" ||
        fail "$program.exe's version record names another file"
    # The manifest as the resource holds it, its quotes doubled by the listing.
    manifest=$(sed -n '/RT_MANIFEST/,/^END/p' <<<"$resources" | tr -d '\n' | sed 's/""/"/g')
    for wanted in "version=\"$file_version\"" "name=\"morvick.$program\"" \
        '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '<dpiAware' '>true</dpiAware>' \
        '<longPathAware' '>true</longPathAware>' 'level="asInvoker"'; do
        grep -qF -- "$wanted" <<<"$manifest" || fail "$program.exe's manifest lacks $wanted"
    done
    if "$objdump" -h "$exe" | grep -q '\.debug_'; then
        fail "$program.exe keeps debug sections"
    fi
done

# The window prints and exits before it opens, wherever its output goes.
got=$(wine "$bin/morvick.exe" --version 2>/dev/null | tr -d '\r')
[ "$got" = "morvick $version" ] || fail "morvick.exe --version printed: $got"
first=$(wine "$bin/morvick.exe" --help 2>/dev/null | tr -d '\r' | head -n 1)
[ "$first" = "usage: morvick [--help | --version]" ] || fail "morvick.exe --help began: $first"

# Without a folder, the usage on the error stream and 2; --help on the output and 0.
# (Wine may add lines of its own to the error stream.)
usage=$(wine "$bin/morvick-sample-game.exe" 2>&1 >/dev/null | tr -d '\r')
grep -qx "usage: morvick-sample-game DIR \[--seed N\]" <<<"$usage" ||
    fail "morvick-sample-game.exe without a folder printed: $usage"
wine "$bin/morvick-sample-game.exe" >/dev/null 2>&1
status=$?
[ $status -eq 2 ] || fail "morvick-sample-game.exe without a folder exited with $status"
help=$(wine "$bin/morvick-sample-game.exe" --help 2>/dev/null | tr -d '\r' | head -n 1)
wine "$bin/morvick-sample-game.exe" --help >/dev/null 2>&1
status=$?
[ $status -eq 0 ] || fail "morvick-sample-game.exe --help exited with $status"
[ "$help" = "usage: morvick-sample-game DIR [--seed N]" ] ||
    fail "morvick-sample-game.exe --help printed: $help"
exit $((failures > 0))
