#!/usr/bin/python3
"""Reads generated specification documents back with python-docx, an
independent reader, and compares them block by block with the layout built
here from the same payload. Also validates every XML part against the shared
OOXML schemas and checks the ZIP container.

usage: readback.py SPECGEN SHARED_DIR SCHEMA_STUBS_DIR
"""
import datetime
import hashlib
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


def given(obj, key):
    """A submission field's text, "" when empty (numbers as the document writes them)."""
    value = obj.get(key) if isinstance(obj, dict) else None
    return "" if empty(value) else text(value)


def shown(iso):
    return "" if not iso else "%s.%s.%s" % (iso[8:10], iso[5:7], iso[0:4])


def texts(obj, key):
    return [text(v) for v in (obj.get(key) or []) if not empty(v)]


FREQUENCIES = {"continual": "Безперервно", "daily": "Щодня", "weekly": "Щотижня", "fortnightly": "Раз на два тижні",
               "monthly": "Щомісяця", "quarterly": "Щокварталу", "biannually": "Двічі на рік", "annually": "Щороку",
               "asNeeded": "За потреби", "irregular": "Нерегулярно", "notPlanned": "Не заплановано",
               "unknown": "Невідомо"}
SIGNATURE = "________________"
APPROVAL_INDENT = 5669  # 100 mm


def expected_blocks(payload, date):
    meta = payload.get("meta", {})
    city = meta.get("city", "населений пункт")
    developer = first(meta, ["developer"], "ТОВ «Проектне Бюро ВЕРТАН»")
    customer = "—" if empty(meta.get("customer")) else text(meta["customer"])
    title = ("Містобудівна документація «" + city + "»") if empty(meta.get("title")) else text(meta["title"])
    doc_type = text(meta["doc_type"]) if "doc_type" in meta else None
    sub = payload.get("submission")
    sub = sub if isinstance(sub, dict) else None
    s = sub or {}
    version = given(s, "version") or "1.0"
    spec_date = shown(given(s, "date")) or date
    extent = s.get("temporal_extent") or {}
    start, end = shown(given(extent, "from")), shown(given(extent, "to"))
    temporal = (start + " – " + end if start and end else "з " + start if start else "до " + end if end else date)

    blocks = []
    para = lambda t="", **kw: blocks.append(("p", as_written(t), kw.get("style", "Normal"),
                                             kw.get("centered", False), kw.get("bold"), kw.get("size"),
                                             kw.get("indent"), kw.get("foot", False)))
    heading = lambda t, level: para(t, style="Heading %d" % level)

    def table(style, columns, rows, repeat=False):
        blocks.append(("table", style, columns, rows, repeat))

    def kv(rows):
        table("Table Grid", 2, [[(k, True), (as_written(v), None)] for k, v in rows])
        para()

    def titled(titles, body):
        table("Table Grid", len(titles), [[(t, True) for t in titles]] +
              [[(as_written(c), None) for c in row] for row in body], repeat=sub is not None)

    approval = s.get("approval") or {}
    if any(given(approval, k) for k in ("position", "name", "date")):
        para("ЗАТВЕРДЖУЮ", bold=True, indent=APPROVAL_INDENT)
        if given(approval, "position"):
            para(given(approval, "position"), indent=APPROVAL_INDENT)
        para(SIGNATURE + (" " + given(approval, "name") if given(approval, "name") else ""), indent=APPROVAL_INDENT)
        para(shown(given(approval, "date")) or "«___» ______________ 20___ р.", indent=APPROVAL_INDENT)
    para(); para()
    para("СПЕЦИФІКАЦІЯ ГЕОПРОСТОРОВИХ ДАНИХ", centered=True, bold=True, size=16.0)
    upper = city.upper()
    para(upper, centered=True, bold=True if upper else None, size=14.0 if upper else None)
    para(); para()
    kv([("Розробник", developer), ("Замовник", customer)] +
       ([("Шифр проєкту", given(s, "project_code"))] if given(s, "project_code") else []) +
       [("Дата формування", date), ("Версія", version)])
    signatories = [(given(g, "position"), given(g, "name")) for g in (s.get("signatories") or [])]
    signatories = [g for g in signatories if g[0] or g[1]]
    if signatories:
        table("Normal Table", 2, [[(p, None), (SIGNATURE + (" " + n if n else ""), None)] for p, n in signatories])
        para()
    place, year = given(s, "place"), given(s, "year")
    if place or year:
        para(place + " — " + year if place and year else place or year, centered=True, bold=True, size=14.0,
             foot=True)
    blocks.append(("page break",))
    heading("1. ЗАГАЛЬНІ ВІДОМОСТІ", 1)
    kv([("Назва набору даних", title),
        ("Тип документації", doc_type if doc_type is not None else "Генеральний план"),
        ("Об'єкт проєктування", city), ("Розробник", developer), ("Замовник", customer),
        ("Дата специфікації", spec_date), ("Версія специфікації", version),
        ("Стандарт", "ДСТУ ISO 19131:2019, ДСТУ ISO 19110:2017")])
    heading("2. СФЕРА ЗАСТОСУВАННЯ", 1)
    kv([("DPS_Scope.level", "dataset"), ("Тип документації", doc_type if doc_type is not None else "—"),
        ("Просторовий екстент (BBOX)", first(meta, ["bbox"], "не визначено")),
        ("Система координат", first(meta, ["crs"], "УСК-2000 / LCS (EPSG:9821–9865)")),
        ("Часовий екстент", temporal), ("Мова", "uk (українська)")])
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
            rows = []
            for a in attributes:
                kind = first(a, ["type", "valueType"], "")
                if not empty(a.get("length")):
                    kind += "(%d)" % int(a["length"])
                rows.append([first(a, ["memberName"], ""), kind, first(a, ["cardinality"], ""),
                             first(a, ["designation"], "")])
            titled(("Атрибут", "Тип", "Кратність", "Визначення"), rows)
        para()
        for a in attributes:
            if empty(a.get("values")):
                continue
            para('Перелік значень атрибута "%s"' % first(a, ["memberName"], ""), bold=True)
            titled(("Код", "Значення", "Визначення"),
                   [[first(v, [k], "") for k in ("code", "label", "definition")] for v in a["values"]])
            para()
    if sub is not None:
        closing_sections(meta, s, para, heading, kv, titled, blocks)
    return blocks, "Специфікація_" + file_part(city) + ".docx", title, developer


def closing_sections(meta, s, para, heading, kv, titled, blocks):
    sections = []
    systems = s.get("reference_systems") or {}
    if given(systems, "horizontal") or given(systems, "vertical"):
        sections.append(("СИСТЕМИ ВІДЛІКУ", None, [
            ("Система координат", given(systems, "horizontal") or first(meta, ["crs"], "УСК-2000 / LCS (EPSG:9821–9865)")),
            ("Система висот", given(systems, "vertical"))]))
    quality = s.get("quality") or {}
    elements = [[given(e, k) for k in ("element", "measure", "level")] for e in (quality.get("elements") or [])]
    elements = [e for e in elements if any(e)]
    check_ = quality.get("check") or {}
    if elements or check_:
        rows = []
        if check_:
            conforms = check_.get("conforms")
            counts = "Зауважень: %d; типів каталогу без шару: %d; шарів без типу каталогу: %d" % tuple(
                check_.get(k) or 0 for k in ("findings", "unmatched_types", "unmatched_layers"))
            result = "Відповідає каталогу" if conforms is True else \
                ("Не відповідає каталогу. " if conforms is False else "") + counts
            rows = [("Дата перевірки набору даних", shown(given(check_, "date"))), ("Результат перевірки", result)]
        sections.append(("ЯКІСТЬ ДАНИХ", elements, rows if check_ else None))
    lineage = s.get("lineage") or {}
    if given(lineage, "statement") or texts(lineage, "sources"):
        sections.append(("ЗБИРАННЯ ДАНИХ", None, [("Походження даних", given(lineage, "statement")),
                                                  ("Джерела", "\n".join(texts(lineage, "sources")))]))
    maintenance = s.get("maintenance") or {}
    if given(maintenance, "frequency") or given(maintenance, "responsible"):
        sections.append(("СУПРОВОДЖЕННЯ ДАНИХ", None, [
            ("Періодичність оновлення", FREQUENCIES.get(given(maintenance, "frequency"), "")),
            ("Відповідальна сторона", given(maintenance, "responsible"))]))
    delivery = s.get("delivery") or {}
    if texts(delivery, "formats") or given(delivery, "encoding") or given(delivery, "medium"):
        sections.append(("ПОСТАЧАННЯ ДАНИХ", None, [("Формати", ", ".join(texts(delivery, "formats"))),
                                                    ("Кодування", given(delivery, "encoding")),
                                                    ("Носій або спосіб передавання", given(delivery, "medium"))]))
    metadata = s.get("metadata") or {}
    if given(metadata, "standard") or given(metadata, "published_at"):
        sections.append(("МЕТАДАНІ", None, [("Стандарт метаданих", given(metadata, "standard")),
                                            ("Де опубліковано", given(metadata, "published_at"))]))
    if sections:
        blocks.append(("page break",))
    for number, (name, elements, rows) in enumerate(sections, start=4):
        heading("%d. %s" % (number, name), 1)
        if elements:
            titled(("Елемент якості", "Показник", "Необхідний рівень"), elements)
            para()
        if rows is not None:
            kv([(k, v) for k, v in rows if v])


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
            indent = p.paragraph_format.left_indent
            blocks.append(("p", p.text, p.style.name, p.alignment == WD_ALIGN_PARAGRAPH.CENTER,
                           all_bold(p.runs), the_size(p.runs), indent.twips if indent is not None else None,
                           bool(child.xpath("./w:pPr/w:framePr[@w:yAlign='bottom']"))))
        elif child.tag == qn("w:tbl"):
            t = next(tables)
            grid = [int(w) for w in child.xpath("./w:tblGrid/w:gridCol/@w:w")]
            # The page is 210 mm less 25 and 15 mm of margins: 11906 - 1417 - 850 twips.
            check(sum(grid) == 9639, "grid columns do not fill the text width: %s" % grid)
            rows = [[(c.text, all_bold([r for p in c.paragraphs for r in p.runs])) for c in row.cells]
                    for row in t.rows]
            # A list of values is laid out by what it holds; the other tables
            # give their last column (values, definitions) the most room.
            check(grid[-1] == max(grid) or rows[0][0] == ("Код", True),
                  "the last column (values, definitions) is not the widest: %s" % grid)
            check(min(grid) >= 567, "a column narrower than 10 mm: %s" % grid)
            trs = child.xpath("./w:tr")
            for row in trs:
                cells = [int(w) for w in row.xpath("./w:tc/w:tcPr/w:tcW/@w:w")]
                check(cells == grid, "cell widths %s differ from the grid %s" % (cells, grid))
                check(row.xpath("./w:trPr/w:cantSplit"), "a row may split across pages")
            check(not any(row.xpath("./w:trPr/w:tblHeader") for row in trs[1:]), "a body row repeats as a title")
            check(all(tc.xpath("./w:p") for tc in child.xpath(".//w:tc")), "a cell without a paragraph")
            blocks.append(("table", t.style.name, len(grid), rows, bool(trs[0].xpath("./w:trPr/w:tblHeader"))))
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
    # For submission every page but the title page shows its number in the footer.
    numbered = isinstance(payload.get("submission"), dict)
    check(section.different_first_page_header_footer == numbered, name + ": title page footer set apart")
    fields = section.footer._element.xpath(".//w:fldSimple/@w:instr") if numbered else []
    check([f.strip() for f in fields] == (["PAGE"] if numbered else []), "%s: footer fields %r" % (name, fields))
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
    "word/footer1.xml": "ISO-IEC29500-4_2016/wml.xsd",  # for submission only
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


def check_package(path, name, work, numbered):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(names[0] == "[Content_Types].xml", name + ": [Content_Types].xml is not first")
        parts = [p for p in SCHEMA_OF if numbered or p != "word/footer1.xml"]
        check(sorted(names) == sorted(parts), "%s: parts %r" % (name, names))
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
        if part not in names:
            continue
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


# Lengths and listed values, without the setting for submission.
LISTED = {
    "meta": {"city": "Житомир"},
    "types": [
        {"designation": "Функціональні зони", "code": "ZONE", "geometry_type": "GM_Surface", "attributes": [
            {"memberName": "zone", "type": "CharacterString", "length": 10, "cardinality": "1",
             "designation": "Вид зони",
             "values": [{"code": "Ж-1", "label": "Садибна забудова", "definition": "Садиби з ділянками"},
                        {"code": 2, "label": None}, {}, {"code": "Г\tx", "label": "рядок 1\r\nрядок 2",
                                                        "definition": ["a"]}]},
            {"memberName": "name", "type": "CharacterString", "length": "0255", "values": []},
            {"memberName": "status", "valueType": "Integer", "length": None, "values": None},
            {"memberName": "kind", "values": [{"code": "A" * 40, "label": "Б " * 90, "definition": ""}]}]},
        {"code": "EMPTY", "attributes": [{"memberName": "x", "values": [{"code": "1"}]}]},
        {"code": "NONE"}],
}

# The setting for submission with every field filled (and some left empty).
SUBMISSION = {
    "meta": {"city": "Житомир", "customer": "Житомирська міська рада", "crs": "УСК-2000 (EPSG:6385)"},
    "types": [{"designation": "Будівлі", "code": "BLD", "attributes": [
        {"memberName": "use", "type": "CharacterString", "length": 2,
         "values": [{"code": "1", "label": "Житлова"}, {"code": "2", "label": "Громадська"}]},
        {"memberName": "floors", "type": "Integer"}]}],
    "submission": {
        "version": "1.1", "date": "2026-12-15", "temporal_extent": {"from": "2026-01-01", "to": "2026-12-31"},
        "project_code": "ГП-2026/14", "place": "Житомир", "year": 2026,
        "approval": {"position": "Міський голова", "name": "І. Петренко", "date": "2026-12-20"},
        "signatories": [{"position": "Головний архітектор проєкту", "name": "О. Коваль"}, {},
                        {"position": "Інженер"}],
        "reference_systems": {"vertical": "Балтійська система висот 1977 р. (EPSG:5705)"},
        "quality": {"elements": [{"element": "Повнота: пропуски", "measure": "Частка пропущених", "level": "0 %"},
                                 {"element": ""}],
                    "check": {"date": "2026-12-14", "conforms": False, "findings": 12, "unmatched_types": 1,
                              "unmatched_layers": 2}},
        "lineage": {"statement": "Оцифровано з ортофотоплану", "sources": ["Ортофотоплан 2025 р.", "", "Зйомка"]},
        "maintenance": {"frequency": "asNeeded", "responsible": "Управління містобудування"},
        "delivery": {"formats": ["File Geodatabase (GDB)", "GeoJSON"], "encoding": "UTF-8", "medium": ""},
        "metadata": {"standard": "ISO 19115-3", "published_at": "Геопортал"},
        "abstract": "Опис", "keywords": ["генеральний план"], "bbox_wgs84": [30.23, 50.21, 30.82, 50.59]},
}

# The setting on with nothing filled; and filled only in part, the check conforming.
PARTLY = {"types": [{"code": "A", "attributes": [{"memberName": "m"}]}],
          "submission": {"year": "2027", "approval": {"name": "І. Петренко"}, "temporal_extent": {"to": "2027-03-01"},
                         "quality": {"check": {"conforms": True}}, "maintenance": {"frequency": "unknown"}}}

# The payloads other readers of the same catalogue check too.
CASES = [("empty", "{}"), ("full", json.dumps(FULL, ensure_ascii=False)), ("edge", EDGE_TEXT),
         ("listed", json.dumps(LISTED, ensure_ascii=False)),
         ("submission", json.dumps(SUBMISSION, ensure_ascii=False)),
         ("submission-empty", '{"submission":{}}'), ("submission-partly", json.dumps(PARTLY, ensure_ascii=False))]

# The document of each payload without the new keys, as it always was: the
# digest of its parts' names, compression and uncompressed bytes, in order,
# for the date 24.08.2026.
UNCHANGED = {
    "empty": "7614d8fe3fea7a631973729405c16dda22f27e0e62c1f36f7e6d128da1c3af7c",
    "full": "7a114f99013615e45c06c11cff7ca5a3ec1ff91e21da8fbca5680cbe1b878de2",
    "edge": "f36e5caf8fcef1738855052b7da6b18cc5390f721697b7e0f16f07b68655d040",
}


def package_digest(path):
    digest = hashlib.sha256()
    with zipfile.ZipFile(path) as z:
        for i in z.infolist():
            digest.update(i.filename.encode() + b"\0" + bytes([i.compress_type]) + z.read(i) + b"\0")
    return digest.hexdigest()


def check_unchanged(work):
    for name, payload_text in CASES:
        if name not in UNCHANGED:
            continue
        base = os.path.join(work, "unchanged-" + name)
        run = subprocess.run([SPECGEN, "--date", "24.08.2026", base], input=payload_text.encode(),
                             capture_output=True)
        out = run.stdout.decode().strip()
        check(out.startswith("ok:") and package_digest(out[3:]) == UNCHANGED[name],
              "%s: the document differs from what it always was" % name)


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
        check_package(path, name, work, isinstance(payload.get("submission"), dict))
    check_unchanged(work)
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
