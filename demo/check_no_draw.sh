#!/usr/bin/env bash
# Plays every demo script twice, with and without --no-draw, and requires the
# same state log: the stage must play the same whether its picture is drawn or
# not. Then records a replay from the first script (F1 after 200 frames) and checks
# it with --replay --headless --no-draw: played once to its recorded end, exit 0;
# a damaged replay file is refused with a message and a non-zero exit.
# Usage: check_no_draw.sh KESTREL4 PROJECT_DIR STAGE=SCRIPT[:death] ...
set -uo pipefail
player=$1 source_project=$2
shift 2
fail=0 passed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project="$work/project"
cp -r "$source_project" "$project"

run() {  # run LOG STAGE SCRIPT FRAMES [extra options]
  local log=$1 stage=$2 script=$3 frames=$4
  shift 4
  rm -f "$log"
  timeout 240 "$player" --headless --software --seed 1 --input "$script" --state-log "$log" \
    --frames "$frames" --project "$project" "$@" "$stage" >/dev/null 2>&1
}

for play in "$@"; do
  stage=${play%%=*} script=${play#*=}
  script=${script%:death}
  name="$stage with $(basename "$script")"
  frames=$(awk '{ sub(/#.*/, ""); if ($1 ~ /^[0-9]+$/) n += $1 } END { print n + 120 }' "$script")
  if ! run "$work/drawn.log" "$stage" "$script" "$frames" || ! run "$work/nodraw.log" "$stage" "$script" "$frames" --no-draw; then
    echo "FAIL the player exited with an error ($name)"
    fail=$((fail + 1))
    continue
  fi
  lines=$(wc -l < "$work/drawn.log")
  if [ "$lines" -lt 10 ]; then
    echo "FAIL $name: only $lines lines in the state log"
    fail=$((fail + 1))
  elif cmp -s "$work/drawn.log" "$work/nodraw.log"; then
    passed=$((passed + 1))
  else
    echo "FAIL $name: the state logs differ with --no-draw; first difference:"
    diff <(cat "$work/drawn.log") <(cat "$work/nodraw.log") | head -4
    fail=$((fail + 1))
  fi
done

# Replay check: the first 200 frames of the first script, then F1 saves the attempt.
first=${1:-}
if [ -n "$first" ]; then
  stage=${first%%=*} script=${first#*=}
  script=${script%:death}
  awk 'BEGIN { left = 200 } { sub(/#.*/, ""); if ($1 !~ /^[0-9]+$/ || left <= 0) next;
       n = $1 < left ? $1 : left; left -= n; $1 = n; print } END { print "1 0 0 F1"; print "30 0 0" }' \
    "$script" > "$work/record.txt"
  rm -rf "$project/user_data/rpl4"
  if ! run "$work/record.log" "$stage" "$work/record.txt" 260 --answer yes; then
    echo "FAIL recording a replay of $stage"
    fail=$((fail + 1))
  fi
  replay=$(ls "$project"/user_data/rpl4/*.rpl4_722 2>/dev/null | head -1)
  if [ -z "$replay" ]; then
    echo "FAIL no replay was saved by F1"
    fail=$((fail + 1))
  else
    out=$(timeout 240 "$player" --replay "$replay" --headless --no-draw --state-log "$work/check.log" \
          --project "$project" 2>&1)
    code=$?
    end=$(tail -1 "$work/check.log")
    if [ "$code" -eq 0 ] && [[ $out == *'"result":"end","framesLeft":0'* ]] && [[ $end == *'"result":"end"'* ]]; then
      passed=$((passed + 1))
    else
      echo "FAIL checking the replay: exit $code, output: $out; end line: $end"
      fail=$((fail + 1))
    fi
    # The play frames of the check are those of the recording.
    played=$(echo "$out" | sed -n 's/.*"playFrames":\([0-9]*\).*/\1/p')
    frames_of() {
      awk -v n="${played:-0}" 'match($0, /"playFrame":[0-9]+/) && /"phase":2/ {
        f = substr($0, RSTART + 12, RLENGTH - 12) + 0; if (f <= n) { sub(/"frame":[0-9]+,/, ""); print } }' "$1" |
        uniq  # the frame that saved (F1) repeats the state of the one before
    }
    if [ "${played:-0}" -gt 100 ] && cmp -s <(frames_of "$work/record.log") <(frames_of "$work/check.log"); then
      passed=$((passed + 1))
    else
      echo "FAIL the checked replay's play frames differ from the recording's"
      fail=$((fail + 1))
    fi
    head -c 200 "$replay" > "$work/damaged.rpl4_722"
    out=$(timeout 60 "$player" --replay "$work/damaged.rpl4_722" --headless --no-draw --project "$project" 2>&1)
    code=$?
    if [ "$code" -ne 0 ] && [ -n "$out" ]; then
      passed=$((passed + 1))
    else
      echo "FAIL a damaged replay gave exit $code and output: $out"
      fail=$((fail + 1))
    fi
  fi
fi

echo "$passed passed, $fail failed"
[ "$fail" -eq 0 ]
