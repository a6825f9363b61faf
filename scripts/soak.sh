#!/usr/bin/env bash
# Soak run (by hand, not in CI): random input on every stage of the demo project
# without the picture (--no-draw), 1,000,000 frames in all by default, one
# player process per stage. Fails on a crash, an error exit, a fault line in the
# report log, or resident memory growing by more than 1 MB after the first minute
# of a process (for a process shorter than two minutes: after its first third).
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
  rm -f "$project/Report_Game.txt"
  start=$(date +%s.%N)
  "$player" --headless --software --no-draw --seed "$seed" --input "$work/input.txt" --frames "$per" \
    --project "$project" "$stage" > "$work/out.txt" 2>&1 &
  pid=$!
  samples=()
  times=()
  while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$rss" ] && { samples+=("$rss"); times+=("$(date +%s.%N)"); }
    sleep 0.5
  done
  wait "$pid"
  code=$?
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc)
  # The baseline sample: the first one after a minute, or after the first third of a short run.
  base_at=$(echo "if ($seconds >= 120) 60 else $seconds / 3" | bc -l)
  base=""
  peak=0
  for k in "${!samples[@]}"; do
    t=$(echo "${times[$k]} - $start" | bc)
    if [ -z "$base" ] && [ "$(echo "$t >= $base_at" | bc)" = 1 ]; then base=${samples[$k]}; fi
    if [ -n "$base" ] && [ "${samples[$k]}" -gt "$peak" ]; then peak=${samples[$k]}; fi
  done
  growth=$(( ${peak:-0} - ${base:-0} ))
  [ -z "$base" ] && growth=0
  faults=$(iconv -f CP932 -t UTF-8 "$project/Report_Game.txt" 2>/dev/null | grep -E '失敗|エラー|err V\[' | head -3)
  fps=$(echo "$per / $seconds" | bc)
  printf '%s: %d frames in %.1f s (%s frames/s), exit %d, RSS %s kB after warm-up, peak %s kB, growth %d kB\n' \
    "$stage" "$per" "$seconds" "$fps" "$code" "${base:-?}" "$peak" "$growth"
  if [ "$code" -ne 0 ]; then echo "  FAIL exit code $code"; tail -5 "$work/out.txt"; fail=1; fi
  if [ -n "$faults" ]; then echo "  FAIL report log:"; echo "$faults"; fail=1; fi
  if [ "$growth" -gt 1024 ]; then echo "  FAIL memory grew by $growth kB"; fail=1; fi
done
[ "$fail" -eq 0 ] && echo "soak passed" || echo "soak FAILED"
exit "$fail"
