#!/usr/bin/env bash
# Formats the C++ sources (product, tests, benchmarks, fuzz targets and tools) in place with clang-format-14 and
# the repository's .clang-format. With --check, changes nothing and fails, listing each difference, where a file
# is not formatted (scripts/check-format.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format-14 is missing (apt-get install clang-format-14)" >&2
  exit 1
fi
mode=(-i)
[ "${1:-}" = --check ] && mode=(--dry-run -Werror)
git ls-files -co --exclude-standard -z -- '*.h' '*.cpp' |
  grep -zE '^(core|platform|ui|sensors|charts|fusion|procedures|maps|update|instruments|app|tests|bench|fuzz|tools)/' |
  xargs -0 -r -n 50 "$format" --style=file "${mode[@]}"
