#!/usr/bin/env bash
# Builds and runs every test: a Release build with warnings as errors, a
# short run of every fuzz target, the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build
# under wine. Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$(date +%s)
stages=()
stage="installing what the tests need"

joined() {
  local IFS=";"
  local text="${stages[*]:-nothing}"
  echo "${text//;/, }"
}

summarize() {
  local status=$?
  local took=$(($(date +%s) - started))
  if [ "$status" -eq 0 ]; then
    echo "== summary: all passed in ${took} s: $(joined)"
  else
    echo "== summary: FAILED in ${took} s while ${stage}; passed before it: $(joined)"
  fi
}
trap summarize EXIT

# Runs ctest in build directory $1 and notes its counts as stage $2:
# passed out of all, and skipped.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" </dev/null | tee "$log"
  stages+=("$2 $(awk -f scripts/ctest_counts.awk "$log")")
  rm -f "$log"
}

scripts/install_deps.sh

stage="building and testing the Release build"
echo "== Release build, warnings as errors"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRIX_WERROR=ON \
  -DVELDRIX_TESTS=ON -DVELDRIX_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
run_ctest build "release"

stage="fuzzing"
echo "== fuzz targets, 12 s each (clang++, build-fuzz)"
tests/fuzz/run_fuzzers.sh 12
stages+=("fuzz $(tests/fuzz/run_fuzzers.sh --targets | wc -l) targets x 12 s")

stage="building and testing under the sanitizers"
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# The plain C++ line marks here, so that both kinds are tested: the
# Release build above takes the SSE2 ones.
cmake -S . -B build-asan -G Ninja -DVELDRIX_WERROR=ON -DVELDRIX_SANITIZE=ON \
  -DVELDRIX_TESTS=ON -DVELDRIX_PORTABLE_LINE_MARKS=ON -DCMAKE_BUILD_TYPE=Debug \
  >/dev/null
cmake --build build-asan -j "$jobs"
run_ctest build-asan "asan+ubsan"

stage="building and testing the Windows build under wine"
echo "== Windows: cross-built with mingw-w64, tested under wine (build-win)"
windows=0
scripts/test_windows.sh || windows=$?
case "$windows" in
  0) stages+=("windows under wine") ;;
  77) stages+=("windows SKIPPED (no mingw-w64 or wine)") ;;
  *) exit "$windows" ;;
esac
