#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it; prints the files.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r -d '' f; do
  if ! clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run: clang-format -i $f)"
    bad=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
exit $bad
