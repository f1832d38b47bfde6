#!/usr/bin/env bash
# Installs what is missing, builds the program (scripts/build-release.sh) and starts it. Arguments go to the
# program (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build-release.sh" altivue media
cd "$root/build/bundle"
exec ./altivue "$@"
