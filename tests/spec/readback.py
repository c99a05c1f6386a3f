#!/usr/bin/python3
"""Reads generated specification documents back with python-docx, an
independent reader, and compares them block by block with the layout built
here from the same payload. Also validates every XML part against the shared
OOXML schemas and checks the ZIP container.

usage: readback.py SPECGEN SHARED_DIR SCHEMA_STUBS_DIR
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import unicodedata
import zipfile

import docx
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml.ns import qn

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)


# ---- the expected document, built independently from the payload ----------

def text(value):
    if value is None:
        return ""
    if value is True:
        return "так"
    if value is False:
        return "ні"
    if isinstance(value, (list, dict)):
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return str(value) if not isinstance(value, float) else repr(value)


def first(obj, keys, fallback):
    for key in keys:
        if key in obj:
            return text(obj[key])
    return fallback


def empty(value):
    return value in (None, False, "", [], {}) or (
        isinstance(value, (int, float)) and not isinstance(value, bool) and value == 0)


def as_written(s):
    """How a text reads back: CR LF and CR are line breaks."""
    return s.replace("\r\n", "\n").replace("\r", "\n")


def file_part(city):
    kept = [c if c in "_-" or unicodedata.category(c)[0] in "LN" else "_" for c in city]
    return "".join(kept[:30])


def expected_blocks(payload, date):
    meta = payload.get("meta", {})
    city = meta.get("city", "населений пункт")
    developer = first(meta, ["developer"], "ТОВ «Проектне Бюро ВЕРТАН»")
    customer = "—" if empty(meta.get("customer")) else text(meta["customer"])
    title = ("Містобудівна документація «" + city + "»") if empty(meta.get("title")) else text(meta["title"])
    doc_type = text(meta["doc_type"]) if "doc_type" in meta else None

    blocks = []
    para = lambda t="", **kw: blocks.append(("p", as_written(t), kw.get("style", "Normal"),
                                             kw.get("centered", False), kw.get("bold"), kw.get("size")))
    heading = lambda t, level: para(t, style="Heading %d" % level)

    def kv(rows):
        blocks.append(("table", "Table Grid", 2,
                       [[(k, True), (as_written(v), None)] for k, v in rows]))
        para()

    para(); para()
    para("СПЕЦИФІКАЦІЯ ГЕОПРОСТОРОВИХ ДАНИХ", centered=True, bold=True, size=16.0)
    upper = city.upper()
    para(upper, centered=True, bold=True if upper else None, size=14.0 if upper else None)
    para(); para()
    kv([("Розробник", developer), ("Замовник", customer), ("Дата формування", date), ("Версія", "1.0")])
    blocks.append(("page break",))
    heading("1. ЗАГАЛЬНІ ВІДОМОСТІ", 1)
    kv([("Назва набору даних", title),
        ("Тип документації", doc_type if doc_type is not None else "Генеральний план"),
        ("Об'єкт проєктування", city), ("Розробник", developer), ("Замовник", customer),
        ("Дата специфікації", date), ("Версія специфікації", "1.0"),
        ("Стандарт", "ДСТУ ISO 19131:2019, ДСТУ ISO 19110:2017")])
    heading("2. СФЕРА ЗАСТОСУВАННЯ", 1)
    kv([("DPS_Scope.level", "dataset"), ("Тип документації", doc_type if doc_type is not None else "—"),
        ("Просторовий екстент (BBOX)", first(meta, ["bbox"], "не визначено")),
        ("Система координат", first(meta, ["crs"], "УСК-2000 / LCS (EPSG:9821–9865)")),
        ("Часовий екстент", date), ("Мова", "uk (українська)")])
    blocks.append(("page break",))
    heading("3. КАТАЛОГ ТИПІВ ОБ'ЄКТІВ (FC_FeatureCatalogue)", 1)
    para()
    for i, t in enumerate(payload.get("types", []), start=1):
        attributes = t.get("attributes", [])
        heading("3.%d. %s" % (i, first(t, ["designation", "code"], "")), 2)
        kv([("typeName", first(t, ["typeName", "code"], "")),
            ("Геометрія", t.get("geometry_type", "—").replace("GM_", "")),
            ("UML-пакет", first(t, ["uml_package"], "—")),
            ("Датасет", first(t, ["dataset_alias", "dataset"], "—")),
            ("Атрибутів", str(len(attributes)))])
        if attributes:
            rows = [[(h, True) for h in ("Атрибут", "Тип", "Кратність", "Визначення")]]
            for a in attributes:
                rows.append([(as_written(first(a, keys, "")), None) for keys in
                             (["memberName"], ["type", "valueType"], ["cardinality"], ["designation"])])
            blocks.append(("table", "Table Grid", 4, rows))
        para()
    return blocks, "Специфікація_" + file_part(city) + ".docx", title, developer


# ---- the document as python-docx reads it ----------------------------------

def all_bold(runs):
    if not runs:
        return None
    bolds = {r.bold for r in runs}
    return bolds.pop() if len(bolds) == 1 else "mixed"


def the_size(runs):
    sizes = {r.font.size.pt if r.font.size else None for r in runs}
    return sizes.pop() if len(sizes) == 1 else "mixed" if sizes else None


def read_blocks(document):
    blocks = []
    paragraphs = iter(document.paragraphs)
    tables = iter(document.tables)
    for child in document.element.body.iterchildren():
        if child.tag == qn("w:p"):
            p = next(paragraphs)
            if child.xpath(".//w:br[@w:type='page']"):
                check(p.text in ("", "\n"), "a page break paragraph holds text")
                blocks.append(("page break",))
                continue
            blocks.append(("p", p.text, p.style.name, p.alignment == WD_ALIGN_PARAGRAPH.CENTER,
                           all_bold(p.runs), the_size(p.runs)))
        elif child.tag == qn("w:tbl"):
            t = next(tables)
            grid = [int(w) for w in child.xpath("./w:tblGrid/w:gridCol/@w:w")]
            # The page is 210 mm less 25 and 15 mm of margins: 11906 - 1417 - 850 twips.
            check(sum(grid) == 9639, "grid columns do not fill the text width: %s" % grid)
            check(grid[-1] == max(grid),
                  "the last column (values, definitions) is not the widest: %s" % grid)
            for row in child.xpath("./w:tr"):
                cells = [int(w) for w in row.xpath("./w:tc/w:tcPr/w:tcW/@w:w")]
                check(cells == grid, "cell widths %s differ from the grid %s" % (cells, grid))
                check(row.xpath("./w:trPr/w:cantSplit"), "a row may split across pages")
            check(all(tc.xpath("./w:p") for tc in child.xpath(".//w:tc")), "a cell without a paragraph")
            rows = [[(c.text, all_bold([r for p in c.paragraphs for r in p.runs])) for c in row.cells]
                    for row in t.rows]
            blocks.append(("table", t.style.name, len(grid), rows))
    return blocks


def check_layout(path, payload, date, name):
    document = docx.Document(path)
    expected, _, title, developer = expected_blocks(payload, date)
    actual = read_blocks(document)
    check(len(actual) == len(expected), "%s: %d blocks, expected %d" % (name, len(actual), len(expected)))
    for i, (a, e) in enumerate(zip(actual, expected)):
        if a != e:
            check(False, "%s: block %d is\n  %r\nexpected\n  %r" % (name, i, a, e))
            break
    section = document.sections[0]
    check(len(document.sections) == 1, name + ": more than one section")
    page = (section.page_width.twips, section.page_height.twips, section.left_margin.twips,
            section.right_margin.twips, section.top_margin.twips, section.bottom_margin.twips)
    check(page == (11906, 16838, 1417, 850, 1134, 1134), "%s: page setup %r" % (name, page))
    for level in (1, 2):
        style = document.styles["Heading %d" % level]
        outline = style.element.xpath("./w:pPr/w:outlineLvl/@w:val")
        check(outline == [str(level - 1)], "%s: heading %d outline level %r" % (name, level, outline))
    check(document.core_properties.title == title, name + ": core title")
    check(document.core_properties.author == developer, name + ": core creator")


# ---- package checks ---------------------------------------------------------

SCHEMA_OF = {
    "[Content_Types].xml": "ecma/fouth-edition/opc-contentTypes.xsd",
    "_rels/.rels": "ecma/fouth-edition/opc-relationships.xsd",
    "word/_rels/document.xml.rels": "ecma/fouth-edition/opc-relationships.xsd",
    "word/document.xml": "ISO-IEC29500-4_2016/wml.xsd",
    "word/styles.xml": "ISO-IEC29500-4_2016/wml.xsd",
    "word/settings.xml": "ISO-IEC29500-4_2016/wml.xsd",
    "word/fontTable.xml": "ISO-IEC29500-4_2016/wml.xsd",
    "docProps/app.xml": "ISO-IEC29500-4_2016/shared-documentPropertiesExtended.xsd",
    "docProps/core.xml": None,  # through the local wrapper, see core_schema()
}


def core_schema(folder):
    """The core-properties schema imports Dublin Core from the web; serve it locally."""
    with open(os.path.join(STUBS, "core-properties.xsd"), encoding="utf-8") as f:
        wrapper = f.read().replace("SHARED_SCHEMAS", SCHEMAS)
    for stub in ("dc.xsd", "dcterms.xsd"):
        with open(os.path.join(STUBS, stub), encoding="utf-8") as src, \
                open(os.path.join(folder, stub), "w", encoding="utf-8") as dst:
            dst.write(src.read())
    path = os.path.join(folder, "core-properties.xsd")
    with open(path, "w", encoding="utf-8") as f:
        f.write(wrapper)
    return path


def check_package(path, name, work):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(names[0] == "[Content_Types].xml", name + ": [Content_Types].xml is not first")
        check(sorted(names) == sorted(SCHEMA_OF), "%s: parts %r" % (name, names))
        for i in infos:
            check(not i.filename.endswith("/"), name + ": directory entry " + i.filename)
            # 2.0 for deflated parts, 1.0 for stored ones; 4.5 would mean ZIP64.
            version = 20 if i.compress_type == zipfile.ZIP_DEFLATED else 10
            check(i.extract_version == version and i.extra == b"",
                  "%s: version %d or extra field %r in %s" % (name, i.extract_version, i.extra, i.filename))
            check(i.date_time == (1980, 1, 1, 0, 0, 0), name + ": timestamp of " + i.filename)
        folder = tempfile.mkdtemp(dir=work)
        z.extractall(folder)
    if not os.path.isdir(SCHEMAS):
        return
    core = core_schema(tempfile.mkdtemp(dir=work))
    for part, schema in SCHEMA_OF.items():
        schema = core if schema is None else os.path.join(SCHEMAS, schema)
        run = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", schema,
                              os.path.join(folder, part)], capture_output=True, text=True)
        check(run.returncode == 0, "%s: %s does not validate:\n%s" % (name, part, run.stderr[-2000:]))


# ---- payloads ----------------------------------------------------------------

FULL = {
    "meta": {"city": "Біла Церква", "developer": "ДП «УкрНДІпроектмісто»",
             "customer": "Білоцерківська міська рада", "title": "Генеральний план м. Біла Церква",
             "doc_type": "Генеральний план", "crs": "УСК-2000 / 3-градусна зона 10",
             "bbox": "30.05, 49.75, 30.20, 49.85"},
    "types": [
        {"designation": name, "code": code, "typeName": code.title(), "geometry_type": geometry,
         "uml_package": "Містобудування", "dataset_alias": "Генплан", "dataset": "genplan",
         "attributes": [{"memberName": "attr%d" % k, "type": "CharacterString",
                         "cardinality": "1" if k % 2 else 1, "designation": "Атрибут № %d" % k}
                        for k in range(count)]}
        for name, code, geometry, count in [
            ("Будівлі", "BUILDING", "GM_Surface", 100), ("Дороги", "ROAD", "GM_Curve", 5),
            ("Водні об'єкти", "WATER", "GM_MultiSurface", 3), ("Зелені зони", "GREEN", "GM_Surface", 2),
            ("Функціональні зони", "ZONE", "GM_Surface", 4), ("Червоні лінії", "REDLINE", "GM_Curve", 1),
            ("Інженерні мережі", "NETWORK", "GM_Curve", 6), ("Пам'ятки", "HERITAGE", "GM_Point", 2),
            ("Межі", "BOUNDARY", "GM_Curve", 1), ("Кладовища", "CEMETERY", "GM_Surface", 0),
            ("Промзони", "INDUSTRY", "GM_Surface", 3), ("Зупинки", "STOP", "GM_Point", 2)]],
}

EDGE_TEXT = """{"meta": {"city": "Кам'янське / «Південь» straße ﬁ ʼ-_ ґ№1 абвгдеєжзиіїй",
  "developer": "", "customer": 0, "title": null, "doc_type": "",
  "crs": "  краї з пробілами  ", "bbox": "a\\tb\\r\\nc\\rd\\ne <&>\\"'"},
 "types": [
  {"designation": 3.5e-5, "code": "X", "typeName": 12345678901234567890123, "uml_package": null,
   "dataset": true, "geometry_type": "GMGM__ GM_Point"},
  {"code": "ONLY"},
  {"designation": "", "code": "C", "attributes": [{}, {"type": "", "valueType": "V"},
     {"valueType": "V"}, {"cardinality": 1}, {"cardinality": 1.0}, {"cardinality": 1e16},
     {"memberName": false, "designation": ["a", {"b": "в"}]}]},
  {"designation": "перше", "designation": "друге", "dataset_alias": "alias", "dataset": "d"}]}"""


# The payloads other readers of the same catalogue check too.
CASES = [("empty", "{}"), ("full", json.dumps(FULL, ensure_ascii=False)), ("edge", EDGE_TEXT)]


def main():
    work = tempfile.mkdtemp(prefix="readback-")
    for name, payload_text in CASES:
        base = os.path.join(work, name)
        before = datetime.date.today().strftime("%d.%m.%Y")
        run = subprocess.run([SPECGEN, base], input=payload_text.encode(), capture_output=True)
        after = datetime.date.today().strftime("%d.%m.%Y")
        payload = json.loads(payload_text)
        _, file_name, _, _ = expected_blocks(payload, before)
        path = os.path.join(base, "output", file_name)
        out = run.stdout.decode()
        if run.returncode != 0 or out != "ok:" + path + "\n":
            check(False, "%s: specgen answered %r (exit %d), expected ok:%s" % (name, out, run.returncode, path))
            continue
        date = before
        if before != after:  # the run crossed midnight
            date = docx.Document(path).tables[0].rows[2].cells[1].text
        check_layout(path, payload, date, name)
        check_package(path, name, work)
    subprocess.run(["rm", "-rf", work])
    for f in FAILURES:
        print("FAIL:", f)
    print("%d failures" % len(FAILURES))
    if FAILURES:
        return 1
    if not os.path.isdir(SCHEMAS):
        # Reported as skipped, not passed: the layout was read back, the schemas were not run.
        print("schema validation skipped: no OOXML schemas at " + SCHEMAS)
        return 77
    return 0


if __name__ == "__main__":
    SPECGEN, SHARED, STUBS = sys.argv[1:4]
    SCHEMAS = os.path.join(SHARED, "ooxml-schemas")
    sys.exit(main())
