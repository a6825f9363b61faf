#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/.
#   scripts/fuzz.sh smoke       run each target for a short pass
#   scripts/fuzz.sh NAME RUNS [DIR...]   run one target for RUNS executions, starting
#                                         from (and adding to) the inputs in the folders
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DK4_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
mode="${1:-smoke}"
# Undefined behaviour is a finding like a crash: it stops the run (and fails the smoke
# pass) instead of being printed and passed over.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
shopt -s nullglob
if [ "$mode" = smoke ]; then
  targets=(build-fuzz/fuzz/fuzz_*)
  [ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets were built in build-fuzz/fuzz/"; exit 1; }
  for f in "${targets[@]}"; do
    [ -x "$f" ] || continue
    echo "fuzz smoke: $(basename "$f")"
    "$f" -runs=2000 -max_len=65536 >/dev/null 2>&1 || { echo "fuzz target $(basename "$f") failed"; "$f" -runs=2000 -max_len=65536; exit 1; }
  done
else
  "build-fuzz/fuzz/fuzz_$mode" -runs="${2:-1000000}" -max_len=65536 "${@:3}"
fi
