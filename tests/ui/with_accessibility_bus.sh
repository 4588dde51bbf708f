#!/usr/bin/env bash
# Runs a Qt test program as a screen reader's desktop would: on a virtual X screen, with a
# session bus and the accessibility bus on it, so that the toolkit's accessibility bridge is
# active and sends its events.
# usage: with_accessibility_bus.sh PROGRAM [ARGUMENT...]
set -eu
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "FAIL: $launcher is missing (Debian's at-spi2-core)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash -c '
    "$0" --launch-immediately &
    launcher=$!
    trap "kill $launcher 2>/dev/null" EXIT
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"' "$launcher" "$@"
