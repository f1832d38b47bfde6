#!/usr/bin/env bash
# Fails where a C++ source differs from clang-format-14's output with the repository's .clang-format, and shows
# each difference. scripts/format.sh formats them in place.
set -euo pipefail
if bash "$(dirname "$0")/format.sh" --check; then
  echo "format: every source is formatted"
else
  echo "format: the sources above differ from clang-format's output; run bash scripts/format.sh" >&2
  exit 1
fi
