#!/usr/bin/env bash
# Runs a test suite that reports in text (node's test runner in TAP, Python's
# unittest) for CTest: a failure keeps the suite's own exit status; a suite
# that failed nothing but skipped a test ends with 77, which its registration
# names as the skip code, so that CTest shows it as skipped, never as passed.
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -ne 0 ] && exit "$status"
grep -Eq '^# skipped [1-9]|^OK \(.*skipped=[1-9]' "$log" && exit 77
exit 0
