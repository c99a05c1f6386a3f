#!/usr/bin/env bash
# The value check's cost, whole process, run by hand on a Release build:
#   bench/check/run.sh LAYERINSPECT LAYERCHECK [WORK_FOLDER [gdb]]
# 1. One layer of 1 000 000 points with 20 coded fields (10 integer, 10
#    text): layercheck against a catalogue that lists every field's codes,
#    against layerinspect on the same file, three rounds side by side
#    (target: 1.2x). With "gdb" the same for the File Geodatabase copy.
# 2. The same check where one attribute lists none of the values used, so
#    all 1 000 000 features fail it, with the report saved (a CSV row per
#    id): wall time and peak RSS.
# 3. With valgrind installed: instructions of both on a 100 000-feature copy
#    (callgrind), a figure that other work on a shared machine leaves alone.
# The data is written once into WORK_FOLDER (default: a fresh temporary
# folder, removed at the end) and read with a warm cache.
set -euo pipefail

inspector=$(realpath "$1")
checker=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=${3:-}
with_gdb=${4:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/kartavel-check-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
if [ ! -e "$work/coded.gpkg" ] || { [ -n "$with_gdb" ] && [ ! -e "$work/coded.gdb" ]; }; then
  /usr/bin/python3 "$here/make_coded.py" "$work" 1000000 $with_gdb
fi

# seconds of wall time, peak RSS in KiB and user CPU seconds of one run, from GNU time
measure() {
  /usr/bin/time -f '%e %M %U' -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}

files=("$work/coded.gpkg")
[ -n "$with_gdb" ] && files+=("$work/coded.gdb")
for data in "${files[@]}"; do
  echo "$(basename "$data"): 1 000 000 features x 20 coded fields"
  echo "  (wall seconds: layercheck, layerinspect, ratio; user CPU seconds: the same)"
  find "$data" -type f -exec cat {} + >/dev/null
  for round in 1 2 3; do
    read -r mine _ mine_cpu < <(measure "$checker" "$work/payload.json" "$data")
    read -r theirs _ theirs_cpu < <(measure "$inspector" "$data")
    echo "  round $round: $mine $theirs $(echo "scale=2; $mine / $theirs" | bc);" \
      "$mine_cpu $theirs_cpu $(echo "scale=2; $mine_cpu / $theirs_cpu" | bc)"
  done
done

echo "every feature failing one attribute, report saved (seconds, peak RSS MiB, CSV MiB)"
rm -rf "$work/saved"
read -r seconds kib _ < <(measure "$checker" --save "$work/saved" "$work/payload_failing.json" "$work/coded.gpkg")
csv=$(find "$work/saved" -name '*.csv' -exec du -m {} + | cut -f1)
echo "  $seconds $((kib / 1024)) $csv"

if command -v valgrind >/dev/null; then
  [ -e "$work/small/coded.gpkg" ] || /usr/bin/python3 "$here/make_coded.py" "$work/small" 100000
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
  }
  mine=$(instructions "$checker" "$work/small/payload.json" "$work/small/coded.gpkg")
  theirs=$(instructions "$inspector" "$work/small/coded.gpkg")
  echo "instructions, 100 000 features (layercheck, layerinspect, ratio)"
  echo "  $mine $theirs $(echo "scale=3; $mine / $theirs" | bc)"
fi
