#!/usr/bin/env bash
# The window under Wine on a virtual X screen: the driver starts morvick.exe, checks its
# dialog, chooses the sample game and an output folder through the window's own choosers,
# converts, and the two databases must equal those of the Linux command line in the dialog's
# start selection (160x160 8bpp, all archives). With a third argument the driver also saves a
# picture of the window there. MORVICK_WINDOW_DPI (96 unless set) is the screen's DPI, which
# the window, aware of the system's DPI, draws its dialog for: every text must be whole at
# each.
# usage: window_end_to_end.sh WINDOWS_BIN_DIR LINUX_BIN_DIR [SCREENSHOT_PNG]
set -u
windows_bin=$(realpath "$1")
linux_bin=$(realpath "$2")
screenshot=${3:+$(realpath -m "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpi=${MORVICK_WINDOW_DPI:-96}
# A prefix of its own for each DPI, so that the window's display does not meet the other tests'
# Wine.
export WINEPREFIX="$windows_bin/../wine-window-$dpi"
export WINEDEBUG=-all

windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# The dialog's font is replaced by the installed IPA font, so that the Japanese texts show;
# with no window manager on the virtual screen, Wine draws the window frames itself. The
# screen has the DPI asked for.
font_replacement() {
    printf '\xff\xfe'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"MS Shell Dlg"="IPAPGothic"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\r\n"LogPixels"=dword:%08x\r\n' "$dpi" "$dpi" |
        iconv -f UTF-8 -t UTF-16LE
}
font_replacement >"$work/fonts.reg"

"$linux_bin/morvick-sample-game" "$work/game" >/dev/null || { echo "FAIL: sample game"; exit 1; }
mkdir -p "$work/linux"
"$linux_bin/morvick-cli" convert --game "$work/game" --out "$work/linux" --mode 16 >/dev/null ||
    { echo "FAIL: Linux conversion"; exit 1; }

# The output goes to drive C: of the prefix, where the folder browser finds its way.
out_name="morvick-window-test-$$"
windows_out="$WINEPREFIX/drive_c/$out_name"
mkdir -p "$windows_out"
trap 'rm -rf "$work" "$windows_out"' EXIT
driver_args=("$(windows_path "$windows_bin/morvick.exe")" "$(windows_path "$work/game")"
             "C:\\$out_name")
[ -n "$screenshot" ] && driver_args+=("$(windows_path "$screenshot")")

# A screen that holds the larger dialog of a higher DPI.
screen=800x600x24
[ "$dpi" -gt 96 ] && screen=1280x1024x24
xvfb-run -a -s "-screen 0 $screen" bash -c '
    wineboot -i >/dev/null 2>&1
    wine regedit /S "$1" >/dev/null 2>&1
    wineserver -w
    shift
    wine "$@"
    status=$?
    wineserver -w
    exit $status' bash "$(windows_path "$work/fonts.reg")" "$windows_bin/morvick-window-driver.exe" \
    "${driver_args[@]}"
status=$?

failures=0
for f in qrv_sc.pdb qrv_res.pdb; do
    cmp -s "$windows_out/$f" "$work/linux/$f" || { echo "FAIL: $f differs from the Linux build's"; failures=$((failures + 1)); }
done
[ "$(ls "$windows_out" | wc -l)" -eq 2 ] || { echo "FAIL: unexpected files: $(ls "$windows_out")"; failures=$((failures + 1)); }
if [ "$status" -eq 0 ] && [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
    exit 1
fi
