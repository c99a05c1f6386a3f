#!/usr/bin/python3
"""Every figure layerinspect prints, checked against GDAL's own reading.

Usage: reference.py LAYERINSPECT

Makes its fixtures with ogr2ogr from small GeoJSON sources in a fresh
folder, runs layerinspect once on all of them, then reads each file again
with Debian's python3-gdal and compares record by record. A table of what is
known about each fixture (driver, layers, geometry, EPSG, encoding) guards
what GDAL alone cannot: the code-page guess and the identification of a CRS
given only as WKT.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

from osgeo import gdal, ogr, osr

gdal.UseExceptions()

ZONES = {
    "type": "FeatureCollection",
    "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::5562"}},
    "features": [
        {"type": "Feature",
         "properties": {"назва": "Житлова зона", "код": 1, "площа": 12.5, "дата": "2024-01-02"},
         "geometry": {"type": "Polygon", "coordinates": [[[4300000, 5600000], [4301000, 5600000],
                                                          [4301000, 5601000], [4300000, 5600000]]]}},
        # a null value and an absent one count alike as nulls
        {"type": "Feature", "properties": {"назва": None, "код": 2},
         "geometry": {"type": "Polygon", "coordinates": [[[4302000, 5602000], [4303000, 5602000],
                                                          [4303000, 5603000], [4302000, 5602000]]]}},
        {"type": "Feature", "properties": {"код": 3, "площа": 1.0, "назва": "Громадська забудова"},
         "geometry": {"type": "Polygon", "coordinates": [[[4300500, 5600500], [4300600, 5600500],
                                                          [4300600, 5600600], [4300500, 5600500]]]}},
    ],
}

POINTS = {
    "type": "FeatureCollection",
    "features": [
        {"type": "Feature", "properties": {"name": "опора 1", "h": 12}, "geometry": {"type": "Point", "coordinates": [30.52, 50.45]}},
        {"type": "Feature", "properties": {"name": "опора 2", "h": None}, "geometry": {"type": "Point", "coordinates": [30.61, 50.40]}},
    ],
}

MIXED = {
    "type": "FeatureCollection",
    "features": [
        {"type": "Feature", "properties": {"k": "a"}, "geometry": {"type": "Point", "coordinates": [30.5, 50.4]}},
        {"type": "Feature", "properties": {"k": "bb"}, "geometry": {"type": "LineString", "coordinates": [[30.5, 50.4], [30.6, 50.5]]}},
        {"type": "Feature", "properties": {"k": None}, "geometry": None},
    ],
}


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, ensure_ascii=False)


def ogr2ogr(*args):
    subprocess.run(["ogr2ogr", *args], check=True, capture_output=True)


def make_fixtures(folder):
    """(file name, what is known of it) for every fixture; the first are sources."""
    p = lambda name: os.path.join(folder, name)
    write_json(p("zones.geojson"), ZONES)
    write_json(p("points.geojson"), POINTS)
    write_json(p("mixed.geojson"), MIXED)

    ogr2ogr("-f", "ESRI Shapefile", p("zones_utf8.shp"), p("zones.geojson"), "-lco", "ENCODING=UTF-8")
    # No .cpg but UTF-8 bytes: read as UTF-8, not taken for CP1251.
    for ext in ["shp", "shx", "dbf", "prj"]:
        with open(p("zones_utf8." + ext), "rb") as src, open(p("zones_nocpg." + ext), "wb") as dst:
            dst.write(src.read())
    # Older Ukrainian tools: CP1251 bytes, no .cpg and no code page in the DBF header.
    ogr2ogr("-f", "ESRI Shapefile", p("zones_1251.shp"), p("zones.geojson"), "-lco", "ENCODING=CP1251")
    os.remove(p("zones_1251.cpg"))
    with open(p("zones_1251.dbf"), "r+b") as dbf:
        dbf.seek(29)
        dbf.write(b"\0")
    # A CRS known only by its WKT: an ESRI .prj for the Zhytomyr local system.
    ogr2ogr("-f", "ESRI Shapefile", p("local_wkt.shp"), p("zones.geojson"), "-a_srs", "EPSG:9836",
            "-lco", "ENCODING=UTF-8")
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(9836)
    srs.MorphToESRI()
    with open(p("local_wkt.prj"), "w") as prj:
        prj.write(srs.ExportToWkt())

    # A local engineering system: no EPSG code and no way into WGS 84, yet no error.
    ogr2ogr("-f", "ESRI Shapefile", p("site.shp"), p("zones.geojson"), "-lco", "ENCODING=UTF-8")
    with open(p("site.prj"), "w") as prj:
        prj.write('LOCAL_CS["Site grid",UNIT["metre",1]]')
    ogr2ogr("-f", "GPKG", p("two.gpkg"), p("zones.geojson"), "-nln", "зони")
    ogr2ogr("-f", "GPKG", "-update", p("two.gpkg"), p("points.geojson"), "-nln", "опори")
    # Tables without a geometry column: a classifier in the GeoPackage, a plain CSV.
    with open(p("plain.csv"), "w", encoding="utf-8") as out:
        out.write("код,назва\n1,Житлова\n2,Громадська\n")
    ogr2ogr("-f", "GPKG", "-update", p("two.gpkg"), p("plain.csv"), "-nln", "довідник")
    ogr2ogr("-f", "MapInfo File", p("zones.tab"), p("zones.geojson"), "-lco", "ENCODING=CP1251")
    ogr2ogr("-f", "GML", p("zones.gml"), p("zones.geojson"))
    ogr2ogr("-f", "KML", p("points.kml"), p("points.geojson"))
    ogr2ogr("-f", "DXF", p("zones.dxf"), p("zones.geojson"))
    ogr2ogr("-f", "FlatGeobuf", p("zones.fgb"), p("zones.geojson"))
    ogr2ogr("-f", "CSV", p("points.csv"), p("points.geojson"), "-lco", "GEOMETRY=AS_WKT")
    with open(p("notes.txt"), "w") as out:
        out.write("не шар, просто нотатки\n")
    os.mkfifo(p("pipe.geojson"))

    # file -> list of expectations per layer (None: an error record)
    return [
        ("zones.geojson", [dict(driver="GeoJSON", geometry_type="Polygon", epsg=5562, encoding="UTF-8")]),
        ("mixed.geojson", [dict(driver="GeoJSON", geometry_type="Mixed", gm_type="GM_Object", epsg=4326)]),
        ("zones_utf8.shp", [dict(driver="ESRI Shapefile", geometry_type="Polygon", epsg=5562, encoding="UTF-8")]),
        ("zones_nocpg.shp", [dict(driver="ESRI Shapefile", encoding="UTF-8", first_field="назва")]),
        ("zones_1251.shp", [dict(driver="ESRI Shapefile", geometry_type="Polygon", epsg=5562, encoding="CP1251",
                                 first_field="назва")]),
        ("local_wkt.shp", [dict(driver="ESRI Shapefile", epsg=9836)]),
        ("site.shp", [dict(driver="ESRI Shapefile", epsg=None, extent_wgs84=None)]),
        ("two.gpkg", [dict(driver="GPKG", layer="зони", epsg=5562), dict(driver="GPKG", layer="опори", geometry_type="Point"),
                      dict(driver="GPKG", layer="довідник", geometry_type="None", gm_type="—", feature_count=2)]),
        ("zones.tab", [dict(driver="MapInfo File", encoding="CP1251", first_field="назва")]),
        ("zones.gml", [dict(driver="GML", feature_count=3)]),
        ("points.kml", [dict(driver="LIBKML", geometry_type="Point", epsg=4326)]),
        ("zones.dxf", [dict(driver="DXF", feature_count=3)]),
        ("zones.fgb", [dict(driver="FlatGeobuf", geometry_type="Polygon", epsg=5562)]),
        ("points.csv", [dict(driver="CSV", geometry_type="Point", feature_count=2)]),
        ("plain.csv", [dict(driver="CSV", geometry_type="None", gm_type="—", extent=None)]),
        ("notes.txt", [None]),
        ("missing.shp", [None]),
        ("pipe.geojson", [None]),
    ]


def geometry_name(kind):
    return ogr.GeometryTypeToName(ogr.GT_Flatten(kind)).replace(" ", "")


def reference_epsg(srs):
    if srs.GetAuthorityName(None) == "EPSG":
        return int(srs.GetAuthorityCode(None))
    matches = srs.FindMatches()
    if matches and matches[0][1] >= 90 and (len(matches) == 1 or matches[1][1] < matches[0][1]):
        best = matches[0][0]
        if best.GetAuthorityName(None) == "EPSG":
            return int(best.GetAuthorityCode(None))
    return None


def reference_layer(layer):
    """What GDAL reports of one layer, in the record's terms."""
    definition = layer.GetLayerDefn()
    names = [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]
    types = [definition.GetFieldDefn(i).GetTypeName() for i in range(definition.GetFieldCount())]
    declared = [{"width": d.GetWidth(), "precision": d.GetPrecision(), "nullable": bool(d.IsNullable()),
                 "alias": d.GetAlternativeName() or None}
                for d in (definition.GetFieldDefn(i) for i in range(definition.GetFieldCount()))]
    nulls = [0] * len(names)
    longest = [None] * len(names)
    kinds = set()
    count = 0
    layer.ResetReading()
    for feature in layer:
        count += 1
        for i in range(len(names)):
            if not feature.IsFieldSetAndNotNull(i):
                nulls[i] += 1
            elif definition.GetFieldDefn(i).GetType() == ogr.OFTString:
                longest[i] = max(longest[i] or 0, len(feature.GetFieldAsString(i)))
        geometry = feature.GetGeometryRef()
        if geometry is not None:
            kinds.add(geometry_name(geometry.GetGeometryType()))
    any_geometry = bool(kinds)
    figures = {
        "layer": layer.GetName(),
        "feature_count": count,
        "geometry_type": "Mixed" if len(kinds) > 1 else (kinds.pop() if kinds else "None"),
        "fields": [dict(name=n, ogr_type=t, nulls=z, max_length=m, **d)
                   for n, t, z, m, d in zip(names, types, nulls, longest, declared)],
        "crs_name": None, "epsg": None, "extent": None, "extent_wgs84": None,
    }
    if any_geometry:  # a table without geometries has no extent
        minx, maxx, miny, maxy = layer.GetExtent(force=True)
        figures["extent"] = [minx, miny, maxx, maxy]
    srs = layer.GetSpatialRef()
    if srs is not None:
        figures["crs_name"] = srs.GetName()
        figures["epsg"] = reference_epsg(srs)
        if figures["extent"]:
            source = srs.Clone()
            source.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            wgs84 = osr.SpatialReference()
            wgs84.ImportFromEPSG(4326)
            wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            try:
                transform = osr.CoordinateTransformation(source, wgs84)
                figures["extent_wgs84"] = list(transform.TransformBounds(*figures["extent"], 21))
            except (RuntimeError, TypeError):  # no transformation into WGS 84
                pass
    return figures


def close(a, b):
    if a is None or b is None:
        return a is b
    return all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-9) for x, y in zip(a, b))


GM = {"Point": "GM_Point", "MultiPoint": "GM_MultiPoint", "LineString": "GM_Curve", "MultiLineString": "GM_MultiCurve",
      "Polygon": "GM_Surface", "MultiPolygon": "GM_MultiSurface", "None": None}
KEYS = ["path", "filename", "layer", "driver", "feature_count", "geometry_type", "gm_type", "crs_name", "epsg",
        "extent", "extent_wgs84", "encoding", "fields", "alias", "stamp", "note", "error"]
FIELD_KEYS = ["name", "type", "ogr_type", "nulls", "max_length", "alias", "width", "precision", "nullable", "domain"]


def main():
    tool = sys.argv[1]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="kartavel-inspect-") as folder:
        fixtures = make_fixtures(folder)
        paths = [os.path.join(folder, name) for name, _ in fixtures]
        # A FIFO nobody writes to would block a reader for ever.
        run = subprocess.run([tool, *paths], capture_output=True, timeout=120)
        check(run.returncode == 0, "layerinspect exit status %d" % run.returncode)
        check(run.stderr == b"", "layerinspect wrote to stderr: %r" % run.stderr[:300])
        text = run.stdout.decode("utf-8")
        check("\\u" not in text, "non-ASCII written as \\u escapes")
        records = json.loads(text)
        expected_layers = [(path, known) for path, (_, layers) in zip(paths, fixtures) for known in layers]
        check(len(records) == len(expected_layers), "%d records for %d layers" % (len(records), len(expected_layers)))

        for record, (path, known) in zip(records, expected_layers):
            name = os.path.basename(path)
            where = lambda what: "%s/%s: %s" % (name, record.get("layer"), what)
            check(list(record) == KEYS, where("keys %s" % list(record)))
            check(record["path"] == path and record["filename"] == name, where("path/filename"))
            if known is None:
                check(isinstance(record["error"], str) and record["error"] and record["feature_count"] is None,
                      where("expected an error record, got %r" % record))
                continue
            check(record["error"] is None, where("error %r" % record["error"]))
            for key, value in known.items():
                if key == "first_field":
                    check(record["fields"][0]["name"] == value, where("first field %r" % record["fields"][0]["name"]))
                else:
                    check(record[key] == value, where("%s is %r, expected %r" % (key, record[key], value)))

            options = ["ENCODING=" + record["encoding"]] if record["driver"] == "ESRI Shapefile" else []
            dataset = gdal.OpenEx(path, gdal.OF_VECTOR, open_options=options)
            check(dataset.GetDriver().ShortName == record["driver"], where("driver"))
            layer = dataset.GetLayerByName(record["layer"])
            reference = reference_layer(layer)
            for key in ["layer", "feature_count", "geometry_type", "crs_name", "epsg"]:
                check(record[key] == reference[key], where("%s: %r, GDAL says %r" % (key, record[key], reference[key])))
            spatial = layer.GetLayerDefn().GetGeomFieldCount() > 0
            check(record["gm_type"] == (GM.get(record["geometry_type"], "GM_Object") if spatial else "—"),
                  where("gm_type %r" % record["gm_type"]))
            size = os.stat(path).st_size
            check(record["stamp"] is not None and record["stamp"]["size_bytes"] == size, where("stamp %r" % record["stamp"]))
            check(close(record["extent"], reference["extent"]), where("extent %r vs %r" % (record["extent"], reference["extent"])))
            check(close(record["extent_wgs84"], reference["extent_wgs84"]),
                  where("extent_wgs84 %r vs %r" % (record["extent_wgs84"], reference["extent_wgs84"])))
            check([f["name"] for f in record["fields"]] == [f["name"] for f in reference["fields"]], where("field names"))
            for mine, theirs in zip(record["fields"], reference["fields"]):
                check(list(mine) == FIELD_KEYS, where("field keys"))
                for key in ["ogr_type", "nulls", "max_length", "width", "precision", "nullable", "alias"]:
                    check(mine[key] == theirs[key], where("field %s %s: %r, GDAL says %r" % (mine["name"], key, mine[key], theirs[key])))

        # The Cyrillic fixture's values read as the planner wrote them.
        by_file = {os.path.basename(r["path"]): r for r in records}
        lengths = {f["name"]: f["max_length"] for f in by_file["zones_1251.shp"]["fields"]}
        check(lengths.get("назва") == len("Громадська забудова"), "CP1251 text length %r" % lengths)
        zones = {f["name"]: f for f in by_file["zones.geojson"]["fields"]}
        check(zones["назва"]["nulls"] == 1 and zones["площа"]["nulls"] == 1 and zones["дата"]["nulls"] == 2,
              "null and unset GeoJSON properties %r" % zones)
        check([zones[n]["type"] for n in ["назва", "код", "площа", "дата"]] == ["CharacterString", "Integer", "Real", "Date"],
              "ISO 19103 value types %r" % zones)
        # Reading leaves nothing behind beside the files (GML would write a .gfs).
        made = sorted(os.listdir(folder))
        check(not any(n.endswith(".gfs") for n in made), "files written beside the fixtures: %r" % made)

    for failure in failures:
        print("FAIL", failure)
    print("%d records checked, %d failures" % (len(records), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
