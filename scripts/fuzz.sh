#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/
# and runs each for SECONDS (default 20) on its seeds and what earlier runs found; fails when a target finds a
# crash, a sanitizer report, a leak, a hang or runaway memory. Findings go to build-fuzz/fuzz-artifacts/, logs
# to build-fuzz/fuzz-logs/.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. bash scripts/fuzz.sh 300 log_file nmea
# ALTIVUE_FUZZ_JOBS: targets run at once (default: the number of cores, at most 4).
# ALTIVUE_FUZZ_BUILD=DIR runs the targets of a build folder that already has them (the test command's
# build-asan/, configured with -DALTIVUE_FUZZ=ON) instead of configuring build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift
bash "$root/scripts/install-deps.sh"
if [ -n "${ALTIVUE_FUZZ_BUILD:-}" ]; then
  build=$(cd "$ALTIVUE_FUZZ_BUILD" && pwd)
  grep -q '^ALTIVUE_FUZZ:BOOL=ON' "$build/CMakeCache.txt" || { echo "$build has no fuzz targets" >&2; exit 2; }
else
  build="$root/build-fuzz"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # A cache made with another compiler would be reset by CMake and lose the options below.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14' "$build/CMakeCache.txt"; then
    rm -f "$build/CMakeCache.txt"
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTIVUE_FUZZ=ON -DALTIVUE_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
fi
start=$(date +%s)
cmake --build "$build" --target fuzz
echo "fuzz build: $(( $(date +%s) - start )) s"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
jobs=${ALTIVUE_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && [ -z "${ALTIVUE_FUZZ_JOBS:-}" ] && jobs=4

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export LSAN_OPTIONS="suppressions='$root/scripts/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"

run_target() {
  local name=$1 dict=()
  local corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus" "$root/fuzz/corpus/$name"
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  # New inputs go to the build folder's corpus; the committed seeds are only read. Standard output (the
  # program's diagnostics) is closed.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" "${dict[@]}" \
      "$corpus" "$root/fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1; then
    echo ok >"$build/fuzz-logs/$name.status"
  else
    echo failed >"$build/fuzz-logs/$name.status"
  fi
}

running=0
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$name" ] || { echo "no fuzz target $name" >&2; exit 2; }
  rm -f "$build/fuzz-logs/$name.status"
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-18s %-7s %12s %8s %8s\n' target result runs cov features
for name in "${targets[@]}"; do
  log="$build/fuzz-logs/$name.log"
  status=$(cat "$build/fuzz-logs/$name.status" 2>/dev/null || echo failed)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-18s %-7s %12s %8s %8s\n' "$name" "$status" "${runs:--}" "${cov:--}" "${ft:--}"
  if [ "$status" != ok ]; then
    failed=1
    echo "---- $log" >&2
    tail -60 "$log" >&2
  fi
done
exit $failed
