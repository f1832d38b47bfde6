#!/usr/bin/env bash
# Runs one test program (its arguments follow). LeakSanitizer's exit-time tracer sometimes crashes (signal 11)
# after every test has passed, in the drawing suites with the software renderer loaded: only that crash, with no
# test failed, earns one more run, with the leak check off and said so. A failed test is never run again.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
   grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "run-suite: LeakSanitizer's tracer crashed after every test passed; running once more without the leak check"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$@"
  status=$?
fi
exit "$status"
