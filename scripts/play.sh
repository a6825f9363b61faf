#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game on the bundled demo project.
# Extra arguments go to the program (see ./build/kestrel4 --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
PROJECT=build/demo_project
[ -d "$PROJECT" ] || PROJECT=build/minimal_project
# A window unless the caller asks for full screen (--fullscreen).
exec build/kestrel4 --project "$PROJECT" --window "$@"
