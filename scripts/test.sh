#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless: offscreen video,
# dummy audio). K4_SANITIZE_TESTS=1 then builds and runs the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, scripts/sanitize.sh);
# it joins the default run once the suite is clean under them.
# Builds and smoke-runs the fuzz targets too when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
scripts/build.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j2
if [ "${K4_SANITIZE_TESTS:-0}" = 1 ]; then
  scripts/sanitize.sh
fi
if command -v clang++ >/dev/null && [ "${K4_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh smoke
fi
