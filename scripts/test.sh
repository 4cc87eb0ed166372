#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite in a normal build and again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets briefly on their seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
jobs=$(nproc)
t0=$(date +%s)
# A developer's ccache, where there is one, keeps the two builds from compiling everything again.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
for shot in build/tests/smoke/*.png; do [ -e "$shot" ] && echo "screenshot of the real program: $PWD/$shot"; done
t1=$(date +%s)
echo "normal build and tests: $(( t1 - t0 )) s"

# Any sanitizer report fails the run: UBSan stops at the first finding, ASan always does, and a
# leak at exit fails its test (tests/CMakeLists.txt turns leak detection on, with tests/leaks.supp
# for what Qt and fontconfig keep for the whole process).
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=ON -DQH_BENCH=OFF "${launcher[@]}"
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure -E '^smoke\.'
t2=$(date +%s)
echo "sanitizer build and tests: $(( t2 - t1 )) s"

# The fuzz targets, a few seconds each on copies of their seed corpora.
bash scripts/fuzz.sh 5
echo "fuzz targets: $(( $(date +%s) - t2 )) s"
