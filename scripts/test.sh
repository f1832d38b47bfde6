#!/usr/bin/env bash
# Installs what is missing, checks the layers, then builds what the tests need (target altivue_tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and runs every test there. Warnings in our
# own code fail the build. Drawing tests need a display: without one they run under a private Xvfb.
# The sanitizer build uses clang, which compiles it in about half of gcc's time, and also builds the fuzz
# targets in the same folder (scripts/fuzz.sh runs them with ALTIVUE_FUZZ_BUILD=build-asan): one compile of
# the program serves both. ALTIVUE_GCC=1 builds it with gcc instead (no fuzz targets).
# ALTIVUE_PLAIN=1 also builds and runs the tests without sanitizers (build-plain/).
# ALTIVUE_TSAN=1 builds with ThreadSanitizer instead (build-tsan/, clang unless ALTIVUE_GCC=1) and runs the tests
# there only.
# ALTIVUE_TEST_PROGRAMS="fusion app" builds only those test programs (tests/fusion/, tests/app/); pick their
# suites with -R, since the others are not built.
# The libraries and test programs compile eight sources to a unit (ALTIVUE_UNITY): they compile in about half the time.
# ccache is used when present; the build links with gold where gcc has it. Arguments are handed to ctest (e.g. -R Geo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"
# Every C++ source as clang-format writes it (scripts/format.sh formats in place).
bash "$root/scripts/check-format.sh"
if [ "${ALTIVUE_TSAN:-0}" = 1 ]; then
  builds=("build-tsan:-DALTIVUE_TSAN=ON")
  if [ "${ALTIVUE_GCC:-0}" != 1 ] && command -v clang++-14 >/dev/null; then
    builds=("build-tsan:-DALTIVUE_TSAN=ON -DCMAKE_CXX_COMPILER=clang++-14")
  fi
else
  builds=("build-asan:-DALTIVUE_SANITIZE=ON")
  if [ "${ALTIVUE_GCC:-0}" != 1 ] && command -v clang++-14 >/dev/null; then
    builds=("build-asan:-DALTIVUE_SANITIZE=ON -DALTIVUE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14")
  fi
  [ "${ALTIVUE_PLAIN:-0}" = 1 ] && builds+=("build-plain:")
fi
# intercept_tls_get_addr=0: the runtime's guess at a dynamic TLS block's range (glibc 2.19's header before any
# block 16 bytes past a page start) reads an allocator header as the range when the software renderer's LLVM gets
# such a block, and the leak check's tracer faults on it at exit. Only libraries opened at run time (the renderer)
# have dynamic TLS: their leftovers are suppressed; our code's TLS is static and still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Mesa's uninstrumented renderer is suppressed; any other report fails the test.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:second_deadlock_stack=1"
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
for entry in "${builds[@]}"; do
  build="$root/${entry%%:*}"
  read -r -a flags <<<"${entry#*:}"
  echo "== ${entry%%:*}"
  compiler=c++
  [[ " ${flags[*]} " == *" -DCMAKE_CXX_COMPILER=clang++-14 "* ]] && compiler=clang++-14
  # A cache made with another compiler would be reset by CMake and lose the options below.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:.*$compiler\$" "$build/CMakeCache.txt"; then
    rm -f "$build/CMakeCache.txt"
  fi
  # Line tables (-g1) are all that sanitizer reports need, and compile and link faster than full debug data.
  # -O1 inlines the small accessors and iterators that unoptimised code calls for every sample, byte and pixel:
  # the numeric and file suites run three to six times faster for a compile about as long.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DALTIVUE_WERROR=ON -DALTIVUE_UNITY=ON \
    -DALTIVUE_BENCH=ON "${launcher[@]}" "${flags[@]}" >/dev/null
  # The benchmarks are built (not timed) so that they stay buildable; a test runs one (tests/recipes/).
  targets=(altivue_tests benchmarks)
  if [ -n "${ALTIVUE_TEST_PROGRAMS:-}" ]; then
    targets=()
    for program in $ALTIVUE_TEST_PROGRAMS; do targets+=("test_$program"); done
  fi
  [[ " ${flags[*]} " == *" -DALTIVUE_FUZZ=ON "* ]] && targets+=(fuzz)
  start=$(date +%s)
  cmake --build "$build" --target "${targets[@]}"
  echo "${entry%%:*} build: $(( $(date +%s) - start )) s"
  if [ -z "${DISPLAY:-}" ]; then
    (cd "$build" && "$root/scripts/own-display" ctest --output-on-failure -j "$jobs" "$@")
  else
    (cd "$build" && ctest --output-on-failure -j "$jobs" "$@")
  fi
done
