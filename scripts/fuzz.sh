#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, folder build-fuzz) and runs each for the given number of
# seconds (default 10) on a copy of its seed corpus, so the corpora in the repository stay as they
# are. Fails when any target finds a crash, a hang or a broken check; the input that did it is kept
# in build-fuzz/findings/.
#   scripts/fuzz.sh [seconds per target] [target ...]    targets: codec profile category cabinet sortname recovery
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-10}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(codec profile category cabinet sortname recovery); fi
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: seconds must be a whole number" >&2; exit 2 ;; esac

build=$root/build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQH_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# Corpora, logs and the targets' own temporary folders live in memory where possible.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
work=$(mktemp -d "$scratch_base/qh-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings=$build/findings
mkdir -p "$findings"

failed=()
for t in "${targets[@]}"; do
  corpus=$work/$t/corpus
  mkdir -p "$corpus" "$work/$t/tmp"
  cp "$root/fuzz/corpus/$t/"* "$corpus/"
  if [ "$t" = cabinet ]; then
    # The real cabinets of other tools' test suites, named after their folders.
    while IFS= read -r -d '' cab; do
      cp "$cab" "$corpus/$(basename "$(dirname "$cab")")-$(basename "$cab")"
    done < <(find "$root/tests/data/cabs" -name '*.cab' -print0)
  fi
  log=$work/$t/log
  start=$(date +%s)
  if TMPDIR=$work/$t/tmp "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$t: ok, ${runs:-?} runs in $(( $(date +%s) - start )) s, corpus $(ls "$corpus" | wc -l) inputs"
  else
    echo "fuzz_$t: FAILED" >&2
    grep -E '^(codec|profile|category|cabinet|recovery):|ERROR|SUMMARY|Test unit written' "$log" >&2 || tail -40 "$log" >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $findings)" >&2
  exit 1
fi
