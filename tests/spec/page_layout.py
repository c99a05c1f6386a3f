#!/usr/bin/python3
"""Renders three catalogues through LibreOffice to PDF and reads the pages'
text layout back: a type's heading, its key-value table and the first rows of
its attribute table stand on one page; no page ends with a heading or inside
a key-value table.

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


def is_titles(line):
    """The attribute table's title row; a narrow font may wrap "Кратність"."""
    return line.split()[:2] == TITLES[:2]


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


CASES = {
    "twelve": catalogue([3, 0, 8, 5, 1, 12, 2, 6, 4, 9, 7, 3]),
    "thirty-eight": catalogue([5 + (i * 7) % 11 for i in range(38)]),
    "hundred": catalogue([100]),
}


def pages_of(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = [[line.strip() for line in page.split("\n") if line.strip()] for page in text.split("\f")]
    return [p for p in pages if p]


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


def check_case(name, payload, pages):
    headings = [("3.%d. " % i) + t["designation"] for i, t in enumerate(payload["types"], start=1)]
    heading_texts = set(headings) | {"1. ЗАГАЛЬНІ ВІДОМОСТІ", "2. СФЕРА ЗАСТОСУВАННЯ"}
    unfinished_rows = {k for keys in SECTION_KEYS + [TYPE_KEYS] for k in keys[:-1]}
    for number, page in enumerate(pages[:-1], start=1):
        last = page[-1]
        if last in heading_texts or last.startswith("3. КАТАЛОГ"):
            FAILURES.append("%s: page %d ends with the heading %r" % (name, number, last))
        if any(starts(k)(last) for k in unfinished_rows):
            FAILURES.append("%s: page %d ends inside a key-value table: %r" % (name, number, last))
        if is_titles(last):
            FAILURES.append("%s: page %d ends with the attribute titles" % (name, number))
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
        check_case(name, payload, pages_of(pdf))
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
