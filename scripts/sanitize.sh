#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (benchmarks and fuzz targets left out) and runs all of it there;
# any finding fails the test that met it. The sanitizer options and the leak
# suppressions (scripts/lsan.supp) are part of each test's environment (tests/CMakeLists.txt).
# Extra arguments go to ctest (e.g. -R test_stage).
set -euo pipefail
cd "$(dirname "$0")/.."
# GCC's maybe-uninitialized analysis misfires inside the standard library's <regex> under
# the address sanitizer; the normal build keeps the warning.
BUILD_DIR=build-asan scripts/build.sh -DK4_SANITIZE=ON -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build-asan --output-on-failure -j2 "$@"
