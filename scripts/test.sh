#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless: offscreen video,
# dummy audio); then builds the whole suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs all of it there
# (scripts/sanitize.sh): any memory error, undefined behaviour or leak fails.
# K4_SKIP_SANITIZE=1 leaves that second stage out (a quicker local run).
# Builds and smoke-runs the fuzz targets too when clang is present (K4_SKIP_FUZZ=1: not).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
scripts/build.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j2
if [ "${K4_SKIP_SANITIZE:-0}" != 1 ]; then
  scripts/sanitize.sh
fi
if command -v clang++ >/dev/null && [ "${K4_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh smoke
fi
