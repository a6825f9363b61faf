#!/usr/bin/env bash
# Soak run (by hand, not in CI): random input on every stage of the demo project
# without the picture (--no-draw), 1,000,000 frames in all by default, one
# player process per stage. Fails on a crash, an error exit, a fault line in the
# report log, or peak resident memory growing by more than 1 MB after the warm-up
# (the first third of a stage's frames, at least a minute of play).
#   scripts/soak.sh [FRAMES] [SEED]      (build/kestrel4 and build/demo_project must exist)
set -uo pipefail
cd "$(dirname "$0")/.."
total=${1:-1000000} seed=${2:-1}
player=${PLAYER:-build/kestrel4}
source_project=${PROJECT:-build/demo_project}
[ -x "$player" ] && [ -d "$source_project/data/stg4" ] || { echo "build kestrel4 and demo_project first"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_project" "$work/project"
project="$work/project"
mapfile -t stages < <(cd "$project" && ls data/stg4/*.stg4_* | sort)
count=${#stages[@]}
[ "$count" -gt 0 ] || { echo "no stages in $project/data/stg4"; exit 2; }
per=$((total / count))
fail=0
for i in "${!stages[@]}"; do
  stage=${stages[$i]}
  # Random runs of 1 to 90 frames of directions and buttons (no pause: its menu could end the run).
  awk -v n="$per" -v seed=$((seed * 1000 + i)) 'BEGIN { srand(seed); left = n;
    while (left > 0) { f = 1 + int(rand() * 90); if (f > left) f = left; left -= f;
      print f, int(rand() * 16), int(rand() * 4) } }' > "$work/input.txt"
  # Warm-up: the first third of the stage's frames (at least a minute of play). The same input
  # and seed play the same frames, so the full run's peak resident memory less the peak of a run
  # that stops after the warm-up is what the process gained afterwards, whatever the host's speed
  # (resident memory also falls and rises as a stage restarts and decodes its pictures anew).
  warm=$((per / 3 > 3600 ? per / 3 : 3600))
  peak_of() {  # FRAMES: plays on a fresh copy of the project, prints the exit code and peak RSS in kB
    rm -rf "$project" && cp -r "$source_project" "$project"
    /usr/bin/time -f '%x %M' -o "$work/time.txt" "$player" --headless --software --no-draw --seed "$seed" \
      --input "$work/input.txt" --frames "$1" --project "$project" "$stage" > "$work/out.txt" 2>&1
    local sig
    sig=$(sed -n 's/.*terminated by signal \([0-9]*\).*/\1/p' "$work/time.txt")
    read -r code kb < <(tail -1 "$work/time.txt")
    echo "${sig:+$((128 + sig))}${sig:-$code} $kb"
  }
  read -r _ base < <(peak_of "$warm")
  start=$(date +%s.%N)
  read -r code peak < <(peak_of "$per")
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc)
  growth=$((peak > base ? peak - base : 0))
  faults=$(iconv -f CP932 -t UTF-8 "$project/Report_Game.txt" 2>/dev/null | grep -E '失敗|エラー|err V\[' | head -3)
  fps=$(echo "$per / $seconds" | bc)
  printf '%s: %d frames in %.1f s (%s frames/s), exit %d, peak RSS %s kB after warm-up, %s kB at the end, growth %d kB\n' \
    "$stage" "$per" "$seconds" "$fps" "$code" "${base:-?}" "$peak" "$growth"
  if [ "$code" -ne 0 ]; then echo "  FAIL exit code $code"; tail -5 "$work/out.txt"; fail=1; fi
  if [ -n "$faults" ]; then echo "  FAIL report log:"; echo "$faults"; fail=1; fi
  if [ "$growth" -gt 1024 ]; then echo "  FAIL memory grew by $growth kB"; fail=1; fi
done
[ "$fail" -eq 0 ] && echo "soak passed" || echo "soak FAILED"
exit "$fail"
