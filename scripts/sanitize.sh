#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (benchmarks left out) and runs it there; any finding fails the
# test that met it. Extra arguments go to ctest (e.g. -R test_stage).
set -euo pipefail
cd "$(dirname "$0")/.."
# GCC's maybe-uninitialized analysis misfires inside the standard library's <regex> under
# the address sanitizer; the normal build keeps the warning.
BUILD_DIR=build-asan scripts/build.sh -DK4_SANITIZE=ON -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# Leaks count too, except those of the system's graphics and sound drivers (lsan.supp).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j2 "$@"
