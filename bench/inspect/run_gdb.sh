#!/usr/bin/env bash
# File Geodatabase figures of the exact inspection, run by hand on a Release
# build:
#   bench/inspect/run_gdb.sh BUILD_DIR [WORK_FOLDER]
# BUILD_DIR holds tools/layerinspect, bench/inspect/gdal_walk and
# bench/inspect/schema_bench.
# 1. A GDB of 1 000 000 features over 20 layers: layerinspect against the
#    bare GDAL walk of the same features (target: 1.3x) and against
#    `ogrinfo -so -al`, five rounds, best of each.
# 2. A GDB of about 1 GiB (500 000 polygons of 100 vertices, long notes): wall time and
#    peak memory (target: 300 MiB).
# 3. Template databases of 150 layers, 2 000 fields and 200 domains (.gdb and
#    .gpkg): the schema-only reading open_template does, in-process.
# Times are given as wall and as CPU (user + system) seconds: on a shared
# machine the CPU time is the steadier measure. The databases are written
# once into WORK_FOLDER (default: a fresh temporary folder, removed at the
# end; they take about 1.3 GiB and several minutes) and read warm.
set -euo pipefail

build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/kartavel-gdb-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
inspect=$build/tools/layerinspect
walk=$build/bench/inspect/gdal_walk
python=/usr/bin/python3

[ -e "$work/million.gdb" ] || $python "$here/make_gdb.py" "$work/million.gdb" 1000000 20
[ -e "$work/big.gdb" ] || $python "$here/make_gdb.py" "$work/big.gdb" 500000 20 100 700
[ -e "$work/template.gdb" ] || $python "$here/make_template.py" "$work/template.gdb"
[ -e "$work/template.gpkg" ] || $python "$here/make_template.py" "$work/template.gpkg"

# "wall cpu peak_kib" of one run, from GNU time
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  read -r wall user system kib < "$work/time.txt"
  echo "$wall $(echo "$user + $system" | bc) $kib"
}
best() { sort -n | head -1; }

echo "1 000 000 features over 20 layers ($(du -sh "$work/million.gdb" | cut -f1))"
cat "$work"/million.gdb/* >/dev/null
: > "$work/rounds.txt"
for round in 1 2 3 4 5; do
  read -r w1 c1 _ < <(measure "$walk" "$work/million.gdb")
  read -r w2 c2 _ < <(measure "$inspect" "$work/million.gdb")
  read -r w3 c3 _ < <(measure ogrinfo -so -al "$work/million.gdb")
  echo "  round $round: walk ${w1}s (cpu $c1), layerinspect ${w2}s (cpu $c2), ogrinfo -so -al ${w3}s (cpu $c3)"
  echo "$w1 $c1 $w2 $c2 $w3 $c3" >> "$work/rounds.txt"
done
column() { awk "{print \$$1}" "$work/rounds.txt" | best; }
walk_wall=$(column 1) walk_cpu=$(column 2) mine_wall=$(column 3) mine_cpu=$(column 4)
info_wall=$(column 5) info_cpu=$(column 6)
echo "  best: walk ${walk_wall}s / cpu $walk_cpu; layerinspect ${mine_wall}s / cpu $mine_cpu; ogrinfo ${info_wall}s / cpu $info_cpu"
echo "  layerinspect / walk: wall $(echo "scale=2; $mine_wall / $walk_wall" | bc), cpu $(echo "scale=2; $mine_cpu / $walk_cpu" | bc) (target 1.3)"
echo "  layerinspect / ogrinfo -so -al: wall $(echo "scale=1; $mine_wall / $info_wall" | bc), cpu $(echo "scale=1; $mine_cpu / $info_cpu" | bc)"

echo "about 1 GiB ($(du -sh "$work/big.gdb" | cut -f1)): seconds, cpu seconds, peak RSS MiB"
cat "$work"/big.gdb/* >/dev/null
read -r wall cpu kib < <(measure "$walk" "$work/big.gdb")
echo "  walk:         $wall $cpu $((kib / 1024))"
read -r wall cpu kib < <(measure "$inspect" "$work/big.gdb")
echo "  layerinspect: $wall $cpu $((kib / 1024)) (target 300)"

echo "template of 150 layers, 2 000 fields, 200 domains: schema read in-process"
for template in template.gdb template.gpkg; do
  "$build/bench/inspect/schema_bench" --benchmark_min_time=2 "$work/$template" 2>/dev/null | grep BM_ReadSchema |
    sed "s/^BM_ReadSchema/  $template/"
done
