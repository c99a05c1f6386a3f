#!/usr/bin/python3
"""Writes the metadata record of every payload the document tests use, of a
full project ready for submission and of payloads made to strain the XML;
validates each file against the official ISO 19115-3 schemas with xmllint,
and reads it back with ElementTree, comparing it with the record built here
from the same payload.

usage: metadata_readback.py MDGEN SHARED_DIR
"""
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "spec"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import iso_schemas  # noqa: E402
import page_layout  # noqa: E402
import readback as spec_readback  # noqa: E402
from readback import empty, file_part, first, text  # noqa: E402

NS = {"mdb": "http://standards.iso.org/iso/19115/-3/mdb/2.0",
      "cit": "http://standards.iso.org/iso/19115/-3/cit/2.0",
      "gco": "http://standards.iso.org/iso/19115/-3/gco/1.0",
      "gex": "http://standards.iso.org/iso/19115/-3/gex/1.0",
      "gml": "http://www.opengis.net/gml/3.2",
      "lan": "http://standards.iso.org/iso/19115/-3/lan/1.0",
      "mcc": "http://standards.iso.org/iso/19115/-3/mcc/1.0",
      "mmi": "http://standards.iso.org/iso/19115/-3/mmi/1.0",
      "mrc": "http://standards.iso.org/iso/19115/-3/mrc/2.0",
      "mrd": "http://standards.iso.org/iso/19115/-3/mrd/1.0",
      "mri": "http://standards.iso.org/iso/19115/-3/mri/1.0",
      "mrl": "http://standards.iso.org/iso/19115/-3/mrl/2.0",
      "mrs": "http://standards.iso.org/iso/19115/-3/mrs/1.0"}
RECORD_NAMESPACE = uuid.UUID("14c55e11-c697-4545-bf07-237803c9292b")
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def maintenance_labels():
    """The frequency codes' Ukrainian names, from the page's word list."""
    with open(os.path.join(HERE, "..", "..", "resources", "kartavel-words.js"), encoding="utf-8") as f:
        source = f.read()
    words = source[source.index("/* words */") + len("/* words */"):source.index("/* end of words */")]
    return json.loads(words)["maintenance_frequency"]


FULL_PROJECT = {
    "meta": {"city": "Житомир", "developer": "ТОВ «Проектне Бюро ВЕРТАН»",
             "customer": "Житомирська міська рада", "title": "Генеральний план м. Житомира",
             "doc_type": "Генеральний план", "crs": "УСК-2000 / Гаусса–Крюгера, зона 5 (EPSG:5563)",
             "bbox": "не визначено"},
    "types": [{"code": "BUILDING", "typeName": "Будівлі", "geometry_type": "GM_Surface",
               "attributes": [{"memberName": "height", "type": "Real", "cardinality": "0..1"}]},
              {"code": "ROAD", "typeName": "Дороги", "geometry_type": "GM_Curve"},
              {"code": "ZONE", "geometry_type": "GM_Surface"}],
    "submission": {
        "version": "1.1", "date": "2026-12-15",
        "temporal_extent": {"from": "2026-01-01", "to": "2026-12-31"},
        "project_code": "ГП-2026/14", "place": "Житомир", "year": "2026",
        "approval": {"position": "Міський голова", "name": "І. Петренко", "date": "2026-12-20"},
        "signatories": [{"position": "Головний архітектор проєкту", "name": "О. Коваль"}],
        "reference_systems": {"horizontal": "УСК-2000 / Гаусса–Крюгера, зона 5 (EPSG:5563)",
                              "vertical": "Балтійська система висот 1977 р. (EPSG:5705)"},
        "quality": {"elements": [{"element": "Повнота: пропуски", "measure": "Частка пропущених об'єктів",
                                  "level": "0 %"}],
                    "check": {"date": "2026-12-14", "conforms": True}},
        "lineage": {"statement": "Оцифровано з топографічної основи масштабу 1:2000.",
                    "sources": ["Топографічний план 1:2000, 2025 р.", "Дані ДЗК"]},
        "maintenance": {"frequency": "asNeeded", "responsible": "Управління містобудування і архітектури"},
        "delivery": {"formats": ["File Geodatabase (GDB)", "GeoJSON"], "encoding": "UTF-8",
                     "medium": "Електронний носій (USB)"},
        "metadata": {"standard": "ДСТУ ISO 19115-1",
                     "published_at": "Геопортал міста, https://geo.zt-rada.gov.ua/metadata."},
        "abstract": "Векторні дані генерального плану м. Житомира у системі координат УСК-2000.",
        "keywords": ["генеральний план", "містобудівна документація", ""],
        "bbox_wgs84": [28.53, 50.2, 28.78, 50.33],
    },
}

# An empty coordinate system names none.
NO_SYSTEM = {"meta": {"crs": ""}, "submission": {"reference_systems": {"vertical": " "}}}

# The fields that are not filled: what the record does without them.
PARTIAL_PROJECT = {
    "meta": {"city": "Ужгород", "crs": "МСК Закарпаття", "bbox": "3500000, 5500000, 3600000, 5600000"},
    "submission": {
        "temporal_extent": {"from": "2026-01-01"},
        "reference_systems": {"vertical": "Балтійська система висот 1977 р."},
        "maintenance": {"responsible": "Відділ архітектури"},
        "delivery": {"encoding": "ISO-8859-5", "medium": ""},
        "metadata": {"published_at": "на сайті міської ради"},
        "lineage": {"sources": ["Ортофотоплан 2025 р."]},
        "bbox_wgs84": [22.2, 48.58, 22.35, 48.65],
        "keywords": [],
    },
}

XML_SPECIAL = {
    "meta": {"city": "<Ужгород> & \"Мукачево\"", "title": "A & B < C > D ]]> \"q\" 'a'",
             "developer": "ТОВ «Тест» & <Ко>", "customer": "рядок 1\r\nрядок 2\rтри",
             "crs": "<EPSG:4326>", "bbox": "-0.5, -1, 0.5, 1 (WGS 84)"},
    "types": [{"typeName": "Type<1>&", "code": "C&<>\"'"}, {"typeName": ""}],
    "submission": {"abstract": "𝄞 \t «таб»", "keywords": ["<ключ>", 42],
                   "metadata": {"published_at": "https://example.org/?a=1&b=<2>"},
                   "delivery": {"encoding": "Windows-1251", "formats": ["GeoPackage"]}},
}


# ---- the expected record, built independently from the payload ------------

def nonempty(obj, *path):
    """The text at path in obj, "" when absent or empty."""
    for key in path:
        if not isinstance(obj, dict) or key not in obj:
            return ""
        obj = obj[key]
    return "" if empty(obj) else text(obj)


def texts(obj, *path):
    for key in path:
        if not isinstance(obj, dict) or key not in obj:
            return []
        obj = obj[key]
    return [text(v) for v in obj if not empty(v)] if isinstance(obj, list) else []


def epsg(system):
    codes = set()
    for m in re.finditer(r"(?<![\w])EPSG::?( *)([0-9]+)( *)(-|–|—|\.\.)?", system, re.I):
        if m.group(4) is None and len(m.group(2)) <= 9:
            codes.add(str(int(m.group(2))))
    return codes.pop() if len(codes) == 1 else None


def reference_system(system, kind):
    code = epsg(system)
    if code is None:
        return (system, None, None, kind)
    name = re.sub(r" *\([^()]*EPSG:[^()]*\) *$", "", system, flags=re.I)
    return (code, "EPSG", name or None, kind)


def decimal_text(x):
    """Nine decimals at most, no trailing zeros."""
    text = ("%.9f" % x).rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def box_of(meta_bbox, numbers):
    # The payloads here write a box only as four numbers between commas, with
    # the page's "(WGS 84)" after them.
    parts = [p.strip() for p in meta_bbox.replace("(WGS 84)", "").split(",")]
    if len(parts) == 4 and all(re.fullmatch(r"-?[0-9]+(\.[0-9]+)?", p) for p in parts):
        w, s, e, n = (float(p) for p in parts)
        if -180 <= w <= e <= 180 and -90 <= s <= n <= 90:
            return tuple(decimal_text(float(p)) for p in parts)
    if numbers:
        return tuple(decimal_text(float(x)) for x in numbers)
    return None


def web_address(published):
    m = re.search(r"https?://[^\s)\]>\"'»”]*", published)
    return m.group(0).rstrip(".,;") if m else None


def expected(payload, date):
    meta = payload.get("meta", {})
    sub = payload.get("submission") if isinstance(payload.get("submission"), dict) else {}
    city = meta.get("city", "населений пункт")
    title = ("Містобудівна документація «" + city + "»") if empty(meta.get("title")) else text(meta["title"])
    developer = first(meta, ["developer"], "ТОВ «Проектне Бюро ВЕРТАН»")
    doc_type = text(meta.get("doc_type")) or "Генеральний план"
    named = city != "населений пункт"
    code = nonempty(sub, "project_code")
    ident = uuid.uuid5(RECORD_NAMESPACE, "project-code\n" + code if code else
                       "settlement-title\n" + city + "\n" + title)
    standard = nonempty(sub, "metadata", "standard")
    published = nonempty(sub, "metadata", "published_at")
    address = web_address(published)
    horizontal = nonempty(sub, "reference_systems", "horizontal") or \
        first(meta, ["crs"], "УСК-2000 / LCS (EPSG:9821–9865)")
    vertical = nonempty(sub, "reference_systems", "vertical")
    systems = [reference_system(system, kind) for system, kind in ((horizontal, None), (vertical, "vertical"))
               if system.strip(" \t\r\n")]
    spec_date = nonempty(sub, "date") or date
    dates = [(spec_date, "creation")]
    if nonempty(sub, "approval", "date"):
        dates.append((nonempty(sub, "approval", "date"), "adopted"))
    version = nonempty(sub, "version") or "1.0"
    contacts = ([("owner", text(meta["customer"]))] if not empty(meta.get("customer")) else []) + \
        [("originator", developer)]
    abstract = nonempty(sub, "abstract") or \
        "Геопросторові дані містобудівної документації «%s»%s." % (doc_type, " (%s)" % city if named else "")
    box = box_of(first(meta, ["bbox"], "не визначено"), sub.get("bbox_wgs84"))
    period = (nonempty(sub, "temporal_extent", "from") or None, nonempty(sub, "temporal_extent", "to") or None)
    frequency = nonempty(sub, "maintenance", "frequency")
    maintenance = (frequency or None, maintenance_labels().get(frequency) if frequency else None,
                   nonempty(sub, "maintenance", "responsible") or None)
    keywords = ([("theme", texts(sub, "keywords"))] if texts(sub, "keywords") else []) + \
        ([("place", [city])] if named else [])
    encoding = re.sub(r"[-_ ]", "", nonempty(sub, "delivery", "encoding")).lower()
    encoding = {"utf8": "utf8", "iso88595": "8859part5"}.get(encoding, "utf8")
    types = [name for name in (first(t, ["typeName", "code"], "") for t in payload.get("types", [])) if name]
    catalogue = "Каталог_" + file_part(city) + ".xml"
    formats = texts(sub, "delivery", "formats")
    medium = nonempty(sub, "delivery", "medium") or None
    lineage = (nonempty(sub, "lineage", "statement") or None, texts(sub, "lineage", "sources"))
    return {
        "identifier": str(ident), "made": date, "developer": developer,
        "standard": (standard or "ISO 19115-1:2014, кодування XML за ISO/TS 19115-3",
                     None if standard else "2014"),
        "linkage": (address, published if published != address else None) if address else None,
        "systems": systems, "title": title, "dates": dates, "edition": version, "project_code": code or None,
        "abstract": abstract, "contacts": contacts, "extent_name": city if named else None, "box": box,
        "period": period if period != (None, None) else None,
        "maintenance": maintenance if maintenance[0] or maintenance[2] else None,
        "keywords": keywords, "encoding": encoding, "types": types,
        "catalogue": ("Каталог типів об'єктів (ISO 19110)", spec_date, version, catalogue, catalogue),
        "distribution": (formats, medium) if formats or medium else None,
        "lineage": lineage if lineage != (None, []) else None,
    }, "Метадані_" + file_part(city) + ".xml"


# ---- the record as ElementTree reads it -----------------------------------

def string(element, path):
    found = element.find(path + "/gco:CharacterString", NS) if element is not None else None
    return None if found is None else found.text or ""


def code_value(element, path):
    found = element.find(path, NS)
    return None if found is None else found.get("codeListValue")


def party(responsibility):
    return (code_value(responsibility, "cit:role/cit:CI_RoleCode"),
            string(responsibility, "cit:party/cit:CI_Organisation/cit:name"))


def citation_dates(citation):
    return [(d.find("cit:date/gco:Date", NS).text, code_value(d, "cit:dateType/cit:CI_DateTypeCode"))
            for d in citation.findall("cit:date/cit:CI_Date", NS)]


def read(path):
    root = ET.parse(path).getroot()
    check(root.tag == "{%s}MD_Metadata" % NS["mdb"], "the root is not mdb:MD_Metadata")
    for locale in ("mdb:defaultLocale", "mdb:identificationInfo/mri:MD_DataIdentification/mri:defaultLocale"):
        check(code_value(root, locale + "/lan:PT_Locale/lan:language/lan:LanguageCode") == "ukr",
              "%s: language is not ukr" % locale)
    check(code_value(root, "mdb:metadataScope/mdb:MD_MetadataScope/mdb:resourceScope/mcc:MD_ScopeCode") ==
          "dataset", "the scope is not dataset")
    check(party(root.find("mdb:contact/cit:CI_Responsibility", NS))[0] == "pointOfContact",
          "the metadata contact is not a point of contact")
    made = [d for d in root.findall("mdb:dateInfo/cit:CI_Date", NS)]
    data = root.find("mdb:identificationInfo/mri:MD_DataIdentification", NS)
    citation = data.find("mri:citation/cit:CI_Citation", NS)
    check(data.find("mri:topicCategory/mri:MD_TopicCategoryCode", NS).text == "planningCadastre",
          "the topic is not planningCadastre")
    check(code_value(data, "mri:spatialRepresentationType/mcc:MD_SpatialRepresentationTypeCode") == "vector",
          "the representation is not vector")
    standard = root.find("mdb:metadataStandard/cit:CI_Citation", NS)
    linkage = root.find("mdb:metadataLinkage/cit:CI_OnlineResource", NS)
    systems = []
    for rs in root.findall("mdb:referenceSystemInfo/mrs:MD_ReferenceSystem", NS):
        identifier = rs.find("mrs:referenceSystemIdentifier/mcc:MD_Identifier", NS)
        systems.append((string(identifier, "mcc:code"), string(identifier, "mcc:codeSpace"),
                        string(identifier, "mcc:description"),
                        code_value(rs, "mrs:referenceSystemType/mrs:MD_ReferenceSystemTypeCode")))
    extent = data.find("mri:extent/gex:EX_Extent", NS)
    box = extent.find("gex:geographicElement/gex:EX_GeographicBoundingBox", NS) if extent is not None else None
    period = extent.find("gex:temporalElement/gex:EX_TemporalExtent/gex:extent/gml:TimePeriod", NS) \
        if extent is not None else None
    maintenance = data.find("mri:resourceMaintenance/mmi:MD_MaintenanceInformation", NS)
    frequency = maintenance.find("mmi:maintenanceAndUpdateFrequency/mmi:MD_MaintenanceFrequencyCode", NS) \
        if maintenance is not None else None
    custodian = maintenance.find("mmi:contact/cit:CI_Responsibility", NS) if maintenance is not None else None
    if custodian is not None:
        check(party(custodian)[0] == "custodian", "the responsible party is not the custodian")
    catalogue = root.find("mdb:contentInfo/mrc:MD_FeatureCatalogueDescription", NS)
    cited = catalogue.find("mrc:featureCatalogueCitation/cit:CI_Citation", NS)
    online = cited.find("cit:onlineResource/cit:CI_OnlineResource", NS)
    distribution = root.find("mdb:distributionInfo/mrd:MD_Distribution", NS)
    lineage = root.find("mdb:resourceLineage/mrl:LI_Lineage", NS)
    if lineage is not None:
        check(code_value(lineage, "mrl:scope/mcc:MD_Scope/mcc:level/mcc:MD_ScopeCode") == "dataset",
              "the lineage's scope is not dataset")
    position = lambda name: None if period.find(name, NS).text is None else period.find(name, NS).text  # noqa: E731
    return {
        "identifier": string(root, "mdb:metadataIdentifier/mcc:MD_Identifier/mcc:code"),
        "made": made[0].find("cit:date/gco:Date", NS).text if len(made) == 1 else None,
        "developer": party(root.find("mdb:contact/cit:CI_Responsibility", NS))[1],
        "standard": (string(standard, "cit:title"), string(standard, "cit:edition")),
        "linkage": None if linkage is None else (string(linkage, "cit:linkage"), string(linkage, "cit:description")),
        "systems": systems, "title": string(citation, "cit:title"), "dates": citation_dates(citation),
        "edition": string(citation, "cit:edition"),
        "project_code": string(citation, "cit:identifier/mcc:MD_Identifier/mcc:code"),
        "abstract": string(data, "mri:abstract"),
        "contacts": [party(r) for r in data.findall("mri:pointOfContact/cit:CI_Responsibility", NS)],
        "extent_name": string(extent, "gex:description"),
        "box": None if box is None else tuple(
            box.find("gex:%s/gco:Decimal" % b, NS).text
            for b in ("westBoundLongitude", "southBoundLatitude", "eastBoundLongitude", "northBoundLatitude")),
        "period": None if period is None else (position("gml:beginPosition"), position("gml:endPosition")),
        "maintenance": None if maintenance is None else (
            None if frequency is None else frequency.get("codeListValue"),
            None if frequency is None else frequency.text,
            None if custodian is None else party(custodian)[1]),
        "keywords": [(code_value(k, "mri:type/mri:MD_KeywordTypeCode"),
                      [string(w, ".") for w in k.findall("mri:keyword", NS)])
                     for k in data.findall("mri:descriptiveKeywords/mri:MD_Keywords", NS)],
        "encoding": code_value(data, "mri:defaultLocale/lan:PT_Locale/lan:characterEncoding/lan:MD_CharacterSetCode"),
        "types": [n.text or "" for n in catalogue.findall(
            "mrc:featureTypes/mrc:MD_FeatureTypeInfo/mrc:featureTypeName/gco:ScopedName", NS)],
        "catalogue": (string(cited, "cit:title"), citation_dates(cited)[0][0], string(cited, "cit:edition"),
                      string(online, "cit:linkage"), string(online, "cit:name")),
        "distribution": None if distribution is None else (
            [string(f, "mrd:formatSpecificationCitation/cit:CI_Citation/cit:title")
             for f in distribution.findall("mrd:distributionFormat/mrd:MD_Format", NS)],
            string(distribution, "mrd:transferOptions/mrd:MD_DigitalTransferOptions/mrd:offLine/mrd:MD_Medium/"
                                 "mrd:name/cit:CI_Citation/cit:title")),
        "lineage": None if lineage is None else (
            string(lineage, "mrl:statement"),
            [string(s, "mrl:description") for s in lineage.findall("mrl:source/mrl:LI_Source", NS)]),
    }


def main(mdgen, shared):
    schemas = os.path.join(shared, "iso-schemas")
    cases = list(spec_readback.CASES)
    cases += [(name, json.dumps(p, ensure_ascii=False)) for name, p in page_layout.CASES.items()]
    cases += [("full-project", json.dumps(FULL_PROJECT, ensure_ascii=False)),
              ("partial-project", json.dumps(PARTIAL_PROJECT, ensure_ascii=False)),
              ("no-system", json.dumps(NO_SYSTEM)),
              ("xml-special", json.dumps(XML_SPECIAL, ensure_ascii=False))]
    work = tempfile.mkdtemp(prefix="metadata-readback-")
    written = []
    for name, payload_text in cases:
        before = datetime.date.today().isoformat()
        run = subprocess.run([mdgen, os.path.join(work, name)], input=payload_text.encode(), capture_output=True)
        after = datetime.date.today().isoformat()
        payload = json.loads(payload_text)
        want, file_name = expected(payload, before)
        path = os.path.join(work, name, "output", file_name)
        out = run.stdout.decode()
        if run.returncode != 0 or out != "ok:" + path + "\n":
            check(False, "%s: mdgen answered %r (exit %d), expected ok:%s" % (name, out, run.returncode, path))
            continue
        written.append(path)
        got = read(path)
        if before != after and got["made"] == after:  # the run crossed midnight
            want, _ = expected(payload, after)
        for key in want:
            check(got[key] == want[key], "%s: %s is\n  %r\nexpected\n  %r" % (name, key, got[key], want[key]))
    errors = iso_schemas.validate(schemas, "schemas.isotc211.org/19115/-3/mdb/2.0/mdb.xsd", written)
    check(not errors, "schema validation failed:\n%s" % errors)
    subprocess.run(["rm", "-rf", work])
    return iso_schemas.verdict(FAILURES, "%d records" % len(cases), errors is not None,
                               "no ISO 19115-3 schemas at " + schemas)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
