#!/bin/sh
# The window program without a display, with none named and with one that is not there:
# exit status 1 and one line that says so, not the toolkit's abort.
program=$1
expected="morvick: no display could be opened; morvick-cli converts without one (morvick-cli --help)"
check() {
    what=$1
    shift
    out=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
        echo "FAIL ($what): exit status $status, output:"
        echo "$out"
        exit 1
    fi
}
check "no DISPLAY" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
check "DISPLAY=:9999" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9999 "$program"
echo "ok"
