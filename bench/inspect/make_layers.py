#!/usr/bin/python3
"""Writes the benchmark's layer files into FOLDER.

  make_layers.py FOLDER geojson COUNT MIB   COUNT polygon layers of MIB MiB each
  make_layers.py FOLDER points COUNT        one Shapefile of COUNT points

The GeoJSON layers are the probe benchmark's: a named crs first, then
features with a handful of properties and a dozen vertices, as exporters
write them.
"""
import os
import subprocess
import sys

HEAD = ('{"type":"FeatureCollection","name":"buildings",'
        '"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::6384"}},"features":[')


def feature(i):
    ring = ",".join("[%d.125,5600000.375]" % (5400000 + i + p) for p in range(12))
    return ('{"type":"Feature","properties":{"id":%d,"kod":"110200","nazva":"Житлова забудова","poverkhy":5,'
            '"ploshcha":1234.5},"geometry":{"type":"Polygon","coordinates":[[%s,[5400000.125,5600000.375]]]}}'
            % (i, ring))


def geojson(path, size):
    with open(path, "wb") as out:
        out.write(HEAD.encode())
        written = len(HEAD)
        i = 0
        chunk = []
        while written < size - 1024:
            text = ("" if i == 0 else ",\n") + feature(i)
            data = text.encode()
            chunk.append(data)
            written += len(data)
            i += 1
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
        out.write(b"]}")
        out.write(b" " * (size - written - 2))


def points(folder, count):
    csv = os.path.join(folder, "points.csv")
    with open(csv, "w") as out:
        out.write("id,name,x,y\n")
        for i in range(count):
            out.write("%d,опора %d,%.3f,%.3f\n" % (i, i, 30.2 + (i % 1000) * 0.0006, 50.2 + (i // 1000) * 0.0004))
    subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", "-a_srs", "EPSG:4326",
                    "-oo", "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y",
                    os.path.join(folder, "points.shp"), csv], check=True)
    os.remove(csv)


def main():
    folder, kind = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "geojson":
        for n in range(int(sys.argv[3])):
            geojson(os.path.join(folder, "layer%d.geojson" % n), int(float(sys.argv[4]) * 1024 * 1024))
    elif kind == "points":
        points(folder, int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
