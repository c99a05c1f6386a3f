#!/usr/bin/python3
"""File Geodatabases, domains and damaged input, through layerinspect.

Usage: geodatabase.py LAYERINSPECT

Makes its fixtures in a fresh folder with ogr2ogr and Debian's python3-gdal,
runs layerinspect once over all of them (exact pass) and once with --schema,
and checks:
- a .gdb folder gives one record per layer and table, GDB_* tables never,
  its path is the folder, its stamp sums the folder's files;
- every declared figure (width, precision, nullable, alias, domain) against
  GDAL's own reading, and the layer aliases GDAL 3.6 does not read;
- the schema-only reading gives the same declarations without a feature pass;
- a table of damaged inputs: each gives a clear Ukrainian error record or a
  record with a note, and nothing crashes or hangs.
"""
import json
import math
import os
import sqlite3
import subprocess
import sys
import tempfile

from osgeo import gdal, ogr, osr

gdal.UseExceptions()

ZONES = {
    "type": "FeatureCollection",
    "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::6384"}},
    "features": [
        {"type": "Feature", "properties": {"vyd": "Ж", "poverkhy": 5, "nazva": "Житлова зона"},
         "geometry": {"type": "Polygon", "coordinates": [[[310000, 5560000], [311000, 5560000], [311000, 5561000],
                                                          [310000, 5560000]]]}},
        {"type": "Feature", "properties": {"vyd": "Г", "poverkhy": None, "nazva": None},
         "geometry": {"type": "Polygon", "coordinates": [[[312000, 5562000], [313000, 5562000], [313000, 5563000],
                                                          [312000, 5562000]]]}},
    ],
}

# Codes deliberately out of alphabetical order: the domain's order must hold.
ZONE_KINDS = [("Ж", "Житлова"), ("В", "Виробнича"), ("Г", "Громадська"), ("Р", "Рекреаційна")]


def ogr2ogr(*args):
    subprocess.run(["ogr2ogr", *args], check=True, capture_output=True)


def create(driver, path):
    return gdal.GetDriverByName(driver).Create(path, 0, 0, 0, gdal.GDT_Unknown)


def coded(name, description, pairs, field_type=ogr.OFTString):
    return ogr.CreateCodedFieldDomain(name, description, field_type, ogr.OFSTNone, dict(pairs))


def make_plan_gdb(path):
    """The delivery database: a feature class with domains and aliases, one in a
    feature dataset, and a classifier table."""
    ds = create("OpenFileGDB", path)
    ds.AddFieldDomain(coded("vyd_zony", "Види функціональних зон", ZONE_KINDS))
    ds.AddFieldDomain(ogr.CreateRangeFieldDomain("poverkhovist", "Поверховість", ogr.OFTInteger, ogr.OFSTNone,
                                                 1, True, 40, True))
    ds.AddFieldDomain(ogr.CreateRangeFieldDomain("chastka", "Частка", ogr.OFTReal, ogr.OFSTNone,
                                                 0.0, True, 1.0, True))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(6384)
    zones = ds.CreateLayer("zony", srs, ogr.wkbMultiPolygon, ["LAYER_ALIAS=Функціональні зони"])
    for name, kind, width, domain, alias, nullable in [
            ("vyd", ogr.OFTString, 2, "vyd_zony", "Вид зони", False),
            ("poverkhy", ogr.OFTInteger, 0, "poverkhovist", None, True),
            ("nazva", ogr.OFTString, 100, None, "Назва", True)]:
        field = ogr.FieldDefn(name, kind)
        field.SetWidth(width)
        field.SetNullable(nullable)
        if domain:
            field.SetDomainName(domain)
        if alias:
            field.SetAlternativeName(alias)
        zones.CreateField(field)
    for source in ZONES["features"]:
        feature = ogr.Feature(zones.GetLayerDefn())
        for key, value in source["properties"].items():
            if value is not None:
                feature[key] = value
        feature.SetGeometry(ogr.ForceToMultiPolygon(ogr.CreateGeometryFromJson(json.dumps(source["geometry"]))))
        zones.CreateFeature(feature)
    lines = ds.CreateLayer("merezhi", srs, ogr.wkbMultiLineString,
                           ["FEATURE_DATASET=Infrastruktura", "LAYER_ALIAS=Інженерні мережі"])
    kind = ogr.FieldDefn("typ", ogr.OFTString)
    kind.SetWidth(20)
    kind.SetAlternativeName("Тип мережі")
    lines.CreateField(kind)
    share = ogr.FieldDefn("chastka", ogr.OFTReal)
    share.SetDomainName("chastka")
    lines.CreateField(share)
    table = ds.CreateLayer("klasyfikator", None, ogr.wkbNone, ["LAYER_ALIAS=Класифікатор зон"])
    table.CreateField(ogr.FieldDefn("kod", ogr.OFTString))
    table.CreateField(ogr.FieldDefn("nazva", ogr.OFTString))
    row = ogr.Feature(table.GetLayerDefn())
    row["kod"], row["nazva"] = "Ж", "Житлова"
    table.CreateFeature(row)
    ds = None


def make_plan_gpkg(path):
    """A GeoPackage with every kind of domain, an identifier and an attribute table."""
    ds = create("GPKG", path)
    ds.AddFieldDomain(coded("vyd_zony", "Види функціональних зон", ZONE_KINDS))
    ds.AddFieldDomain(ogr.CreateGlobFieldDomain("kod_katottg", "Код КАТОТТГ", ogr.OFTString, ogr.OFSTNone,
                                                "UA[0-9]*"))
    ds.AddFieldDomain(ogr.CreateRangeFieldDomain("ploshcha", "Площа, га", ogr.OFTReal, ogr.OFSTNone,
                                                 0.5, False, 1e9, False))
    layer = ds.CreateLayer("zony", None, ogr.wkbPolygon, ["IDENTIFIER=Функціональні зони"])
    for name, domain in [("vyd", "vyd_zony"), ("katottg", "kod_katottg"), ("ploshcha", "ploshcha")]:
        field = ogr.FieldDefn(name, ogr.OFTReal if name == "ploshcha" else ogr.OFTString)
        field.SetDomainName(domain)
        layer.CreateField(field)
    ds.CreateLayer("dovidnyk", None, ogr.wkbNone).CreateField(ogr.FieldDefn("kod", ogr.OFTInteger))
    ds = None
    # An area has no upper bound (python-gdal 3.6 cannot say so itself).
    with sqlite3.connect(path) as db:
        db.execute("UPDATE gpkg_data_column_constraints SET max = NULL WHERE constraint_name = 'ploshcha'")


def reference_domain(ds, name):
    """What GDAL says of a domain, in the record's terms (None when it has none)."""
    domain = ds.GetFieldDomain(name)
    if domain is None:
        return None
    out = {"name": domain.GetName(), "description": domain.GetDescription(),
           "kind": {ogr.OFDT_CODED: "coded", ogr.OFDT_RANGE: "range", ogr.OFDT_GLOB: "glob"}[domain.GetDomainType()]}
    if out["kind"] == "coded":
        out["values"] = [{"code": c, "label": v or ""} for c, v in domain.GetEnumeration().items()]
    elif out["kind"] == "range":
        low, high = domain.GetMinAsDouble(), domain.GetMaxAsDouble()
        out["min"] = low if math.isfinite(low) else None
        out["max"] = high if math.isfinite(high) else None
        out["min_inclusive"] = out["min"] is not None and domain.IsMinInclusive()
        out["max_inclusive"] = out["max"] is not None and domain.IsMaxInclusive()
    else:
        out["glob"] = domain.GetGlob()
    return out


def folder_size(path):
    return sum(os.stat(os.path.join(path, n)).st_size for n in os.listdir(path)
               if os.path.isfile(os.path.join(path, n)))


# ---- damaged input: (name, how it is made, what the planner must see) -------
# Expectations: "error" (one record, an error), ("layer_error", layer) (that
# layer's record is an error, the others are read), ("note", text) (a record
# whose note holds text), "readable" (read, or a clear error; no crash).

def truncated_table(folder):
    path = os.path.join(folder, "truncated.gdb")
    ogr2ogr("-f", "OpenFileGDB", path, os.path.join(folder, "zones.geojson"), "-nln", "zony")
    ogr2ogr("-f", "OpenFileGDB", "-update", path, os.path.join(folder, "zones.geojson"), "-nln", "tsili")
    table = table_file(path, "zony")
    with open(table, "r+b") as f:
        f.truncate(os.path.getsize(table) // 2)
    return path


def table_file(gdb, layer):
    """The .gdbtable of a layer: its row number in GDB_SystemCatalog, in hex."""
    ds = gdal.OpenEx(gdb, gdal.OF_VECTOR)
    catalog = ds.GetLayerByName("GDB_SystemCatalog")
    for row in catalog:
        if row["Name"] == layer:
            return os.path.join(gdb, "a%08x.gdbtable" % row.GetFID())
    raise KeyError(layer)


def missing_index(folder):
    path = os.path.join(folder, "no_index.gdb")
    ogr2ogr("-f", "OpenFileGDB", path, os.path.join(folder, "zones.geojson"), "-nln", "zony")
    os.remove(table_file(path, "zony")[:-len("gdbtable")] + "gdbtablx")
    return path


def damaged_catalog(folder):
    path = os.path.join(folder, "no_catalog.gdb")
    ogr2ogr("-f", "OpenFileGDB", path, os.path.join(folder, "zones.geojson"), "-nln", "zony")
    with open(os.path.join(path, "a00000001.gdbtable"), "r+b") as f:
        f.truncate(100)
    return path


def missing_domain(folder):
    path = os.path.join(folder, "missing_domain.gdb")
    ds = create("OpenFileGDB", path)
    ds.AddFieldDomain(coded("vyd_zony", "", ZONE_KINDS))
    layer = ds.CreateLayer("zony", None, ogr.wkbPoint)
    field = ogr.FieldDefn("vyd", ogr.OFTString)
    field.SetDomainName("vyd_zony")
    layer.CreateField(field)
    ds.DeleteFieldDomain("vyd_zony")  # the field still names it
    ds = None
    return path


def many_codes(folder):
    # GDAL 3.6 writes a geodatabase domain of 100 000 codes in minutes, so the
    # list goes into a GeoPackage's constraint table directly.
    path = os.path.join(folder, "many_codes.gpkg")
    ds = create("GPKG", path)
    ds.AddFieldDomain(coded("katottg", "Кодифікатор", [("UA00000000", "Україна")]))
    layer = ds.CreateLayer("gromady", None, ogr.wkbPoint)
    field = ogr.FieldDefn("kod", ogr.OFTString)
    field.SetDomainName("katottg")
    layer.CreateField(field)
    ds = None
    with sqlite3.connect(path) as db:
        db.executemany("INSERT INTO gpkg_data_column_constraints (constraint_name, constraint_type, value, description)"
                       " VALUES ('katottg', 'enum', ?, ?)",
                       (("UA%08d" % i, "Громада %d" % i) for i in range(1, 100000)))
    return path


def constraint_nowhere(folder):
    path = os.path.join(folder, "nowhere.gpkg")
    ds = create("GPKG", path)
    ds.AddFieldDomain(coded("vyd_zony", "", ZONE_KINDS))
    layer = ds.CreateLayer("zony", None, ogr.wkbPoint)
    field = ogr.FieldDefn("vyd", ogr.OFTString)
    field.SetDomainName("vyd_zony")
    layer.CreateField(field)
    ds = None
    with sqlite3.connect(path) as db:
        db.execute("UPDATE gpkg_data_columns SET constraint_name = 'немає такого'")
        db.execute("INSERT INTO gpkg_data_columns (table_name, column_name, constraint_name)"
                   " VALUES ('немає_таблиці', 'поле', 'vyd_zony')")
    return path


def fifo_inside(folder):
    path = os.path.join(folder, "fifo.gdb")
    ogr2ogr("-f", "OpenFileGDB", path, os.path.join(folder, "zones.geojson"), "-nln", "zony")
    os.mkfifo(os.path.join(path, "a00000099.gdbtable"))
    return path


def thousands_of_files(folder):
    path = os.path.join(folder, "crowded.gdb")
    os.mkdir(path)
    for i in range(10000):
        with open(os.path.join(path, "f%05d.txt" % i), "w") as f:
            f.write("x")
    return path


def plain_folder(folder):
    path = os.path.join(folder, "plain_folder")
    os.mkdir(path)
    return path


DAMAGE = [
    ("truncated .gdbtable", truncated_table, ("layer_error", "zony")),
    ("missing .gdbtablx", missing_index, "readable"),
    ("damaged system catalogue", damaged_catalog, "error"),
    ("field naming a missing domain", missing_domain, ("note", "«vyd_zony», якого в наборі немає")),
    ("100 000 codes", many_codes, ("note", "прочитано не повністю")),
    ("constraint pointing nowhere", constraint_nowhere, ("note", "«немає такого», якого в наборі немає")),
    ("FIFO inside a .gdb", fifo_inside, "error"),
    (".gdb of 10 000 other files", thousands_of_files, "error"),
    ("folder that is not a .gdb", plain_folder, "error"),
]


def is_ukrainian(text):
    return isinstance(text, str) and any("а" <= c <= "я" or c in "іїєґ" for c in text.lower())


def run(tool, *args):
    # A FIFO nobody writes to would block a reader for ever.
    done = subprocess.run([tool, *args], capture_output=True, timeout=300)
    return done.returncode, done.stderr, json.loads(done.stdout.decode("utf-8"))


def main():
    tool = sys.argv[1]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="kartavel-gdb-") as folder:
        with open(os.path.join(folder, "zones.geojson"), "w", encoding="utf-8") as out:
            json.dump(ZONES, out, ensure_ascii=False)
        gdb = os.path.join(folder, "plan.gdb")
        gpkg = os.path.join(folder, "plan.gpkg")
        make_plan_gdb(gdb)
        make_plan_gpkg(gpkg)
        damaged = [(name, make(folder), expected) for name, make, expected in DAMAGE]

        # A trailing slash names the same folder.
        status, stderr, records = run(tool, gdb + "/", gpkg)
        check(status == 0 and stderr == b"", "exit %d, stderr %r" % (status, stderr[:300]))
        _, _, schema = run(tool, "--schema", gdb, gpkg)

        by_layer = {(os.path.basename(r["path"]), r["layer"]): r for r in records}
        check(sorted(by_layer) == [("plan.gdb", "klasyfikator"), ("plan.gdb", "merezhi"), ("plan.gdb", "zony"),
                                   ("plan.gpkg", "dovidnyk"), ("plan.gpkg", "zony")],
              "layers %r" % sorted(by_layer))
        check(not any(r["layer"].upper().startswith("GDB_") for r in records), "system tables listed")
        zones = by_layer[("plan.gdb", "zony")]
        check(zones["path"] == gdb and zones["filename"] == "plan.gdb", "gdb path %r" % zones["path"])
        check(zones["driver"] == "OpenFileGDB" and zones["feature_count"] == 2 and zones["epsg"] == 6384,
              "gdb layer figures %r" % {k: zones[k] for k in ("driver", "feature_count", "epsg")})
        check(zones["stamp"]["size_bytes"] == folder_size(gdb), "gdb stamp %r" % zones["stamp"])
        aliases = {key: r["alias"] for key, r in by_layer.items()}
        check(aliases == {("plan.gdb", "zony"): "Функціональні зони", ("plan.gdb", "merezhi"): "Інженерні мережі",
                          ("plan.gdb", "klasyfikator"): "Класифікатор зон", ("plan.gpkg", "zony"): "Функціональні зони",
                          ("plan.gpkg", "dovidnyk"): None}, "layer aliases %r" % aliases)
        for key in [("plan.gdb", "klasyfikator"), ("plan.gpkg", "dovidnyk")]:
            check((by_layer[key]["geometry_type"], by_layer[key]["gm_type"]) == ("None", "—"),
                  "%s/%s: a table without geometry is %r" % (*key, by_layer[key]["gm_type"]))
        vyd = zones["fields"][[f["name"] for f in zones["fields"]].index("vyd")]
        check([(v["code"], v["label"]) for v in vyd["domain"]["values"]] == ZONE_KINDS,
              "coded values out of the domain's order: %r" % vyd["domain"])
        check(vyd["alias"] == "Вид зони", "field alias %r" % vyd["alias"])

        # Every declared figure against GDAL's own reading.
        for record in records:
            where = "%s/%s" % (record["filename"], record["layer"])
            check(record["error"] is None and record["note"] is None, "%s: %r %r" % (where, record["error"], record["note"]))
            ds = gdal.OpenEx(record["path"], gdal.OF_VECTOR)
            definition = ds.GetLayerByName(record["layer"]).GetLayerDefn()
            for field in record["fields"]:
                theirs = definition.GetFieldDefn(definition.GetFieldIndex(field["name"]))
                mine = {k: field[k] for k in ("width", "precision", "nullable", "alias", "domain")}
                expected = {"width": theirs.GetWidth(), "precision": theirs.GetPrecision(),
                            "nullable": bool(theirs.IsNullable()), "alias": theirs.GetAlternativeName() or None,
                            "domain": reference_domain(ds, theirs.GetDomainName()) if theirs.GetDomainName() else None}
                check(mine == expected, "%s.%s: %r, GDAL says %r" % (where, field["name"], mine, expected))

        # The schema: the same declarations, no figures from features.
        check([(r["path"], r["layer"]) for r in schema] == [(r["path"], r["layer"]) for r in records],
              "schema layers %r" % [(r["path"], r["layer"]) for r in schema])
        for mine, full in zip(schema, records):
            where = "schema %s/%s" % (mine["filename"], mine["layer"])
            declared = lambda fields: [{k: v for k, v in f.items() if k not in ("nulls", "max_length")} for f in fields]
            check(declared(mine["fields"]) == declared(full["fields"]), where + ": fields differ")
            check(all(f["nulls"] == 0 and f["max_length"] is None for f in mine["fields"]), where + ": feature figures")
            check(mine["alias"] == full["alias"], where + ": alias")
            check((mine["gm_type"] == "—") == (full["gm_type"] == "—"), where + ": gm_type %r" % mine["gm_type"])
        gdb_counts = {r["layer"]: r["feature_count"] for r in schema if r["driver"] == "OpenFileGDB"}
        check(gdb_counts == {"zony": 2, "merezhi": 0, "klasyfikator": 1}, "fast counts %r" % gdb_counts)
        # An empty feature class still declares its geometry.
        lines = [r for r in schema if r["layer"] == "merezhi"][0]
        check((lines["geometry_type"], lines["gm_type"]) == ("MultiLineString", "GM_MultiCurve"),
              "declared geometry %r" % lines["geometry_type"])

        # Damaged input: every case in one run, which must end.
        status, stderr, records = run(tool, *[path for _, path, _ in damaged])
        check(status == 0 and stderr == b"", "damaged: exit %d, stderr %r" % (status, stderr[:300]))
        for name, path, expected in damaged:
            mine = [r for r in records if r["path"] == path]
            where = "damaged (%s)" % name
            check(len(mine) > 0, where + ": no record")
            check(all(r["error"] is None or is_ukrainian(r["error"]) for r in mine), where + ": %r" % mine)
            check(all(r["note"] is None or is_ukrainian(r["note"]) for r in mine), where + ": %r" % mine)
            errors = [r for r in mine if r["error"] is not None]
            if expected == "error":
                check(len(mine) == 1 and errors and mine[0]["fields"] is None, where + ": %r" % mine)
            elif expected == "readable":
                check(all(r["error"] is not None or r["fields"] is not None for r in mine), where + ": %r" % mine)
            elif expected[0] == "layer_error":
                broken = [r for r in mine if r["layer"] == expected[1]]
                others = [r for r in mine if r["layer"] != expected[1]]
                check(broken and broken[0]["error"] and broken[0]["fields"] is None, where + ": %r" % broken)
                check(others and all(r["error"] is None for r in others), where + ": other layers %r" % others)
            elif expected[0] == "note":
                check(any(r["error"] is None and expected[1] in (r["note"] or "") for r in mine), where + ": %r" % mine)
        cut = [f for r in records if r["path"].endswith("many_codes.gpkg") for f in r["fields"] if f["domain"]]
        check(cut and len(cut[0]["domain"]["values"]) > 1000, "a long domain keeps what GDAL gives")

    for failure in failures:
        print("FAIL", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
