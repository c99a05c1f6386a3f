#!/usr/bin/python3
"""layercheck on datasets made here with ogr2ogr: one that follows its
catalogue exactly, one with each kind of finding exactly once, and a
100 000-feature layer with three nulls in a mandatory attribute.

Usage: check.py LAYERCHECK
"""
import json
import os
import subprocess
import sys
import tempfile

CRS_5562 = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::5562"}}


def square(x, y):
    return {"type": "Polygon", "coordinates": [[[x, y], [x + 10, y], [x + 10, y + 10], [x, y + 10], [x, y]]]}


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, ensure_ascii=False)


def run(tool, payload, *paths, save=None):
    folder = os.path.dirname(paths[0])
    payload_path = os.path.join(folder, "payload.json")
    write_json(payload_path, payload)
    done = subprocess.run([tool, *(["--save", save] if save else []), payload_path, *paths], capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def conforming(tool, folder):
    source = os.path.join(folder, "buildings.geojson")
    write_json(source, {"type": "FeatureCollection", "crs": CRS_5562, "features": [
        {"type": "Feature", "properties": {"назва": "Школа №%d" % i, "поверхи": i + 1, "дата": "2024-03-0%d" % (i + 1)},
         "geometry": square(4300000 + 20 * i, 5600000)} for i in range(3)]})
    gpkg = os.path.join(folder, "dataset.gpkg")
    subprocess.run(["ogr2ogr", "-f", "GPKG", gpkg, source, "-nln", "будівлі"], check=True, capture_output=True)
    payload = {"meta": {"crs": "УСК-2000 / Гаусса–Крюгера, зона 4 (EPSG:5562)"}, "types": [
        {"code": "будівлі", "geometry_type": "GM_MultiSurface", "attributes": [
            {"memberName": "назва", "type": "CharacterString(20)", "cardinality": "1"},
            {"memberName": "поверхи", "type": "Integer", "cardinality": "1"},
            {"memberName": "дата", "type": "Date", "cardinality": "0..1"}]}]}
    report = run(tool, payload, gpkg)
    assert report["conforms"] is True, report
    assert report["findings"] == [] and report["unmatched_types"] == [] and report["unmatched_layers"] == [], report
    assert report["types_checked"] == 1, report


def each_kind_once(tool, folder):
    roads = os.path.join(folder, "Roads.geojson")
    write_json(roads, {"type": "FeatureCollection", "features": [
        {"type": "Feature", "id": 1, "properties": {"назва": "Хрещатик", "клас": 1.5, "зайве": "x", "відкрито": "2020-01-01"},
         "geometry": {"type": "Point", "coordinates": [30.52, 50.45]}},
        {"type": "Feature", "id": 2, "properties": {"назва": None, "клас": 2.0, "зайве": "y", "відкрито": "2021-05-17"},
         "geometry": {"type": "Point", "coordinates": [30.53, 50.46]}},
        {"type": "Feature", "id": 3, "properties": {"назва": "Володимирська вулиця", "клас": 3.0, "зайве": "z",
                                                    "відкрито": "давно"},
         "geometry": {"type": "Point", "coordinates": [30.51, 50.44]}},
    ]})
    payload = {"meta": {"crs": "EPSG:5562", "city": "Біла Церква"}, "types": [
        # matched by typeName, letter case aside
        {"code": "R1", "typeName": "roads", "geometry_type": "GM_Curve", "attributes": [
            {"memberName": "назва", "type": "CharacterString", "length": 10, "cardinality": "1"},
            {"memberName": "клас", "type": "Integer", "cardinality": "0..1"},
            {"memberName": "відкрито", "type": "Date", "cardinality": "0..1"},
            {"memberName": "ширина", "type": "Real", "cardinality": "0..1"}]},
        {"code": "мости"}]}
    report = run(tool, payload, roads, save=folder)
    kinds = sorted(f["kind"] for f in report["findings"])
    # value_type twice: a Real field for an Integer, and a text that is not a date
    assert kinds == sorted(["geometry", "missing_attribute", "extra_field", "value_type", "value_type",
                            "cardinality", "text_length", "crs"]), report
    by = {(f["kind"], f["attribute"]): f for f in report["findings"]}
    assert by[("cardinality", "назва")]["feature_ids"] == [2] and by[("cardinality", "назва")]["count"] == 1
    assert by[("text_length", "назва")]["feature_ids"] == [3]
    assert by[("value_type", "відкрито")]["feature_ids"] == [3]
    assert ("value_type", "клас") in by and ("extra_field", "зайве") in by and ("missing_attribute", "ширина") in by
    assert report["unmatched_types"] == ["мости"] and report["conforms"] is False, report
    assert report["by_kind"]["value_type"] == 2 and report["by_kind"]["crs"] == 1, report
    assert all(f["message"] for f in report["findings"])

    # The saved report: a row per finding in the DOCX table and in the CSV.
    import docx
    saved = docx.Document(os.path.join(folder, "output", "Перевірка_Біла_Церква.docx"))
    assert saved.paragraphs[0].text == "Перевірка набору даних за каталогом"
    rows = saved.tables[0].rows
    assert len(rows) == 1 + len(report["findings"])
    assert [rows[1 + i].cells[2].text for i in range(len(report["findings"]))] == [f["message"] for f in report["findings"]]
    with open(os.path.join(folder, "output", "Перевірка_Біла_Церква.csv"), encoding="utf-8-sig", newline="") as csv:
        import csv as reader
        lines = list(reader.reader(csv, delimiter=";"))
    assert len(lines) == 1 + len(report["findings"]) and lines[1][5] == report["findings"][0]["message"], lines


def three_nulls_in_many(tool, folder):
    path = os.path.join(folder, "poles.geojson")
    nulls = {10, 50000, 99999}
    with open(path, "w") as out:
        out.write('{"type":"FeatureCollection","features":[')
        out.write(",".join(
            '{"type":"Feature","id":%d,"properties":{"code":%s},"geometry":{"type":"Point","coordinates":[30.5,50.4]}}'
            % (i, "null" if i in nulls else str(i)) for i in range(100000)))
        out.write("]}")
    payload = {"types": [{"code": "poles", "geometry_type": "GM_Point",
                          "attributes": [{"memberName": "code", "type": "Integer", "cardinality": "1"}]}]}
    report = run(tool, payload, path)
    assert [(f["kind"], f["count"], f["feature_ids"]) for f in report["findings"]] == \
        [("cardinality", 3, [10, 50000, 99999])], report


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="kartavel-check-") as folder:
        for case in (conforming, each_kind_once, three_nulls_in_many):
            os.mkdir(os.path.join(folder, case.__name__))
            case(tool, os.path.join(folder, case.__name__))
            print("ok", case.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
