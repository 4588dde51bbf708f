#!/bin/sh
# Runs a Windows program under Wine for the tests and passes its exit status on:
#   run_under_wine.sh [--output FILE] PROGRAM [ARGUMENT...]
# With --output both of the program's streams go to FILE, otherwise each to its own; this
# script's own lines go to its standard error either way.
#
# Every program the tests run prints something, whatever its result. A failing status with
# no output at all therefore means that Wine ended the program before it ran, which happens,
# rarely, with many tests at once. Such a run is told and made once more; a failure the
# second time stands. A failing status is always named.
output=
if [ "$1" = --output ]; then
    output=$2
    shift 2
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# Runs the program once; tells whether it printed anything.
run_once() {
    if [ -n "$output" ]; then
        wine "$@" >"$output" 2>&1
        status=$?
        [ -s "$output" ]
    else
        wine "$@" >"$work/out" 2>"$work/err"
        status=$?
        [ -s "$work/out" ] || [ -s "$work/err" ]
    fi
}

if ! run_once "$@" && [ "$status" -ne 0 ]; then
    echo "wine: $1 exited with status $status before printing anything; running it again" >&2
    run_once "$@"
fi
if [ -z "$output" ]; then
    cat "$work/out"
    cat "$work/err" >&2
fi
[ "$status" -eq 0 ] || echo "wine: $1 exited with status $status" >&2
exit "$status"
