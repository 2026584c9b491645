#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, a
# short run of every fuzz target, the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build
# under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install_deps.sh

echo "== release build, warnings as errors"
cmake -S . -B build -G Ninja -DVELDRIX_WERROR=ON -DVELDRIX_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" </dev/null

echo "== fuzz targets, 12 s each (clang++, build-fuzz)"
tests/fuzz/run_fuzzers.sh 12

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DVELDRIX_WERROR=ON -DVELDRIX_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" </dev/null

echo "== Windows: cross-built with mingw-w64, tested under wine (build-win)"
scripts/test_windows.sh
