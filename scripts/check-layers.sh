#!/usr/bin/env bash
# Keeps the layers of the program in order: a file may include its own folder and
# the folders below it, never one above or beside it. Lowest first:
#
#   base                       log, guarded containers, threads, clock, messages,
#                              Shift-JIS, the host interface, the frame-loop skeleton
#   data                       every file format: records, project files, player files
#   gfx audio input diag       the engines (none includes another)
#   ui                         the in-window dialog toolkit
#   stage                      the stage runtime
#   flow                       the event flows (reach the stage; the stage reaches
#                              them only through its flow bridge)
#   modes                      title, world map, challenge list, options
#   app                        start-up, game main, window procedure
#   platform                   the SDL2 layer
#   main.cpp
#
# Also keeps the C library's trigonometry out of the simulation (stage, flow, modes).
# Prints every offending file and include, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

find src/core src/platform -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
  xargs awk '
    BEGIN {
      split("base:0 data:1 gfx:2 audio:2 input:2 diag:2 ui:3 stage:4 flow:5 modes:6 app:7 platform:8", kv, " ")
      for (i in kv) { split(kv[i], p, ":"); lv[p[1]] = p[2] }
      bad = 0
    }
    FNR == 1 {
      rel = FILENAME; sub(/^src\//, "", rel); sub(/^core\//, "", rel)
      own = rel; sub(/\/.*/, "", own)
      if (!(own in lv)) { printf "%s: lies in no known layer (%s)\n", FILENAME, own > "/dev/stderr"; bad = 1 }
    }
    /^[ \t]*#[ \t]*include[ \t]*[<"]SDL/ && own != "platform" {
      printf "%s:%d: the core includes SDL\n", FILENAME, FNR > "/dev/stderr"; bad = 1
    }
    # The simulation plays the same on every processor: its trigonometry is base/det_math.h,
    # never the C library (whose last bit depends on the variant it picks for the processor).
    (own == "stage" || own == "flow" || own == "modes") && /std::(sin|cos|tan|asin|acos|atan|atan2|hypot|exp|log|pow)\(/ {
      printf "%s:%d: the C library'"'"'s trigonometry in the simulation (use base/det_math.h)\n", FILENAME, FNR > "/dev/stderr"; bad = 1
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      t = $0; sub(/^[^"]*"/, "", t); sub(/".*/, "", t); sub(/^core\//, "", t)
      top = t; if (sub(/\/.*/, "", top) == 0) next   # a file of the same folder, by name only
      if (!(top in lv) || !(own in lv) || top == own) next
      if (lv[top] + 0 >= lv[own] + 0) {
        printf "%s:%d: includes \"%s\" (%s is not below %s)\n", FILENAME, FNR, t, top, own > "/dev/stderr"
        bad = 1
      }
    }
    END {
      if (bad) { print "check-layers: includes against the order of the layers, or library trigonometry in the simulation (see scripts/check-layers.sh)" > "/dev/stderr"; exit 1 }
      print "check-layers: ok"
    }'
