#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game on the bundled demo project.
# Extra arguments go to the program (see ./build/kestrel4 --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what playing needs: the player, the data tool and the two projects (the
# tests and benchmarks build with scripts/test.sh).
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=(kestrel4)
for t in kestrel4-data minimal_project demo_project; do
  if cmake --build "$BUILD_DIR" --target help | grep -q "^$t:"; then targets+=("$t"); fi
done
cmake --build "$BUILD_DIR" --target "${targets[@]}"
PROJECT=build/demo_project
[ -d "$PROJECT" ] || PROJECT=build/minimal_project
# The title screen; a stage file given as an argument (data/stg4/stage1.stg4) is played at once.
args=()
for a in "$@"; do [ "$a" = --title ] || args+=("$a"); done
# A window unless the caller asks for full screen (--fullscreen).
exec build/kestrel4 --project "$PROJECT" --window "${args[@]}"
