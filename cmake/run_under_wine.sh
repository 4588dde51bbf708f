#!/bin/sh
# Runs a Windows program under Wine for the tests. Wine can fail before the program starts and
# print nothing, and a test runner shows only that the test failed; a failing exit status is
# therefore named on the error stream, so that such a failure tells where it came from.
wine "$@"
status=$?
[ "$status" -eq 0 ] || echo "wine: $1 exited with status $status" >&2
exit "$status"
