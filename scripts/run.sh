#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# The benchmarks stay configured (not built here), so that this folder builds them when asked to.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DALTIVUE_BENCH=ON >/dev/null
cmake --build "$root/build" --target altivue media
cd "$root/build/bundle"
exec ./altivue "$@"
