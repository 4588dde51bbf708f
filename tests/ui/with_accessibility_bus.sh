#!/usr/bin/env bash
# Runs a Qt test program as a screen reader's desktop would: on a virtual X screen, with a
# session bus and the accessibility bus on it, so that the toolkit's accessibility bridge is
# active and sends its events.
# usage: with_accessibility_bus.sh PROGRAM [ARGUMENT...]
# The X server chooses a free display itself (-displayfd) and says which: tests that start
# servers at the same moment cannot pick the same number.
set -eu
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "FAIL: $launcher is missing (Debian's at-spi2-core)" >&2; exit 1; }
scratch=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
for _ in $(seq 1 400); do
    [ -s "$scratch/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
display=$(head -n 1 "$scratch/display" 2>/dev/null || true)
if [ -z "$display" ]; then
    echo "FAIL: the virtual X server did not start" >&2
    cat "$scratch/server.log" >&2
    exit 1
fi
DISPLAY=":$display" dbus-run-session -- bash -c '
    "$0" --launch-immediately &
    launcher=$!
    trap "kill $launcher 2>/dev/null" EXIT
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"' "$launcher" "$@"
