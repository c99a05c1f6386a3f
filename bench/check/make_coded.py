#!/usr/bin/python3
"""Writes the value check's benchmark data into FOLDER:

  make_coded.py FOLDER FEATURES [gdb]

coded.gpkg: one point layer "ділянки" of FEATURES features with 20 fields,
each bound to a coded domain (10 integer fields of 20 codes, 10 text fields
of 30 six-digit codes), every value listed; with "gdb" also coded.gdb, the
same layer copied by ogr2ogr -f OpenFileGDB (domains go with it).
payload.json: the catalogue of that layer, each attribute listing its
domain's codes; payload_failing.json: the same, but the first text
attribute lists none of the values used, so every feature fails it.
"""
import csv
import json
import os
import subprocess
import sys

from osgeo import gdal, ogr

INTEGER_FIELDS = ["ціле%d" % i for i in range(10)]
TEXT_FIELDS = ["код%d" % i for i in range(10)]
INTEGER_CODES = list(range(1, 21))
TEXT_CODES = ["%06d" % (110100 + 100 * i) for i in range(30)]


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    gdal.UseExceptions()
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["x", "y"] + INTEGER_FIELDS + TEXT_FIELDS)
        for n in range(count):
            writer.writerow(["%.5f" % (30.2 + (n % 1000) * 0.0006), "%.5f" % (50.2 + (n // 1000) * 0.0004)] +
                            [INTEGER_CODES[(n + i) % len(INTEGER_CODES)] for i in range(10)] +
                            [TEXT_CODES[(n * 7 + i) % len(TEXT_CODES)] for i in range(10)])

    gpkg = os.path.join(folder, "coded.gpkg")
    if os.path.exists(gpkg):
        os.remove(gpkg)
    source = gdal.GetDriverByName("GPKG").Create(gpkg, 0, 0, 0, gdal.GDT_Unknown)
    source.AddFieldDomain(ogr.CreateCodedFieldDomain("цілі", "", ogr.OFTInteger, ogr.OFSTNone,
                                                     {str(c): "значення %d" % c for c in INTEGER_CODES}))
    source.AddFieldDomain(ogr.CreateCodedFieldDomain("коди", "", ogr.OFTString, ogr.OFSTNone,
                                                     {c: "вид %s" % c for c in TEXT_CODES}))
    srs = gdal.osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = source.CreateLayer("ділянки", srs, ogr.wkbPoint)
    for name in INTEGER_FIELDS + TEXT_FIELDS:
        field = ogr.FieldDefn(name, ogr.OFTInteger if name in INTEGER_FIELDS else ogr.OFTString)
        if name in TEXT_FIELDS:
            field.SetWidth(6)
        field.SetDomainName("цілі" if name in INTEGER_FIELDS else "коди")
        layer.CreateField(field)
    source = None
    subprocess.run(["ogr2ogr", "-append", "-nln", "ділянки", "-oo", "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y",
                    "-oo", "AUTODETECT_TYPE=YES", "-gt", "65536", gpkg, rows], check=True)
    os.remove(rows)
    if len(sys.argv) > 3 and sys.argv[3] == "gdb":
        gdb = os.path.join(folder, "coded.gdb")
        subprocess.run(["rm", "-rf", gdb], check=True)
        subprocess.run(["ogr2ogr", "-f", "OpenFileGDB", gdb, gpkg], check=True)

    def attribute(name, codes):
        return {"memberName": name, "type": "Integer" if name in INTEGER_FIELDS else "CharacterString",
                "cardinality": "1", "values": [{"code": str(c), "label": "", "definition": ""} for c in codes]}

    def payload(failing):
        attributes = [attribute(name, INTEGER_CODES) for name in INTEGER_FIELDS]
        attributes += [attribute(name, ["999999"] if failing and i == 0 else TEXT_CODES)
                       for i, name in enumerate(TEXT_FIELDS)]
        return {"meta": {"crs": "EPSG:4326", "city": "Бенчмарк"},
                "types": [{"code": "ділянки", "geometry_type": "GM_Point", "attributes": attributes}]}

    for name, failing in (("payload.json", False), ("payload_failing.json", True)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            json.dump(payload(failing), out, ensure_ascii=False)


if __name__ == "__main__":
    main()
