#!/usr/bin/env bash
# Whole-process figures of the exact inspection, run by hand:
#   bench/inspect/run.sh LAYERINSPECT [WORK_FOLDER [LAYERCHECK]]
# 1. 30 GeoJSON layers x 10 MiB: layerinspect on all of them against
#    `ogrinfo -so -al` on each of the same files, three rounds side by side.
# 2. One 1 GiB GeoJSON layer: wall time and peak memory (target: 300 MiB).
# 3. One Shapefile of 1 000 000 points: wall time.
# 4. With LAYERCHECK given: checking the 30 layers against a 30-type
#    catalogue, against layerinspect on the same files (target: 1.3x).
# The files are written once into WORK_FOLDER (default: a fresh temporary
# folder, removed at the end) and read with a warm cache.
set -euo pipefail

tool=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/kartavel-inspect-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
export work
make_layers() { /usr/bin/python3 "$here/make_layers.py" "$@"; }

[ -e "$work/thirty/layer29.geojson" ] || make_layers "$work/thirty" geojson 30 10
[ -e "$work/big/layer0.geojson" ] || make_layers "$work/big" geojson 1 1024
[ -e "$work/points/points.shp" ] || make_layers "$work/points" points 1000000

# seconds of wall time and peak RSS in KiB of one run, from GNU time
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}
ogrinfo_all() {
  for f in "$work"/thirty/*.geojson; do ogrinfo -so -al "$f"; done
}

export -f ogrinfo_all
echo "30 x 10 MiB GeoJSON (seconds of wall time: layerinspect, ogrinfo -so -al, ratio)"
cat "$work"/thirty/*.geojson >/dev/null
for round in 1 2 3; do
  read -r mine _ < <(measure "$tool" "$work"/thirty/*.geojson)
  read -r theirs _ < <(measure bash -c ogrinfo_all)
  echo "  round $round: $mine $theirs $(echo "scale=2; $mine / $theirs" | bc)"
done

echo "1 GiB GeoJSON (seconds, peak RSS MiB)"
read -r seconds kib < <(measure "$tool" "$work/big/layer0.geojson")
echo "  $seconds $((kib / 1024))"

echo "1 000 000-point Shapefile (seconds, peak RSS MiB)"
read -r seconds kib < <(measure "$tool" "$work/points/points.shp")
echo "  $seconds $((kib / 1024))"

checker=${3:-}
if [ -n "$checker" ]; then
  /usr/bin/python3 - "$work/payload30.json" <<'PY'
import json, sys
attributes = [{"memberName": "id", "type": "Integer", "cardinality": "1"},
              {"memberName": "kod", "type": "CharacterString(6)", "cardinality": "1"},
              {"memberName": "nazva", "type": "CharacterString", "length": 40, "cardinality": "1"},
              {"memberName": "poverkhy", "type": "Integer", "cardinality": "0..1"},
              {"memberName": "ploshcha", "type": "Real", "cardinality": "0..1"}]
types = [{"code": "layer%d" % i, "geometry_type": "GM_Surface", "attributes": attributes} for i in range(30)]
json.dump({"meta": {"crs": "EPSG:6384"}, "types": types}, open(sys.argv[1], "w"))
PY
  echo "check of 30 x 10 MiB against 30 types (seconds of wall time: layercheck, layerinspect, ratio)"
  for round in 1 2 3; do
    read -r mine _ < <(measure "$(realpath "$checker")" "$work/payload30.json" "$work"/thirty/*.geojson)
    read -r theirs _ < <(measure "$tool" "$work"/thirty/*.geojson)
    echo "  round $round: $mine $theirs $(echo "scale=2; $mine / $theirs" | bc)"
  done
fi
