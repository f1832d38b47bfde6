#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, then tests in two builds:
# 1. build/, the build users run (scripts/build-release.sh: Release, every source compiled on its own): all
#    of it is built and every test runs there, the figures of the accuracy suites and the screen tours too.
# 2. build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer (clang, which also builds the fuzz
#    targets there for scripts/fuzz.sh: ALTIVUE_FUZZ_BUILD=build-asan): every test but the accuracy suites,
#    the screen tours and the recipes, whose figures the sanitizers do not change but slow twenty-fold.
#    Its sources compile eight to a unit with precompiled headers (build 1 checks the includes): about half
#    the compile time. Warnings in our own code fail both builds.
# Drawing tests need a display: without one they run under a private Xvfb. Arguments are handed to ctest
# (e.g. -R Geo).
# ALTIVUE_SANITIZERS=0 runs build 1 only; ALTIVUE_RELEASE=0 build 2 only. ALTIVUE_GCC=1 builds 2 with gcc
# (no fuzz targets).
# ALTIVUE_TSAN=1 builds with ThreadSanitizer instead (build-tsan/, clang unless ALTIVUE_GCC=1) and runs the tests
# there only.
# ALTIVUE_TEST_PROGRAMS="fusion app" builds only those test programs (tests/fusion/, tests/app/) in the sanitizer
# builds; pick their suites with -R, since the others are not built.
# ccache is used when present; the build links with gold where gcc has it (lld with clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"
# Every C++ source as clang-format writes it (scripts/format.sh formats in place).
bash "$root/scripts/check-format.sh"

run_ctest() {
  local build=$1
  shift
  if [ -z "${DISPLAY:-}" ]; then
    (cd "$build" && "$root/scripts/own-display" ctest --output-on-failure -j "$(nproc)" "$@")
  else
    (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
  fi
}

# intercept_tls_get_addr=0: the runtime's guess at a dynamic TLS block's range (glibc 2.19's header before any
# block 16 bytes past a page start) reads an allocator header as the range when the software renderer's LLVM gets
# such a block, and the leak check's tracer faults on it at exit. Only libraries opened at run time (the renderer)
# have dynamic TLS: their leftovers are suppressed; our code's TLS is static and still scanned.
# The suppression files' paths are quoted for the sanitizers' option parser: the clone's path may hold spaces.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions='$root/scripts/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Mesa's uninstrumented renderer is suppressed; any other report fails the test.
export TSAN_OPTIONS="suppressions='$root/scripts/tsan.supp':second_deadlock_stack=1"

if [ "${ALTIVUE_TSAN:-0}" != 1 ] && [ "${ALTIVUE_RELEASE:-1}" != 0 ]; then
  echo "== build (Release)"
  start=$(date +%s)
  bash "$root/scripts/build-release.sh"
  echo "build: $(($(date +%s) - start)) s"
  run_ctest "$root/build" "$@"
fi

[ "${ALTIVUE_TSAN:-0}" != 1 ] && [ "${ALTIVUE_SANITIZERS:-1}" = 0 ] && exit 0
clang=0
[ "${ALTIVUE_GCC:-0}" != 1 ] && command -v clang++-14 >/dev/null && clang=1
if [ "${ALTIVUE_TSAN:-0}" = 1 ]; then
  build="$root/build-tsan"
  flags=(-DALTIVUE_TSAN=ON)
else
  build="$root/build-asan"
  flags=(-DALTIVUE_SANITIZE=ON)
  [ $clang = 1 ] && flags+=(-DALTIVUE_FUZZ=ON)
fi
compiler=c++
if [ $clang = 1 ]; then
  compiler=clang++-14
  flags+=(-DCMAKE_CXX_COMPILER=clang++-14)
fi
echo "== $(basename "$build")"
# A cache made with another compiler would be reset by CMake and lose the options below.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:.*$compiler\$" "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Line tables (-g1) are all that sanitizer reports need, and compile and link faster than full debug data.
# -O1 inlines the small accessors and iterators that unoptimised code calls for every sample, byte and pixel:
# the numeric and file suites run three to six times faster for a compile about as long.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DALTIVUE_WERROR=ON \
  -DALTIVUE_UNITY=ON -DALTIVUE_PCH=ON -DALTIVUE_BENCH=OFF -DALTIVUE_WHOLE_SUITES=OFF "${launcher[@]}" "${flags[@]}" \
  >/dev/null
targets=(altivue_tests)
if [ -n "${ALTIVUE_TEST_PROGRAMS:-}" ]; then
  targets=()
  for program in $ALTIVUE_TEST_PROGRAMS; do targets+=("test_$program"); done
fi
[[ " ${flags[*]} " == *" -DALTIVUE_FUZZ=ON "* ]] && targets+=(fuzz)
start=$(date +%s)
cmake --build "$build" --target "${targets[@]}"
echo "$(basename "$build") build: $(($(date +%s) - start)) s"
run_ctest "$build" "$@"
