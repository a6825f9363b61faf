#!/usr/bin/env bash
# Replay check benchmark: records one hour of play (216,000 frames) on demo
# stage 1 from a generated input script (walking and hopping near the start,
# F1 saves the attempt at the end), then checks the replay with
# --replay FILE --headless --no-draw, RUNS times, and prints the median time,
# frames per second and the multiple of real time (60 frames a second).
#   bench/replay_check.sh [BUILD_DIR] [RUNS] [FRAMES]   (PROJECT=DIR: another demo project folder)
set -euo pipefail
build=${1:-build} runs=${2:-5} frames=${3:-216000}
player="$build/kestrel4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "${PROJECT:-$build/demo_project}" "$work/project"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
awk -v n="$frames" 'BEGIN { left = n - 1; i = 0;
  split("20 2 0|8 2 1|12 0 0|20 1 0|8 1 1|12 0 0", pat, "|");
  while (left > 0) { split(pat[i % 6 + 1], p, " "); f = p[1] < left ? p[1] : left;
    print f, p[2], p[3]; left -= f; i++ }
  print "1 0 0 F1"; print "10 0 0" }' > "$work/hour.txt"
"$player" --headless --software --no-draw --seed 7 --answer yes --input "$work/hour.txt" \
  --frames $((frames + 400)) --project "$work/project" data/stg4/stage1.stg4_001 > /dev/null 2>&1
replay=$(ls "$work"/project/user_data/rpl4/*.rpl4_722 | head -1)
echo "replay: $(basename "$replay"), $(stat -c %s "$replay") bytes"
times=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s.%N)
  out=$("$player" --replay "$replay" --headless --no-draw --project "$work/project")
  t1=$(date +%s.%N)
  times+=("$(echo "$t1 - $t0" | bc)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
played=$(echo "$out" | sed -n 's/.*"playFrames":\([0-9]*\).*/\1/p')
echo "result: $out"
echo "times: ${times[*]}"
echo "median $median s for $played play frames: $(echo "$played / $median" | bc) frames/s, $(echo "$played / 60 / $median" | bc) x real time"
