#!/usr/bin/python3
"""Writes an empty template database, as a ministry hands one to a bureau.

  make_template.py PATH [LAYERS [FIELDS [DOMAINS]]]

PATH ends in .gdb (File Geodatabase) or .gpkg (GeoPackage). Defaults: 150
layers (one in eight a classifier table without geometry), 2 000 fields
spread over them, 200 domains (coded-value lists of 3 to 60 codes, and one
in ten a range) of which every field named "*_kod" or "*_kilk" takes one.
Layers and fields carry Ukrainian aliases (layer aliases: the File
Geodatabase's AliasName, the GeoPackage's identifier), text fields declared
widths, some fields are not nullable. The same arguments give the same
database. Needs Debian's python3-gdal.
"""
import os
import random
import sys

from osgeo import gdal, ogr, osr

gdal.UseExceptions()

THEMES = ["Функціональні зони", "Будівлі", "Земельні ділянки", "Червоні лінії", "Вулиці", "Мережі водопостачання",
          "Мережі каналізації", "Електромережі", "Газопроводи", "Зелені насадження", "Охоронні зони", "Об'єкти спадщини",
          "Планувальні обмеження", "Території ризику", "Рекреаційні зони", "Транспортні вузли"]
WORDS = ["житлова", "громадська", "виробнича", "рекреаційна", "охоронна", "транспортна", "інженерна", "ландшафтна",
         "садибна", "багатоквартирна", "комунальна", "змішана", "курортна", "лікувальна", "освітня", "спортивна"]
GEOMETRIES = [ogr.wkbMultiPolygon, ogr.wkbMultiLineString, ogr.wkbPoint, ogr.wkbMultiPolygon]


def spread(total, parts):
    base, extra = divmod(total, parts)
    return [base + (1 if i < extra else 0) for i in range(parts)]


def domains(ds, count, rng):
    """count domains; their names and kinds, in creation order."""
    made = []
    for d in range(count):
        name = "dom_%03d" % d
        if d % 10 == 9:
            low = rng.randint(0, 10)
            ds.AddFieldDomain(ogr.CreateRangeFieldDomain(name, "Межі %d" % d, ogr.OFTInteger, ogr.OFSTNone,
                                                         low, True, low + rng.randint(5, 500), True))
            made.append((name, "range"))
        else:
            codes = rng.randint(3, 60)
            values = {"%02d%02d" % (d % 100, c): "%s %d" % (WORDS[(d + c) % len(WORDS)].capitalize(), c + 1)
                      for c in range(codes)}
            ds.AddFieldDomain(ogr.CreateCodedFieldDomain(name, "Класифікатор %d" % d, ogr.OFTString, ogr.OFSTNone,
                                                         values))
            made.append((name, "coded"))
    return made


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    layers = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    fields = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    domain_count = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    driver = "OpenFileGDB" if path.lower().endswith(".gdb") else "GPKG"
    if os.path.exists(path):
        sys.exit("%s exists" % path)
    rng = random.Random(19)
    ds = gdal.GetDriverByName(driver).Create(path, 0, 0, 0, gdal.GDT_Unknown)
    made = domains(ds, domain_count, rng)
    coded = [name for name, kind in made if kind == "coded"]
    ranged = [name for name, kind in made if kind == "range"]
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(6384)
    next_coded = next_range = 0
    for n, count in enumerate(spread(fields, layers)):
        table = n % 8 == 7
        alias = "%s %d" % (THEMES[n % len(THEMES)], n // len(THEMES) + 1)
        option = "LAYER_ALIAS=" if driver == "OpenFileGDB" else "IDENTIFIER="
        layer = ds.CreateLayer("tab%03d" % n if table else "shar%03d" % n, None if table else srs,
                               ogr.wkbNone if table else GEOMETRIES[n % len(GEOMETRIES)], [option + alias])
        for f in range(count):
            role = f % 5
            if role == 0:
                field = ogr.FieldDefn("p%02d_kod" % f, ogr.OFTString)
                field.SetWidth(10)
                field.SetDomainName(coded[next_coded % len(coded)])
                next_coded += 1
                field.SetNullable(f != 0)
            elif role == 1:
                field = ogr.FieldDefn("p%02d_nazva" % f, ogr.OFTString)
                field.SetWidth(rng.choice([50, 100, 254]))
            elif role == 2:
                field = ogr.FieldDefn("p%02d_kilk" % f, ogr.OFTInteger)
                if ranged:
                    field.SetDomainName(ranged[next_range % len(ranged)])
                    next_range += 1
            elif role == 3:
                field = ogr.FieldDefn("p%02d_ploshcha" % f, ogr.OFTReal)
            else:
                field = ogr.FieldDefn("p%02d_data" % f, ogr.OFTDate)
            field.SetAlternativeName("Поле %d шару «%s»" % (f + 1, alias))
            layer.CreateField(field)
    ds = None


if __name__ == "__main__":
    main()
