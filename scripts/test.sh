#!/usr/bin/env bash
# Installs what is missing, checks the layers, then builds and runs every test twice: with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan/), and in a plain build without sanitizers (build-plain/), so
# that a fault which only one of them shows cannot hide. Warnings in our own code fail the build.
# Drawing tests need a display: without one they run under a private Xvfb.
# ALTIVUE_TSAN=1 builds with ThreadSanitizer instead (build-tsan/) and runs the tests there only.
# Arguments are handed to ctest (e.g. -R Geo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"
if [ "${ALTIVUE_TSAN:-0}" = 1 ]; then
  builds=("build-tsan:-DALTIVUE_TSAN=ON")
else
  builds=("build-asan:-DALTIVUE_SANITIZE=ON" "build-plain:")
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
for entry in "${builds[@]}"; do
  build="$root/${entry%%:*}"
  flag=${entry#*:}
  echo "== ${entry%%:*}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DALTIVUE_WERROR=ON "${launcher[@]}" ${flag:+"$flag"} >/dev/null
  cmake --build "$build"
  if [ -z "${DISPLAY:-}" ]; then
    (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" "$@")
  else
    (cd "$build" && ctest --output-on-failure -j "$jobs" "$@")
  fi
done
