#!/usr/bin/env bash
# Builds Vellumar and runs every test: the normal build in build/, then the core
# tests and the fuzz-input replays again under AddressSanitizer in build-asan/,
# then the pass tests (gallery and run driver, where the thumbnail workers run)
# under ThreadSanitizer in build-tsan/, which builds only those two suites.
# The ctest runs get a TMPDIR of their own and fail when anything is left in it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# The browser tests' npm packages, as the lock file pins them; never a
# downloaded browser (the tests drive the system Chromium).
(cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
jobs=$(nproc)
scripts/check-tree.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen scripts/ctest-clean-tmp.sh build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMAR_SANITIZE=ON \
  -DVELLUMAR_UI=OFF -DVELLUMAR_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt" \
  scripts/ctest-clean-tmp.sh build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMAR_TSAN=ON \
  -DVELLUMAR_UI=OFF -DVELLUMAR_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target gallery_tests app_tests
for suite in gallery_tests app_tests; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" GTEST_BRIEF=1 "build-tsan/tests/$suite"
done
