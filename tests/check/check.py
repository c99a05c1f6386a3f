#!/usr/bin/python3
"""layercheck on datasets made here with ogr2ogr and python3-gdal: one that
follows its catalogue exactly, one with each kind of finding exactly once,
values against listed codes and a range domain, a report with nothing but
unmatched types and layers read back from its DOCX and CSV, a 100 000-feature
layer whose failing ids all reach the CSV, and catalogues the check refuses.

Usage: check.py LAYERCHECK
"""
import csv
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


def run_failing(tool, payload, path):
    payload_path = os.path.join(os.path.dirname(path), "payload.json")
    write_json(payload_path, payload)
    done = subprocess.run([tool, payload_path, path], capture_output=True, timeout=300)
    assert done.returncode == 1, done
    return done.stderr.decode()


def saved(folder, city):
    import docx
    document = docx.Document(os.path.join(folder, "output", "Перевірка_%s.docx" % city))
    with open(os.path.join(folder, "output", "Перевірка_%s.csv" % city), encoding="utf-8-sig", newline="") as text:
        rows = list(csv.reader(text, delimiter=";"))
    assert rows[0] == ["тип", "назва типу", "шар", "файл", "вид", "атрибут", "об'єкт", "кількість", "зауваження"], rows[0]
    return document, rows[1:]


def conforming(tool, folder):
    source = os.path.join(folder, "buildings.geojson")
    write_json(source, {"type": "FeatureCollection", "crs": CRS_5562, "features": [
        {"type": "Feature", "properties": {"назва": "Школа №%d" % i, "поверхи": i + 1, "дата": "2024-03-0%d" % (i + 1)},
         "geometry": square(4300000 + 20 * i, 5600000)} for i in range(3)]})
    gpkg = os.path.join(folder, "dataset.gpkg")
    subprocess.run(["ogr2ogr", "-f", "GPKG", gpkg, source, "-nln", "будівлі"], check=True, capture_output=True)
    payload = {"meta": {"crs": "УСК-2000 / Гаусса–Крюгера, зона 4 (EPSG:5562)"}, "types": [
        {"code": "будівлі", "geometry_type": "GM_MultiSurface", "attributes": [
            {"memberName": "назва", "type": "CharacterString", "length": "20", "cardinality": "1"},
            {"memberName": "поверхи", "type": "Integer", "cardinality": "1",
             "values": [{"code": str(n), "label": "%d поверхи" % n, "definition": ""} for n in (1, 2, 3)]},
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

    # The saved report: a row per finding in the DOCX table; in the CSV a row
    # per failing feature, or one for a finding without features.
    document, rows = saved(folder, "Біла_Церква")
    assert document.paragraphs[0].text == "Перевірка набору даних за каталогом"
    verdict = [p.text for p in document.paragraphs if p.text.startswith("Не відповідає")]
    assert verdict == ["Не відповідає каталогу: 8 зауважень, 1 тип без шару."], verdict
    table = document.tables[-1].rows
    assert len(table) == 1 + len(report["findings"])
    assert [table[1 + i].cells[2].text for i in range(len(report["findings"]))] == \
        [f["message"] for f in report["findings"]]
    assert [r for r in rows if r[4] == "Тип без шару"] == [
        ["мости", "мости", "", "", "Тип без шару", "", "", "", "Жоден шар не відповідає типу «мости». "
         "Додайте шар цього типу або зв'яжіть наявний шар із типом."]], rows
    findings = [r for r in rows if r[4] != "Тип без шару"]
    assert [r[8] for r in findings] == [f["message"] for f in report["findings"]], findings
    by_row = {(r[4], r[5]): r for r in findings}
    assert by_row[("Кратність", "назва")][:8] == ["R1", "roads", "Roads", roads, "Кратність", "назва", "2", "1"]


def listed_and_range(tool, folder):
    """Listed codes in a text, an integer and a real field; a field's own
    range domain, in a GeoPackage and in a File Geodatabase."""
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    path = os.path.join(folder, "zones.gpkg")
    source = gdal.GetDriverByName("GPKG").Create(path, 0, 0, 0, gdal.GDT_Unknown)
    assert source.AddFieldDomain(ogr.CreateRangeFieldDomain("поверховість", "", ogr.OFTInteger, ogr.OFSTNone,
                                                     1, True, 25, False))
    layer = source.CreateLayer("зони", geom_type=ogr.wkbPoint)
    for name, kind in (("функція", ogr.OFTString), ("клас", ogr.OFTInteger), ("коеф", ogr.OFTReal),
                       ("поверхи", ogr.OFTInteger)):
        field = ogr.FieldDefn(name, kind)
        if name == "поверхи":
            field.SetDomainName("поверховість")
        layer.CreateField(field)
    rows = [  # функція, клас, коеф, поверхи
        ("житлова", 1, 101.0, 1),
        ("Житлова", 2, 101.5, 25),   # letter case and a number not listed; 25 is outside [1; 25)
        ("101.0", 101, 2.0, 0),      # a text is compared as text; 0 is outside
        ("житлова ", None, 1.0, 24),  # a trailing space is another text; a null is no value at all
        ("Житлова", 3, 101, None),
    ]
    for fid, values in enumerate(rows, start=1):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetFID(fid)
        for i, value in enumerate(values):
            if value is not None:
                feature.SetField(i, value)
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (30.5 50.4)"))
        layer.CreateFeature(feature)
    source = None

    def values(*codes):
        return [{"code": code, "label": "", "definition": ""} for code in codes] + [{"code": "", "label": "порожній"}]

    payload = {"types": [{"code": "зони", "attributes": [
        {"memberName": "функція", "type": "CharacterString", "values": values("житлова", "101")},
        {"memberName": "клас", "type": "Integer", "values": values("1", "2", "3.0")},
        {"memberName": "коеф", "type": "Real", "values": values("101", "2", "1.0")},
        {"memberName": "поверхи", "type": "Integer"}]}]}
    listed = {
        ("listed_value", "функція"): (4, [2, 3, 4, 5], ["Житлова", "101.0", "житлова "]),
        ("listed_value", "клас"): (1, [3], ["101"]),
        ("listed_value", "коеф"): (1, [2], ["101.5"]),
    }
    # The same layer in a File Geodatabase, whose range domains hold both ends.
    gdb = os.path.join(folder, "zones.gdb")
    subprocess.run(["ogr2ogr", "-f", "OpenFileGDB", gdb, path], check=True, capture_output=True)
    for dataset, out_of_range, bounds in ((path, (2, [2, 3], ["25", "0"]), "[1; 25): 2 значення («25», «0»)"),
                                          (gdb, (1, [3], ["0"]), "[1; 25]: 1 значення («0»)")):
        report = run(tool, payload, dataset)
        got = {(f["kind"], f["attribute"]): (f["count"], f["feature_ids"], f.get("values")) for f in report["findings"]}
        assert got == {**listed, ("range", "поверхи"): out_of_range}, report
        messages = {f["attribute"]: f["message"] for f in report["findings"]}
        assert "4 значення («Житлова», «101.0», «житлова »)" in messages["функція"], messages
        assert "діапазоном домену «поверховість» " + bounds in messages["поверхи"], messages
        assert report["by_kind"]["listed_value"] == 3 and report["by_kind"]["range"] == 1 and not report["conforms"]


def table_without_geometry(tool, folder):
    """A classifier table in a GeoPackage: the project's coordinate system is
    no finding against a table that has none."""
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    path = os.path.join(folder, "classes.gpkg")
    source = gdal.GetDriverByName("GPKG").Create(path, 0, 0, 0, gdal.GDT_Unknown)
    table = source.CreateLayer("класи", geom_type=ogr.wkbNone)
    table.CreateField(ogr.FieldDefn("код", ogr.OFTString))
    row = ogr.Feature(table.GetLayerDefn())
    row["код"] = "A"
    table.CreateFeature(row)
    source = None
    payload = {"meta": {"crs": "EPSG:5562"}, "types": [{"code": "класи", "geometry_type": "—", "attributes": [
        {"memberName": "код", "type": "CharacterString"}]}]}
    report = run(tool, payload, path)
    assert report["findings"] == [] and report["conforms"] is True, report


def unmatched_only(tool, folder):
    """No findings, yet no conformance: the DOCX and the CSV name what is unmatched."""
    path = os.path.join(folder, "опори.geojson")
    write_json(path, {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [30.5, 50.4]}}]})
    payload = {"meta": {"city": "Житомир"}, "types": [{"code": "BLD", "typeName": "Будівлі"}]}
    report = run(tool, payload, path, save=folder)
    assert report["conforms"] is False and report["findings"] == [], report
    assert report["unmatched_types"] == ["BLD"] and report["unmatched_type_entries"] == [
        {"code": "BLD", "typeName": "Будівлі"}], report
    assert report["unmatched_layers"] == [{"path": path, "layer": "опори"}], report
    document, rows = saved(folder, "Житомир")
    texts = [p.text for p in document.paragraphs]
    assert "Не відповідає каталогу: 1 тип без шару, 1 шар без типу." in texts, texts
    assert not any("Зауважень: 0" in t or "Відповідає каталогу" == t for t in texts), texts
    tables = [[[c.text for c in row.cells] for row in t.rows] for t in document.tables]
    assert tables == [[["Код", "Назва типу"], ["BLD", "Будівлі"]], [["Шар", "Файл"], ["опори", path]]], tables
    assert [r[:7] for r in rows] == [["BLD", "Будівлі", "", "", "Тип без шару", "", ""],
                                     ["", "", "опори", path, "Шар без типу", "", ""]], rows
    assert "«Будівлі» (код «BLD»)" in rows[0][8] and "«опори»" in rows[1][8], rows


def refused_catalogues(tool, folder):
    path = os.path.join(folder, "a.geojson")
    write_json(path, {"type": "FeatureCollection", "features": []})
    # The payload's own reader refuses them, naming the field.
    cases = [
        ({"length": "п'ять"}, "поле types[0].attributes[0].length має бути цілим числом від 1"),
        ({"length": -3}, "поле types[0].attributes[0].length"),
        ({"length": 2.5}, "поле types[0].attributes[0].length"),
        ({"values": "A, B"}, "поле types[0].attributes[0].values має бути масивом об'єктів"),
        ({"values": [{"code": "A"}, "B"]}, "елемент types[0].attributes[0].values[1] має бути об'єктом"),
    ]
    for extra, message in cases:
        payload = {"types": [{"code": "t", "attributes": [dict({"memberName": "a", "type": "CharacterString"}, **extra)]}]}
        error = run_failing(tool, payload, path)
        assert "Каталог не прочитано: " in error and message in error, (extra, error)
    # Absent in every empty form: no finding, no refusal.
    for extra in ({"length": None}, {"length": ""}, {"length": 0}, {"values": []}, {"values": None}, {"values": ""}):
        payload = {"types": [{"code": "a", "attributes": []}]}
        payload["types"][0]["attributes"].append(dict({"memberName": "x", "type": "CharacterString"}, **extra))
        run(tool, payload, path)


def many_ids(tool, folder):
    """Three nulls and 25 unlisted values among 100 000 features: the report
    keeps the first 10 ids and gives all 25 apart; the CSV lists every one,
    the DOCX the first 10 and the count."""
    path = os.path.join(folder, "poles.geojson")
    nulls = {10, 50000, 99999}
    wrong = set(range(70000, 70025))
    with open(path, "w") as out:
        out.write('{"type":"FeatureCollection","features":[')
        out.write(",".join(
            '{"type":"Feature","id":%d,"properties":{"code":%s,"kind":"%s"},'
            '"geometry":{"type":"Point","coordinates":[30.5,50.4]}}'
            % (i, "null" if i in nulls else str(i), "X%d" % (i % 7) if i in wrong else "A") for i in range(100000)))
        out.write("]}")
    payload = {"meta": {"city": "Київ"}, "types": [{"code": "poles", "geometry_type": "GM_Point", "attributes": [
        {"memberName": "code", "type": "Integer", "cardinality": "1"},
        {"memberName": "kind", "type": "CharacterString", "values": [{"code": "A"}, {"code": "B"}]}]}]}
    report = run(tool, payload, path, save=folder)
    nulls_found, unlisted = report["findings"]
    assert (nulls_found["kind"], nulls_found["count"], nulls_found["feature_ids"]) == \
        ("cardinality", 3, [10, 50000, 99999]), report
    assert "порожній у 3 об'єктах" in nulls_found["message"] and "all_feature_ids" not in nulls_found
    assert unlisted["count"] == 25 and unlisted["feature_ids"] == sorted(wrong)[:10], unlisted
    assert unlisted["all_feature_ids"] == sorted(wrong) and len(unlisted["values"]) == 5, unlisted
    assert unlisted["message"].endswith(": 25 значень («X0», «X1», «X2», «X3», «X4» та інші). "
                                        "Виправте значення або доповніть перелік у каталозі."), unlisted
    document, rows = saved(folder, "Київ")
    cells = [row.cells[3].text for row in document.tables[-1].rows[1:]]
    assert cells == ["10, 50000, 99999", ", ".join(map(str, sorted(wrong)[:10])) + " … (усього 25 об'єктів)"], cells
    listed = [r for r in rows if r[4] == "Значення не з переліку"]
    assert [int(r[6]) for r in listed] == sorted(wrong), listed
    assert listed[0][7] == "25" and listed[0][8] == unlisted["message"] and all(r[7] == r[8] == "" for r in listed[1:])
    assert all(r[:6] == listed[0][:6] for r in listed)


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="kartavel-check-") as folder:
        for case in (conforming, each_kind_once, listed_and_range, table_without_geometry, unmatched_only, many_ids,
                     refused_catalogues):
            os.mkdir(os.path.join(folder, case.__name__))
            case(tool, os.path.join(folder, case.__name__))
            print("ok", case.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
