#!/usr/bin/python3
"""Writes a File Geodatabase for the inspection benchmarks.

  make_gdb.py PATH.gdb FEATURES LAYERS [VERTICES [NOTE]]

FEATURES polygons spread evenly over LAYERS feature classes, each polygon a
ring of VERTICES points (default 12), with the attributes a planning
database carries: a code under a coded-value domain, a name, a storey count
under a range domain, an area, a date, and with NOTE > 0 a note of NOTE
Cyrillic letters. The geodatabase packs coordinates tightly: about 1 GiB
takes 500 000 features of 100 vertices with a note of 700 letters. The rows
are written as GeoJSON text sequences and loaded by ogr2ogr.
"""
import os
import subprocess
import sys
import tempfile

from osgeo import gdal, ogr

gdal.UseExceptions()

NOTE = "Примітка щодо ділянки: " * 100
KINDS = [("110100", "Житлова садибна"), ("110200", "Житлова багатоквартирна"), ("120100", "Громадська"),
         ("130100", "Виробнича"), ("140100", "Рекреаційна"), ("150100", "Транспортна")]


def feature(i, vertices, note):
    x0, y0 = 300000 + (i % 1000) * 40.0, 5560000 + (i // 1000 % 1000) * 40.0
    ring = ",".join("[%.3f,%.3f]" % (x0 + 15 * (1 + (p % 2)) * ((p * 7919) % 13 - 6) / 6.0,
                                     y0 + 15 * (1 + (p % 3)) * ((p * 104729) % 11 - 5) / 5.0) for p in range(vertices))
    first = ring.split("],", 1)[0] + "]"
    kind = KINDS[i % len(KINDS)][0]
    return ('{"type":"Feature","properties":{"kod":"%s","nazva":"Ділянка %d","poverkhy":%d,"ploshcha":%.2f,'
            '"data":"2024-%02d-%02d"%s},"geometry":{"type":"Polygon","coordinates":[[%s,%s]]}}\n'
            % (kind, i, 1 + i % 25, 100 + (i % 5000) * 1.25, 1 + i % 12, 1 + i % 28,
               ',"prymitka":"%s"' % NOTE[i % 7:i % 7 + note] if note else "", ring, first))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    path, features, layers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    vertices = int(sys.argv[4]) if len(sys.argv) > 4 else 12
    note = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    per_layer = features // layers
    with tempfile.TemporaryDirectory(prefix="kartavel-gdb-") as scratch:
        for n in range(layers):
            source = os.path.join(scratch, "layer%d.geojsonl" % n)
            with open(source, "w", encoding="utf-8") as out:
                start = n * per_layer
                for chunk in range(start, start + per_layer, 10000):
                    out.write("".join(feature(i, vertices, note) for i in range(chunk, min(chunk + 10000, start + per_layer))))
            args = ["ogr2ogr", "-f", "OpenFileGDB", "-a_srs", "EPSG:6384", "-nln", "shar%02d" % n,
                    "-nlt", "MULTIPOLYGON"]
            if n:
                args.append("-update")
            subprocess.run(args + [path, source], check=True)
            os.remove(source)
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    ds.AddFieldDomain(ogr.CreateCodedFieldDomain("kod_zony", "Види зон", ogr.OFTString, ogr.OFSTNone, dict(KINDS)))
    ds.AddFieldDomain(ogr.CreateRangeFieldDomain("poverkhy", "Поверховість", ogr.OFTInteger, ogr.OFSTNone,
                                                 1, True, 40, True))
    for n in range(ds.GetLayerCount()):
        layer = ds.GetLayer(n)
        for name, domain in [("kod", "kod_zony"), ("poverkhy", "poverkhy")]:
            index = layer.GetLayerDefn().GetFieldIndex(name)
            field = ogr.FieldDefn(name, layer.GetLayerDefn().GetFieldDefn(index).GetType())
            field.SetDomainName(domain)
            layer.AlterFieldDefn(index, field, ogr.ALTER_DOMAIN_FLAG)
    ds = None


if __name__ == "__main__":
    main()
