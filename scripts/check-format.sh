#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it; prints the files.
set -euo pipefail
cd "$(dirname "$0")/.."
# One version, as another formats some constructs differently and the check would flip between machines.
fmt=clang-format-14
if ! command -v "$fmt" >/dev/null; then
  echo "$fmt is missing: scripts/deps.sh --tests installs it" >&2
  exit 1
fi
bad=0
while IFS= read -r -d '' f; do
  if ! "$fmt" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run: $fmt -i $f)"
    bad=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
exit $bad
