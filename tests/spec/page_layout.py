#!/usr/bin/python3
"""Renders catalogues through LibreOffice to PDF and reads the pages' text
layout back: a type's heading, its key-value table and the first rows of its
attribute table stand on one page; a list of values' line, its title row and
first value too; no page ends with a heading or inside a key-value table.
Made for submission, every page past the first shows its number, every page
on which a table continues begins with its title row, and the title page
shows the approval block and, at its foot, the place and year; otherwise no
page is numbered. A list of 5,000 values lays out.

usage: page_layout.py SPECGEN [KEEP_DIR]   (KEEP_DIR keeps the DOCX and PDF files)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURES = []

TYPES = ["CharacterString", "Integer", "Real", "Date", "Boolean", "CodeList", "URI", "Measure"]
CARDINALITIES = ["1", "0..1", "0..*", "1..*"]
WORDS = ("площа забудови земельної ділянки у межах червоних ліній відповідно до "
         "затвердженої містобудівної документації та класифікатора функціональних зон").split()
# Rows of the key-value tables in the order written; the last key of each ends its table.
TYPE_KEYS = ["typeName", "Геометрія", "UML-пакет", "Датасет", "Атрибутів"]
SECTION_KEYS = [["Розробник", "Замовник", "Дата формування", "Версія"],
                ["Назва набору даних", "Тип документації", "Об'єкт проєктування", "Розробник",
                 "Замовник", "Дата специфікації", "Версія специфікації", "Стандарт"],
                ["DPS_Scope.level", "Тип документації", "Просторовий екстент (BBOX)",
                 "Система координат", "Часовий екстент", "Мова"]]
TITLES = "Атрибут Тип Кратність Визначення".split()
VALUE_TITLES = "Код Значення Визначення".split()


def is_titles(line):
    """The attribute table's title row; a narrow font may wrap "Кратність"."""
    return line.split()[:2] == TITLES[:2]


def is_value_titles(line):
    return line.split()[:2] == VALUE_TITLES[:2]


def value_list_line(member):
    return 'Перелік значень атрибута "%s"' % member


def catalogue(counts):
    """Feature types with the given numbers of attributes; definitions of 3 to 25 words."""
    types = []
    for i, count in enumerate(counts, start=1):
        attributes = [{"memberName": "t%da%d_%s" % (i, k, "код" if k % 3 else "назва_обʼєкта"),
                       "type": TYPES[(i + k) % len(TYPES)],
                       "cardinality": CARDINALITIES[(i * k) % len(CARDINALITIES)],
                       "designation": " ".join(WORDS[(i + k) % 5:(i + k) % 5 + 3 + (i * 7 + k * 5) % 22])}
                      for k in range(1, count + 1)]
        types.append({"designation": "Тип об'єктів %d" % i, "code": "TYPE%d" % i,
                      "geometry_type": "GM_Surface", "uml_package": "Містобудування",
                      "dataset_alias": "Генплан", "attributes": attributes})
    return {"meta": {"city": "Біла Церква", "customer": "Білоцерківська міська рада"}, "types": types}


def values(count, prefix):
    """A list of values: unique codes, labels of 1 to 12 words, a definition on every third."""
    return [{"code": "%s%04d" % (prefix, k), "label": " ".join(WORDS[k % 7:k % 7 + 1 + k % 12]),
             "definition": " ".join(WORDS[k % 5:k % 5 + 4 + k % 15]) if k % 3 == 0 else ""}
            for k in range(1, count + 1)]


def with_values(payload, lists):
    """Gives attribute a of type t a list of n values, for each (t, a, n); the attributes texts a length."""
    for t, a, n in lists:
        attribute = payload["types"][t]["attributes"][a]
        attribute["values"] = values(n, "V%d_%d_" % (t, a))
        attribute["type"], attribute["length"] = "CharacterString", 6 + n % 200
    return payload


SUBMISSION = {
    "version": "1.1", "date": "2026-12-15", "project_code": "ГП-2026/14", "place": "Житомир", "year": "2026",
    "approval": {"position": "Міський голова", "name": "І. Петренко", "date": "2026-12-20"},
    "signatories": [{"position": "Головний архітектор проєкту", "name": "О. Коваль"}],
    "reference_systems": {"vertical": "Балтійська система висот 1977 р. (EPSG:5705)"},
    "quality": {"check": {"date": "2026-12-14", "conforms": True}},
    "lineage": {"statement": "Оцифровано з ортофотоплану"},
}

CASES = {
    "twelve": catalogue([3, 0, 8, 5, 1, 12, 2, 6, 4, 9, 7, 3]),
    "thirty-eight": catalogue([5 + (i * 7) % 11 for i in range(38)]),
    "hundred": catalogue([100]),
    "values": with_values(catalogue([4, 9, 3]), [(0, 1, 3), (1, 0, 40), (1, 4, 1), (1, 8, 25), (2, 2, 2)]),
    "submission": dict(with_values(catalogue([60, 3, 5]), [(0, 2, 70), (1, 0, 12), (2, 4, 1)]),
                       submission=SUBMISSION),
    "five-thousand": dict(with_values(catalogue([2, 3]), [(1, 1, 5000)]), submission={}),
}


def pages_of(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = [[line.strip() for line in page.split("\n") if line.strip()] for page in text.split("\f")]
    return [p for p in pages if p]


def first_page_words(pdf):
    """(word, yMin / page height) of every word on the first page."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], capture_output=True,
                          text=True, check=True).stdout
    height = float(re.search(r'<page width="[0-9.]+" height="([0-9.]+)"', html).group(1))
    return [(m.group(2), float(m.group(1)) / height)
            for m in re.finditer(r'<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>', html)]


def find(pages, start, test):
    """(page, line) of the first line at or after start for which test holds."""
    page, line = start
    while page < len(pages):
        while line < len(pages[page]):
            if test(pages[page][line]):
                return page, line
            line += 1
        page, line = page + 1, 0
    return None


def starts(key):
    return lambda line: line == key or line.startswith(key + " ")


def check_numbers(name, payload, pages):
    """Submission: pages 2 on end with their number, the title page with none; otherwise no page is numbered."""
    numbered = "submission" in payload
    for number, page in enumerate(pages, start=1):
        shows = page[-1] == str(number)
        if numbered and number > 1 and not shows:
            FAILURES.append("%s: page %d ends with %r, not its number" % (name, number, page[-1]))
        if (not numbered or number == 1) and shows:
            FAILURES.append("%s: page %d shows a number" % (name, number))


def check_continued_tables(name, payload, pages):
    """Submission: each page on which a table goes on begins with the table's title row. Otherwise the
    title row is an ordinary row, which no such page begins with."""
    repeated = "submission" in payload
    at = (0, 0)
    for t in payload["types"]:
        attributes = t["attributes"]
        # A long memberName may wrap in its cell: its unique part "t1a2_" stands first.
        tables = [(is_titles, [lambda l, key=a["memberName"].split("_")[0] + "_": l.startswith(key)
                               for a in attributes])] if attributes else []
        tables += [(is_value_titles, [starts(v["code"]) for v in a["values"]]) for a in attributes if a.get("values")]
        for titles, rows in tables:
            at = find(pages, at, titles)
            if at is None:
                FAILURES.append("%s: a table's title row not found" % name)
                return
            first_page = at[0]
            for row in rows:
                at = find(pages, at, row)
                if at is None:
                    FAILURES.append("%s: a row of a table not found" % name)
                    return
            for page in range(first_page + 1, at[0] + 1):
                if titles(pages[page][0]) != repeated:
                    FAILURES.append("%s: page %d goes on with a table and begins with %r" %
                                    (name, page + 1, pages[page][0]))


def check_title_page(name, submission, pages, words):
    approval = submission["approval"]
    for line in ("ЗАТВЕРДЖУЮ", approval["position"], "________________ " + approval["name"], "20.12.2026",
                 "Шифр проєкту ГП-2026/14"):
        if not any(line in " ".join(l.split()) for l in pages[0]):
            FAILURES.append("%s: the title page lacks %r" % (name, line))
    foot = [y for word, y in words if word == submission["place"]]  # the settlement's line is in capitals
    if len(foot) != 1 or foot[0] < 0.85:
        FAILURES.append("%s: %r not at the title page's foot: %r" % (name, submission["place"], foot))
    if pages[0][-1] != submission["place"] + " — " + submission["year"]:
        FAILURES.append("%s: the title page ends with %r" % (name, pages[0][-1]))


def check_case(name, payload, pages):
    headings = [("3.%d. " % i) + t["designation"] for i, t in enumerate(payload["types"], start=1)]
    heading_texts = set(headings) | {"1. ЗАГАЛЬНІ ВІДОМОСТІ", "2. СФЕРА ЗАСТОСУВАННЯ"}
    unfinished_rows = {k for keys in SECTION_KEYS + [TYPE_KEYS] for k in keys[:-1]}
    for number, page in enumerate(pages[:-1], start=1):
        last = page[-2] if "submission" in payload and len(page) > 1 and number > 1 else page[-1]
        if last in heading_texts or last.startswith("3. КАТАЛОГ"):
            FAILURES.append("%s: page %d ends with the heading %r" % (name, number, last))
        if any(starts(k)(last) for k in unfinished_rows):
            FAILURES.append("%s: page %d ends inside a key-value table: %r" % (name, number, last))
        if is_titles(last) or is_value_titles(last) or last.startswith("Перелік значень атрибута"):
            FAILURES.append("%s: page %d ends with a table's titles or a list's line: %r" % (name, number, last))
    at = (0, 0)
    for i, (heading, t) in enumerate(zip(headings, payload["types"]), start=1):
        at = find(pages, at, lambda line: line == heading)
        if at is None:
            FAILURES.append("%s: heading %r not found" % (name, heading))
            return
        # The block that must share the heading's page: the key-value rows,
        # the attribute titles and the first two attributes.
        marks = [starts(k) for k in TYPE_KEYS]
        if t["attributes"]:
            marks.append(is_titles)
            marks += [starts(a["memberName"]) for a in t["attributes"][:2]]
        found = at
        for mark in marks:
            found = find(pages, found, mark)
            if found is None:
                FAILURES.append("%s: type %d: a row of its block not found" % (name, i))
                return
            if found[0] != at[0]:
                FAILURES.append("%s: type %d: heading on page %d, %r on page %d" %
                                (name, i, at[0] + 1, pages[found[0]][found[1]], found[0] + 1))
                break
        # A list of values' line, its title row and first value share a page.
        for a in t["attributes"]:
            if not a.get("values"):
                continue
            line = find(pages, at, lambda l, m=a["memberName"]: l == value_list_line(m))
            if line is None:
                FAILURES.append("%s: the list of %r not found" % (name, a["memberName"]))
                return
            first_value = find(pages, line, starts(a["values"][0]["code"]))
            if first_value is None or first_value[0] != line[0]:
                FAILURES.append("%s: the list of %r begins on page %d, its first value is elsewhere" %
                                (name, a["memberName"], line[0] + 1))
    check_numbers(name, payload, pages)
    check_continued_tables(name, payload, pages)


def main():
    missing = [tool for tool in ("soffice", "pdftotext") if not shutil.which(tool)]
    if missing:
        print("skipped: %s not installed (bash scripts/deps.sh test)" % ", ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="page-layout-")
    profile = os.path.join(work, "profile")
    documents = []
    for name, payload in CASES.items():
        run = subprocess.run([SPECGEN, os.path.join(work, name)], capture_output=True,
                             input=json.dumps(payload, ensure_ascii=False).encode())
        out = run.stdout.decode().strip()
        if run.returncode != 0 or not out.startswith("ok:"):
            FAILURES.append("%s: specgen answered %r" % (name, out))
            continue
        copy = os.path.join(work, name + ".docx")
        shutil.copyfile(out[3:], copy)
        documents.append(copy)
    # One LibreOffice start for all documents; a private profile so that a
    # user's running office and settings play no part.
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "pdf", "--outdir", work] + documents,
                   capture_output=True, check=True, timeout=600)
    for name, payload in CASES.items():
        pdf = os.path.join(work, name + ".pdf")
        if not os.path.exists(pdf):
            FAILURES.append("%s: LibreOffice wrote no PDF" % name)
            continue
        pages = pages_of(pdf)
        check_case(name, payload, pages)
        if payload.get("submission"):
            check_title_page(name, payload["submission"], pages, first_page_words(pdf))
        if KEEP:
            os.makedirs(KEEP, exist_ok=True)
            shutil.copy(pdf, KEEP)
            shutil.copy(os.path.join(work, name + ".docx"), KEEP)
    shutil.rmtree(work)
    for f in FAILURES:
        print("FAIL:", f)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    SPECGEN = sys.argv[1]
    KEEP = sys.argv[2] if len(sys.argv) > 2 else None
    sys.exit(main())
