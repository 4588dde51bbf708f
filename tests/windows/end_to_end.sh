#!/usr/bin/env bash
# The Windows programs under Wine against the Linux build: the sample game made by
# morvick-sample-game.exe must equal the Linux one, and morvick-cli.exe must write the same
# databases and the same messages (as UTF-8, stderr being redirected) in every accepted mode,
# also from a game folder whose name holds 表 (whose second Shift_JIS byte is a backslash).
# usage: end_to_end.sh WINDOWS_BIN_DIR LINUX_BIN_DIR
set -u
windows_bin=$1
linux_bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A Unix path as Wine's Z: drive shows it.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# Windows programs run as the other Windows tests run them.
run_under_wine="$(dirname "$0")/../../cmake/run_under_wine.sh"

# Runs the Windows command line; its messages go to OUT/log.
convert_on_windows() {  # game out mode
    mkdir -p "$2"
    "$run_under_wine" --output "$2/log" "$windows_bin/morvick-cli.exe" convert \
        --game "$(windows_path "$1")" --out "$(windows_path "$2")" --mode "$3"
    echo $? >"$2/status"
}

convert_on_linux() {  # game out mode
    mkdir -p "$2"
    "$linux_bin/morvick-cli" convert --game "$1" --out "$2" --mode "$3" >"$2/log" 2>&1
    echo $? >"$2/status"
}

# The messages of a run with its output folder, as the run names it, shown as OUT and the
# separator after it as /: the lines that name the databases written are then the same.
messages() {  # log out_as_named
    local text
    text=$(cat "$1")
    text=${text//"$2"/OUT}
    printf '%s\n' "${text//OUT\\/OUT/}"
}

same_results() {  # what windows_out linux_out
    for f in qrv_sc.pdb qrv_res.pdb; do
        [ -s "$2/$f" ] || fail "$1: $f not written on Windows"
        cmp -s "$2/$f" "$3/$f" || fail "$1: $f differs from the Linux build's"
    done
    local windows_messages linux_messages
    windows_messages=$(messages "$2/log" "$(windows_path "$2")")
    linux_messages=$(messages "$3/log" "$3")
    [ "$windows_messages" = "$linux_messages" ] || {
        fail "$1: messages differ"
        diff <(echo "$windows_messages") <(echo "$linux_messages") | head
    }
    cmp -s "$2/status" "$3/status" || fail "$1: exit status $(cat "$2/status") != $(cat "$3/status")"
    [ "$(ls "$2" | wc -l)" -eq 4 ] || fail "$1: unexpected files: $(ls "$2")"
}

"$run_under_wine" "$windows_bin/morvick-sample-game.exe" "$(windows_path "$work/game")" ||
    fail "morvick-sample-game.exe failed"
"$linux_bin/morvick-sample-game" "$work/linux-game" >/dev/null
for f in sc.mip res.mip; do
    cmp -s "$work/game/$f" "$work/linux-game/$f" || fail "sample game: $f differs"
done

for mode in 0 16 32 128 144; do
    convert_on_windows "$work/game" "$work/windows-$mode" "$mode"
    convert_on_linux "$work/game" "$work/linux-$mode" "$mode"
    same_results "mode $mode" "$work/windows-$mode" "$work/linux-$mode"
done

japanese="$work/ゲーム/表示/MOORWREN VASTELIN"
mkdir -p "$japanese"
cp "$work/game/sc.mip" "$work/game/res.mip" "$japanese/"
convert_on_windows "$japanese" "$work/出力 表" 144
same_results "folders named with 表" "$work/出力 表" "$work/linux-144"

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed: $failures checks"
    exit 1
fi
