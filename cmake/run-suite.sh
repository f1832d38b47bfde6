#!/usr/bin/env bash
# Runs one test program (its arguments follow). LeakSanitizer's exit-time tracer sometimes crashes after every
# test has passed, with the software renderer's threads still up: only that crash, with no test failed, earns
# one more run, so that the leak check still gets its turn. A failed test is never run again.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
   grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "run-suite: LeakSanitizer's tracer crashed after every test passed; running once more"
  "$@"
  status=$?
fi
exit "$status"
