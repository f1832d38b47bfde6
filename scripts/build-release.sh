#!/usr/bin/env bash
# Configures build/ as the program is built for use and builds the targets given (default: everything: the
# program, its media, the tests, the benchmarks, the tools and the fuzz targets with their seed replay).
# Release; every source compiled on its own, without a unity build or precompiled headers, so that a source
# that misses an include fails here. The run command and the test command both build here: the tests run on
# the build users run, and a run after the tests builds nothing again.
# ccache is used when present; the build links with gold where gcc has it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DALTIVUE_UNITY=OFF -DALTIVUE_PCH=OFF \
  -DALTIVUE_WERROR=ON -DALTIVUE_BENCH=ON -DALTIVUE_WHOLE_SUITES=ON "${launcher[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
else
  cmake --build "$build"
fi
