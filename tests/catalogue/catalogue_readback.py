#!/usr/bin/python3
"""Exports the feature catalogue of every payload the document tests use (and
of payloads made to strain the XML), validates each file against the official
ISO 19110 schemas with xmllint, and reads it back with ElementTree, comparing
it with the catalogue built here from the same payload.

usage: catalogue_readback.py FCGEN SHARED_DIR
"""
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "spec"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import iso_schemas  # noqa: E402
import page_layout  # noqa: E402
import readback as spec_readback  # noqa: E402
from readback import empty, file_part, first, text  # noqa: E402

NS = {"gfc": "http://standards.iso.org/iso/19110/gfc/1.1",
      "gco": "http://standards.iso.org/iso/19115/-3/gco/1.0",
      "cat": "http://standards.iso.org/iso/19115/-3/cat/1.0",
      "lan": "http://standards.iso.org/iso/19115/-3/lan/1.0",
      "cit": "http://standards.iso.org/iso/19115/-3/cit/1.0"}
FAILURES = []

XML_SPECIAL = {
    "meta": {"city": "<Ужгород> & \"Мукачево\" 'ab' ]]>", "title": "A & B < C > D ]]> \"q\" 'a'",
             "developer": "ТОВ «Тест» & <Ко>", "doc_type": "ДПТ </cat:scope> &amp;"},
    "types": [{"designation": "<b>жирне</b> & ще", "code": "C&<>\"'", "typeName": "Type<1>&",
               "geometry_type": "Surface",
               "attributes": [{"memberName": "m<&>\"'", "type": "List<CharacterString>",
                               "cardinality": "1", "designation": "рядок 1\r\nрядок 2\rтри\tтаб 𝄞"},
                              {"memberName": "n", "valueType": "Integer", "cardinality": "<1>",
                               "designation": ""}]}],
}

CARDINALITIES = {
    "types": [{"code": "M", "geometry_type": "GM_Point", "attributes": [
        {"memberName": "c%d" % i, "type": "Integer", "cardinality": c, "designation": "d"}
        for i, c in enumerate(["1", "0..1", "0..*", "1..*", "2..5", "*", " 3 .. * ", "7..7", 1, 1.0,
                               "5..2", "", "кілька", "-1", "1..", "..1", "18446744073709551615",
                               "18446744073709551616", "0..18446744073709551615"])]},
        {"code": "NOGEOMETRY"}, {"code": "EMPTY", "geometry_type": ""}, {"code": "DASH", "geometry_type": " — "}],
}


# ---- the expected catalogue, built independently from the payload ---------

def multiplicity(value):
    """The canonical text of a multiplicity, or None for a text that is none."""
    if value.strip(" ") == "*":
        return "0..*"
    m = re.fullmatch(r" *([0-9]+) *(?:\.\. *([0-9]+|\*) *)?", value)
    if not m:
        return None
    lower = int(m.group(1))
    upper = lower if m.group(2) is None else None if m.group(2) == "*" else int(m.group(2))
    if lower >= 2 ** 64 or (upper is not None and (upper >= 2 ** 64 or upper < lower)):
        return None
    if upper == lower:
        return str(lower)
    return "%d..%s" % (lower, "*" if upper is None else upper)


def expected(payload, date):
    meta = payload.get("meta", {})
    city = meta.get("city", "населений пункт")
    title = ("Містобудівна документація «" + city + "»") if empty(meta.get("title")) else text(meta["title"])
    types = []
    for t in payload.get("types", []):
        attributes = []
        geometry = t.get("geometry_type", "—").strip(" ")
        if geometry not in ("", "—"):
            attributes.append(("geometry", "Геометрія об'єкта", "1",
                               geometry if geometry.startswith("GM_") else "GM_" + geometry, None, []))
        for a in t.get("attributes", []):
            cardinality = first(a, ["cardinality"], "")
            definition = first(a, ["designation"], "")
            canonical = multiplicity(cardinality)
            if canonical is None and cardinality:
                definition += ("\n" if definition else "") + \
                    "Примітка: кратність «%s» не є числом чи діапазоном, записано 0..*." % cardinality
            length = None if empty(a.get("length")) else "Найбільша довжина значення, символів: %d" % int(a["length"])
            values = [] if empty(a.get("values")) else [
                (first(v, ["label"], "") or first(v, ["code"], ""), first(v, ["code"], "") or None,
                 first(v, ["definition"], "") or None) for v in a["values"]]
            attributes.append((first(a, ["memberName"], ""), definition or None, canonical or "0..*",
                               first(a, ["type", "valueType"], "") or None, length, values))
        code = text(t["code"]) if "code" in t else ""
        types.append((first(t, ["typeName", "code"], ""), first(t, ["designation", "code"], "") or None,
                      code or None, attributes))
    submission = payload.get("submission") if isinstance(payload.get("submission"), dict) else {}
    version = "1.0" if empty(submission.get("version")) else text(submission["version"])
    date = date if empty(submission.get("date")) else submission["date"]
    catalogue = (title, text(meta["doc_type"]) if "doc_type" in meta else "Генеральний план", version, date,
                 first(meta, ["developer"], "ТОВ «Проектне Бюро ВЕРТАН»"), types)
    return catalogue, "Каталог_" + file_part(city) + ".xml"


# ---- the catalogue as ElementTree reads it ---------------------------------

def string(element, path):
    found = element.find(path + "/gco:CharacterString", NS)
    return None if found is None else found.text or ""


def read(path):
    root = ET.parse(path).getroot()
    types = []
    for ft in root.findall("gfc:featureType/gfc:FC_FeatureType", NS):
        check(ft.find("gfc:isAbstract/gco:Boolean", NS).text == "false", "isAbstract is not false")
        check(ft.find("gfc:featureCatalogue", NS).get("{http://www.w3.org/1999/xlink}href") == "#FC",
              "a type does not point at its catalogue")
        attributes = []
        for fa in ft.findall("gfc:carrierOfCharacteristics/gfc:FC_FeatureAttribute", NS):
            check(fa.find("gfc:featureType", NS).get("{http://www.w3.org/1999/xlink}href") == "#" + ft.get("id"),
                  "an attribute does not point at its type")
            values = [(string(lv, "gfc:label"), string(lv, "gfc:code"), string(lv, "gfc:definition"))
                      for lv in fa.findall("gfc:listedValue/gfc:FC_ListedValue", NS)]
            constraints = [string(c, "gfc:description")
                           for c in fa.findall("gfc:constrainedBy/gfc:FC_Constraint", NS)]
            check(len(constraints) <= 1, "more than one constraint on an attribute")
            attributes.append((fa.find("gfc:memberName", NS).text or "", string(fa, "gfc:definition"),
                               string(fa, "gfc:cardinality"),
                               string(fa, "gfc:valueType/gco:TypeName/gco:aName"),
                               constraints[0] if constraints else None, values))
        types.append((ft.find("gfc:typeName", NS).text or "", string(ft, "gfc:definition"),
                      string(ft, "gfc:code"), attributes))
    language = root.find("cat:language/lan:LanguageCode", NS)
    check(language is not None and language.get("codeListValue") == "ukr", "language is not ukr")
    charset = root.find("cat:characterSet/lan:MD_CharacterSetCode", NS)
    check(charset is not None and charset.get("codeListValue") == "utf8", "character set is not UTF-8")
    return (string(root, "cat:name"), string(root, "cat:scope"), string(root, "cat:versionNumber"),
            root.find("cat:versionDate/gco:Date", NS).text,
            string(root, "gfc:producer/cit:CI_Responsibility/cit:party/cit:CI_Organisation/cit:name"), types)


def check(condition, what):
    if not condition:
        FAILURES.append(what)


# The catalogue of each payload without the new keys, as it always was: the
# file's digest for the date 24.08.2026.
UNCHANGED = {
    "empty": "856ad39f14eaabb5412269e836eda93394c22a61a99b44ffb0f62fd6da8fb07f",
    "full": "5e2d567f138478b1a837accc347536d88382271d3c08a4512a8d6de15d998e81",
    "edge": "5cc5289198676f9fe563deecc03a8179b7822857eb95e114aaf05670263bc8d5",
    "twelve": "c711885ced56f24dfa4e44a683ff7a40ab159fcc870e9f377782b6a6ee14b7ee",
    "thirty-eight": "dcc75a2b7a5f4e2f81b29efadb3fc533f0be41ad200b051ed4bedb03a645d0af",
    "hundred": "a1b0b9d7f5e516f1ea2cbdea71e9652b4f0d860ef64d2770fe6645fc8f648585",
    "xml-special": "0e28f26b3ed8288a82ee8292545ebcefc6adbf34359ec0adfe5bf697ace6ea06",
    "cardinalities": "b719bee1e7c40d2c441d42fb84371dc5c462ed28755d648e8c99ac1749394be3",
}


def check_unchanged(fcgen, cases, work):
    for name, payload_text in cases:
        if name not in UNCHANGED:
            continue
        run = subprocess.run([fcgen, "--date", "24.08.2026", os.path.join(work, "unchanged-" + name)],
                             input=payload_text.encode(), capture_output=True)
        out = run.stdout.decode().strip()
        check(out.startswith("ok:") and hashlib.sha256(open(out[3:], "rb").read()).hexdigest() == UNCHANGED[name],
              "%s: the catalogue differs from what it always was" % name)


def main(fcgen, shared):
    schemas = os.path.join(shared, "iso-schemas")
    cases = list(spec_readback.CASES)
    cases += [(name, json.dumps(p, ensure_ascii=False)) for name, p in page_layout.CASES.items()]
    cases += [("xml-special", json.dumps(XML_SPECIAL, ensure_ascii=False)),
              ("cardinalities", json.dumps(CARDINALITIES, ensure_ascii=False))]
    work = tempfile.mkdtemp(prefix="catalogue-readback-")
    written = []
    for name, payload_text in cases:
        before = datetime.date.today().isoformat()
        run = subprocess.run([fcgen, os.path.join(work, name)], input=payload_text.encode(), capture_output=True)
        after = datetime.date.today().isoformat()
        payload = json.loads(payload_text)
        want, file_name = expected(payload, before)
        path = os.path.join(work, name, "output", file_name)
        out = run.stdout.decode()
        if run.returncode != 0 or out != "ok:" + path + "\n":
            check(False, "%s: fcgen answered %r (exit %d), expected ok:%s" % (name, out, run.returncode, path))
            continue
        written.append(path)
        got = read(path)
        if before != after and got[3] == after:  # the run crossed midnight
            want = want[:3] + (after,) + want[4:]
        if got != want:
            for i, (g, w) in enumerate(zip(got[:5], want[:5])):
                check(g == w, "%s: catalogue field %d is %r, expected %r" % (name, i, g, w))
            check(len(got[5]) == len(want[5]), "%s: %d types, expected %d" % (name, len(got[5]), len(want[5])))
            for i, (g, w) in enumerate(zip(got[5], want[5])):
                if g != w:
                    check(False, "%s: type %d is\n  %r\nexpected\n  %r" % (name, i + 1, g, w))
                    break
    errors = iso_schemas.validate(schemas, "schemas.isotc211.org/19110/gfc/1.1/gfc.xsd", written)
    check(not errors, "schema validation failed:\n%s" % errors)
    check_unchanged(fcgen, cases, work)
    subprocess.run(["rm", "-rf", work])
    return iso_schemas.verdict(FAILURES, "%d catalogues" % len(cases), errors is not None,
                               "no ISO 19110 schemas at " + schemas)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
