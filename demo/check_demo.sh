#!/usr/bin/env bash
# Checks the built demo project: every data file passes `kestrel4-data check`
# and comes back byte for byte from its dump,
# and the player starts on it (and on each stage) headless without a load
# failure or a missing picture in its report log. Then plays stages from input scripts:
#   STAGE=SCRIPT        the script finishes the stage: the state log reaches
#                       the clear phase (4) and the hero never dies;
#   STAGE=SCRIPT:death  the script walks into danger: the hero dies (a life is
#                       lost) and the stage is not cleared.
# Usage: check_demo.sh KESTREL4 KESTREL4_DATA PROJECT_DIR [STAGE=SCRIPT[:death] ...]
set -uo pipefail
player=$1 datatool=$2 project=$3
shift 3
fail=0 passed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$project"/data/*.dat "$project"/data/*.cplt4 "$project"/data/database/*.dat "$project"/data/stg4/*.stg4_*)
for f in "${files[@]}"; do
  if out=$("$datatool" check "$f" 2>&1); then
    passed=$((passed + 1))
  else
    echo "FAIL check $f: $out"
    fail=$((fail + 1))
  fi
  # Round trip: the dump builds back to the same bytes.
  name=$(basename "$f")
  if "$datatool" dump "$f" -o "$work/$name.json" && "$datatool" build "$work/$name.json" -o "$work/$name" &&
     cmp -s "$f" "$work/$name"; then
    passed=$((passed + 1))
  else
    echo "FAIL round trip of $f"
    fail=$((fail + 1))
  fi
done
[ "${#files[@]}" -ge 15 ] || { echo "FAIL only ${#files[@]} data files in $project"; fail=$((fail + 1)); }

# The plays run on a copy: the player writes into its project folder (report log,
# replays, the one-copy lock), and other tests play the same built project at once.
cp -r "$project" "$work/project"
project=$work/project

# The title and every stage: no load failure and no missing picture or sound.
stages=("")
for f in "$project"/data/stg4/*.stg4_*; do stages+=("data/stg4/$(basename "$f")"); done
for stage in "${stages[@]}"; do
  rm -f "$project/Report_Game.txt"
  # shellcheck disable=SC2086
  if ! timeout 120 "$player" --headless --frames 60 --project "$project" $stage >/dev/null 2>&1; then
    echo "FAIL the player exited with an error (${stage:-title})"
    fail=$((fail + 1))
    continue
  fi
  problems=$(iconv -f CP932 -t UTF-8 "$project/Report_Game.txt" | grep -E '失敗|エラー|err V\[|LoadImage Err' || true)
  if [ -n "$problems" ]; then
    echo "FAIL report of ${stage:-title}:"
    echo "$problems"
    fail=$((fail + 1))
  else
    passed=$((passed + 1))
  fi
done
# Scripted plays. The run lasts the script plus two seconds.
for play in "$@"; do
  stage=${play%%=*} script=${play#*=} expect=clear
  case $script in *:death) script=${script%:death} expect=death ;; esac
  if [ ! -f "$script" ]; then
    echo "FAIL no input script $script"
    fail=$((fail + 1))
    continue
  fi
  frames=$(awk '{ sub(/#.*/, ""); if ($1 ~ /^[0-9]+$/) n += $1 } END { print n + 120 }' "$script")
  log="$work/state.log"
  rm -f "$log"
  if ! timeout 240 "$player" --headless --software --seed 1 --input "$script" --state-log "$log" \
       --frames "$frames" --project "$project" "$stage" >/dev/null 2>&1; then
    echo "FAIL the player exited with an error ($stage with $(basename "$script"))"
    fail=$((fail + 1))
    continue
  fi
  cleared=$(grep -c '"phase":4' "$log" || true)
  deaths=$(grep -o '"event":"Dead[^"]*"' "$log" | head -3 | tr '\n' ' ' || true)
  if [ "$expect" = clear ] && [ "$cleared" -gt 0 ] && [ -z "$deaths" ]; then
    passed=$((passed + 1))
  elif [ "$expect" = death ] && [ "$cleared" -eq 0 ] && [ -n "$deaths" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $stage with $(basename "$script"): expected $expect; clear frames $cleared, deaths: ${deaths:-none}"
    fail=$((fail + 1))
  fi
done

echo "$passed passed, $fail failed"
[ "$fail" -eq 0 ]
