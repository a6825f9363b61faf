#!/usr/bin/env bash
# Plays the story road of play/story.txt headless on a copy of the built demo
# project and checks it in the state log: the stage is cleared, the map shows
# the next stage open, slot 1 is written and passes the data tool's check, and
# "つづきから" puts the hero back on the cell he was saved on.
# Usage: check_story.sh KESTREL4 KESTREL4_DATA PROJECT_DIR SCRIPT
set -uo pipefail
player=$1 datatool=$2 project=$3 script=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$project" "$work/p"
fail=0
frames=$(awk '!/^#/ && NF { n += $1 } END { print n + 20 }' "$script")
if ! timeout 300 "$player" --headless --frames "$frames" --input "$script" --state-log "$work/log" \
     --project "$work/p" >/dev/null 2>&1; then
  echo "FAIL the player exited with an error"
  fail=1
fi
log=$work/log
expect() {  # expect WHAT PATTERN: some line of the log matches
  if ! grep -q -- "$2" "$log"; then
    echo "FAIL $1"
    fail=1
  fi
}
expect "a new story starts on (2, 7)" '"scene":1,"state":1,"heroX":2,"heroY":7'
expect "the hero reaches the prologue" '"scene":1,"state":2,"heroX":4,"heroY":7,.*"point":0,"variant":0'
expect "the prologue is cleared" '"scene":4,"phase":4'
expect "the meadow is open after the clear" '"scene":1,"state":2,"heroX":6,"heroY":7,.*"point":1,"variant":0'
expect "the save goes to slot 1" '"scene":2,"state":2,.*"saveSlot":0'
slot=$work/p/user_data/story/Story01.dat
if [ ! -f "$slot" ]; then
  echo "FAIL no save in slot 1"
  fail=1
elif ! "$datatool" check "$slot" >/dev/null; then
  echo "FAIL the save does not pass the check"
  fail=1
fi
last=$(grep '"scene":1,"state"' "$log" | tail -1)
case $last in
  *'"heroX":5,"heroY":7,'*'"saveSlot":0'*) ;;
  *) echo "FAIL after つづきから the hero is not where he was saved: $last"; fail=1 ;;
esac
[ $fail -eq 0 ] && echo "story road passed"
exit $fail
