#!/usr/bin/python3
"""The Windows builds of specgen, mdgen and layerprobe, run under Wine, against
the Linux builds on the same inputs: the same document and metadata record
byte for byte (the date fixed) and the same layer summaries, paths aside.

usage: wine_tools_test.py LINUX_SPECGEN LINUX_LAYERPROBE WINDOWS_TOOLS_DIR LINUX_MDGEN
Exit 77 (skipped) when Wine is not installed.
"""
import json
import os
import shutil
import subprocess
import sys

from wine_support import check, run_in_wine, wine_path

LINUX_SPECGEN, LINUX_PROBE, WIN_TOOLS, LINUX_MDGEN = sys.argv[1:5]
DATE = "24.08.2026"


def wine(env, program, *args, stdin=b""):
    return subprocess.run(["wine", os.path.join(WIN_TOOLS, program), *args], input=stdin,
                          capture_output=True, env=env, timeout=300)


# ---- documents ---------------------------------------------------------------

TYPES = [("Будівлі", "BUILDING", "GM_Surface", 40), ("Дороги", "ROAD", "GM_Curve", 3),
         ("Пам'ятки", "HERITAGE", "GM_Point", 0)]
FULL = json.dumps({
    "meta": {"city": "Біла Церква", "developer": "ДП «УкрНДІпроектмісто»",
             "customer": "Білоцерківська міська рада", "title": "Генеральний план м. Біла Церква",
             "doc_type": "Генеральний план", "crs": "УСК-2000 / 3-градусна зона 10",
             "bbox": "30.05, 49.75, 30.20, 49.85"},
    "types": [{"designation": name, "code": code, "typeName": code.title(), "geometry_type": geometry,
               "uml_package": "Містобудування", "dataset": "genplan",
               "attributes": [{"memberName": "attr%d" % k, "type": "CharacterString", "cardinality": "1",
                               "designation": "Атрибут № %d" % k} for k in range(count)]}
              for name, code, geometry, count in TYPES]}, ensure_ascii=False)
# Line ends, markup characters and letters that change length when upper-cased.
EDGE = '{"meta": {"city": "Кам\'янське «Південь» straße ﬁ ґ№1", "bbox": "a\\r\\nb\\rc <&>\\"\'"}, "types": [{"code": "ONLY"}]}'

DOCUMENT_CASES = [
    ("full payload", FULL),
    ("edge texts", EDGE),
    ("CR LF between tokens", json.dumps(json.loads(FULL), ensure_ascii=False, indent=1).replace("\n", "\r\n")),
    ("not JSON", "{"),
]


def compare_documents(env, work):
    for name, payload in DOCUMENT_CASES:
        linux_base = os.path.join(work, "linux")
        win_base = os.path.join(work, "windows")
        for base in (linux_base, win_base):
            shutil.rmtree(base, ignore_errors=True)
            os.makedirs(base)
        on_linux = subprocess.run([LINUX_SPECGEN, "--date", DATE, linux_base], input=payload.encode(),
                                  capture_output=True, timeout=120)
        on_wine = wine(env, "specgen.exe", "--date", DATE, wine_path(win_base), stdin=payload.encode())
        linux_text = on_linux.stdout.decode().strip()
        wine_text = on_wine.stdout.decode(errors="replace").strip()
        check(on_linux.returncode == on_wine.returncode,
              "%s: exit %d on Linux, %d under Wine (%s)" % (name, on_linux.returncode, on_wine.returncode,
                                                          on_wine.stderr.decode(errors="replace")[-300:]))
        if linux_text.startswith("error:"):
            check(wine_text == linux_text, "%s: %r under Wine, %r on Linux" % (name, wine_text, linux_text))
            continue
        linux_doc = linux_text[len("ok:"):]
        expected = "ok:" + wine_path(os.path.join(win_base, "output", os.path.basename(linux_doc)))
        check(wine_text == expected, "%s: Wine answered %r, expected %r" % (name, wine_text, expected))
        win_doc = os.path.join(win_base, "output", os.path.basename(linux_doc))
        if not os.path.exists(win_doc):
            check(False, "%s: no %s after the Wine run" % (name, win_doc))
            continue
        with open(linux_doc, "rb") as a, open(win_doc, "rb") as b:
            check(a.read() == b.read(), "%s: the documents differ" % name)
        check(sorted(os.listdir(os.path.join(win_base, "output"))) == [os.path.basename(linux_doc)],
              "%s: stray files beside the document: %s" % (name, os.listdir(os.path.join(win_base, "output"))))


def replace_and_sweep(env, work):
    """A second save replaces the document; a temporary left by a writer long
    gone is removed, a fresh one (maybe a writer's about to rename) and other
    names are not."""
    base = os.path.join(work, "sweep")
    output = os.path.join(base, "output")
    os.makedirs(output)
    stale, fresh, other = ".a.docx.abcdefghijkl.tmp", ".b.docx.mnopqrstuvwx.tmp", ".c.docx.1234.tmp"
    for name in (stale, fresh, other):
        with open(os.path.join(output, name), "wb") as f:
            f.write(b"left")
    day_ago = os.path.getmtime(os.path.join(output, stale)) - 86400
    for name in (stale, other):
        os.utime(os.path.join(output, name), (day_ago, day_ago))
    earlier = json.loads(FULL)
    earlier["meta"]["title"] = "Попередня редакція"
    for payload in (json.dumps(earlier, ensure_ascii=False), FULL):
        run = wine(env, "specgen.exe", "--date", DATE, wine_path(base), stdin=payload.encode())
        check(run.returncode == 0, "second save: exit %d (%s)" % (run.returncode, run.stdout[-300:]))
    on_linux = subprocess.run([LINUX_SPECGEN, "--date", DATE, os.path.join(work, "sweep-linux")],
                              input=FULL.encode(), capture_output=True, timeout=120)
    linux_doc = on_linux.stdout.decode().strip()[len("ok:"):]
    document = os.path.basename(linux_doc)
    check(sorted(os.listdir(output)) == sorted([document, fresh, other]),
          "after the saves: %s" % sorted(os.listdir(output)))
    if os.path.exists(os.path.join(output, document)):
        with open(linux_doc, "rb") as a, open(os.path.join(output, document), "rb") as b:
            check(a.read() == b.read(), "the replaced document differs from the Linux one")


# ---- metadata records ------------------------------------------------------

def compare_metadata(env, work):
    """The record's identifier is a SHA-1 of the system's own (GLib's on
    Linux, the Cryptography API's on Windows): both give the same bytes."""
    payload = json.loads(FULL)
    payload["submission"] = {"project_code": "ГП-2026/14", "bbox_wgs84": [30.05, 49.75, 30.2, 49.85],
                             "keywords": ["генеральний план"], "maintenance": {"frequency": "asNeeded"}}
    for label, submission in (("with a project code", payload["submission"]), ("without one", None)):
        if submission is None:
            del payload["submission"]
        linux_base, win_base = os.path.join(work, "md-linux"), os.path.join(work, "md-windows")
        for base in (linux_base, win_base):
            shutil.rmtree(base, ignore_errors=True)
        text = json.dumps(payload, ensure_ascii=False).encode()
        on_linux = subprocess.run([LINUX_MDGEN, "--date", DATE, linux_base], input=text, capture_output=True,
                                  timeout=120)
        on_wine = wine(env, "mdgen.exe", "--date", DATE, wine_path(win_base), stdin=text)
        check(on_linux.returncode == 0 and on_wine.returncode == 0,
              "metadata %s: exit %d on Linux, %d under Wine (%s)" % (
                  label, on_linux.returncode, on_wine.returncode, on_wine.stdout.decode(errors="replace")[-300:]))
        record = os.path.basename(on_linux.stdout.decode().strip())
        linux_file, win_file = (os.path.join(b, "output", record) for b in (linux_base, win_base))
        if not os.path.exists(win_file):
            check(False, "metadata %s: no %s after the Wine run" % (label, win_file))
            continue
        with open(linux_file, "rb") as a, open(win_file, "rb") as b:
            check(a.read() == b.read(), "metadata %s: the records differ" % label)


# ---- layer summaries -------------------------------------------------------

LAYERS = {
    "Будівлі.geojson": json.dumps({
        "type": "FeatureCollection",
        "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::6384"}},
        "features": [{"type": "Feature", "properties": {"назва": "Школа №1", "поверхи": 3},
                      "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}}] * 3},
        ensure_ascii=False),
    "roads.json": '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"id":1},'
                  '"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]}',
    "порожній.geojson": "",
    "not-json.geojson": "це не GeoJSON",
}


def normalised(text, paths):
    """The summaries with every path given to the probe replaced by its index."""
    def walk(value):
        if isinstance(value, str):
            for i, path in enumerate(paths):
                value = value.replace(path, "<path %d>" % i)
            return value
        if isinstance(value, list):
            return [walk(v) for v in value]
        if isinstance(value, dict):
            return {k: walk(v) for k, v in value.items()}
        return value
    return walk(json.loads(text))


def compare_summaries(env, work):
    folder = os.path.join(work, "layers")
    os.makedirs(os.path.join(folder, "тека.geojson"))
    for name, content in LAYERS.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(content)
    names = sorted(LAYERS) + ["тека.geojson", "немає.geojson"]
    linux_paths = [os.path.join(folder, n) for n in names]
    win_paths = [wine_path(p) for p in linux_paths]
    on_linux = subprocess.run([LINUX_PROBE, *linux_paths], capture_output=True, timeout=120)
    on_wine = wine(env, "layerprobe.exe", *win_paths)
    check(on_wine.returncode == 0, "layerprobe.exe: exit %d (%s)" % (on_wine.returncode,
                                                                     on_wine.stderr.decode(errors="replace")[-300:]))
    try:
        linux_json = normalised(on_linux.stdout.decode(), linux_paths)
        wine_json = normalised(on_wine.stdout.decode(), win_paths)
    except ValueError as e:
        check(False, "layer summaries: not JSON: %s (%r)" % (e, on_wine.stdout[:300]))
        return
    check(len(linux_json) == len(names), "layer summaries: %d records for %d files" % (len(linux_json), len(names)))
    for i, (a, b) in enumerate(zip(linux_json, wine_json)):
        check(a == b, "layer summary %s: Linux %r, Wine %r" % (names[i], a, b))


def main():
    def body(work, env):
        compare_documents(env, work)
        replace_and_sweep(env, work)
        compare_metadata(env, work)
        compare_summaries(env, work)
    return run_in_wine("kartavel-wine-", body)


if __name__ == "__main__":
    sys.exit(main())
