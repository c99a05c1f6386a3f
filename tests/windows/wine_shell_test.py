#!/usr/bin/python3
"""The Windows shell's server (pageserve.exe: the app's server and PageAPI,
a chooser that picks given files, the URL printed instead of a browser) run
under Wine and driven from Linux through 127.0.0.1: by headless Chromium
through the page's own PageAPI, and by plain HTTP for what must be refused.
Then the program must end by itself once the page is gone, the draft typed
in the page must be there again after a restart on another port, and a
project opened there must show its file's name alone in the top bar.

usage: wine_shell_test.py WINDOWS_TOOLS_DIR WINDOWS_APP_DIR
Exit 77 (skipped) when Wine is not installed.
"""
import http.client
import json
import os
import subprocess
import sys
import threading

from wine_support import check, run_in_wine, wine_path

WIN_TOOLS, WIN_APP = sys.argv[1:3]
HERE = os.path.dirname(os.path.abspath(__file__))
NODE_MODULES = os.path.join(HERE, "..", "page", "node_modules")
# The server's PAGE_GONE_AFTER, and the events request's longest wait.
PAGE_GONE_AFTER = 30
LONG_POLL = 5
# A folder name in Cyrillic, with a space: paths are UTF-16 on Windows and
# UTF-8 in every answer.
BASE = "C:\\Мої програми\\Kartavel"
CITY = "Кам'янець-Подільський"

PAYLOAD = json.dumps({"meta": {"city": "Біла Церква", "title": "Генеральний план"},
                      "types": [{"designation": "Будівлі", "code": "BUILDING", "geometry_type": "GM_Surface"}]},
                     ensure_ascii=False)
LAYER = json.dumps({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"назва": "Школа"}, "geometry": {"type": "Point", "coordinates": [30.1, 49.8]}}]},
    ensure_ascii=False)
# One more than the import reads, so the page also gets the "import-limit" notice.
LAYER_COPIES = 31


def request(port, method, path, headers, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in headers.items():
            connection.putheader(name, value)
        connection.endheaders(body.encode() if body is not None else None)
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read().decode(errors="replace")
    finally:
        connection.close()


def refusals(port, token):
    host = "127.0.0.1:%d" % port
    call = '{"id":1,"op":"output_folder","args":[]}'
    good = {"Host": host, "X-Kartavel-Token": token, "Content-Length": str(len(call))}
    cases = [
        # name, method, path, headers, expected status
        ("the token and the right host", "POST", "/api/call", good, 200),
        ("no token", "POST", "/api/call", {**good, "X-Kartavel-Token": None}, 403),
        ("another token", "POST", "/api/call", {**good, "X-Kartavel-Token": "0" * 32}, 403),
        ("the token one character short", "POST", "/api/call", {**good, "X-Kartavel-Token": token[:-1]}, 403),
        ("another host name", "POST", "/api/call", {**good, "Host": "localhost:%d" % port}, 403),
        ("a rebound name", "GET", "/Kartavel.html", {"Host": "attacker.example:%d" % port}, 403),
        ("no host", "GET", "/Kartavel.html", {}, 403),
        ("another origin", "POST", "/api/call", {**good, "Origin": "http://attacker.example"}, 403),
        ("another port's origin", "POST", "/api/call", {**good, "Origin": "http://127.0.0.1:%d" % (port + 1)}, 403),
        ("a cross-site fetch", "POST", "/api/call", {**good, "Sec-Fetch-Site": "cross-site"}, 403),
        ("a preflight", "OPTIONS", "/api/call", {"Host": host, "Origin": "http://attacker.example",
                                                 "Access-Control-Request-Method": "POST"}, 403),
        ("events without the token", "GET", "/api/events", {"Host": host}, 403),
        ("the page", "GET", "/Kartavel.html", {"Host": host}, 200),
        ("the program itself", "GET", "/kartavel.exe", {"Host": host}, 404),
        ("a library beside it", "GET", "/libzip.dll", {"Host": host}, 404),
        ("a path out of the folder", "GET", "/..%5Ckartavel.exe", {"Host": host}, 404),
    ]
    for name, method, path, headers, expected in cases:
        headers = {k: v for k, v in headers.items() if v is not None}
        body = call if method == "POST" else None
        try:
            status, answer_headers, text = request(port, method, path, headers, body)
        except OSError as e:
            check(False, "%s: %s" % (name, e))
            continue
        check(status == expected, "%s: status %d, expected %d (%s)" % (name, status, expected, text[:200]))
        cors = [h for h in answer_headers if h.lower().startswith("access-control-")]
        check(not cors, "%s: CORS headers %s" % (name, cors))
        if name == "the token and the right host":
            check(json.loads(text) == [1, True, BASE + "\\output"], "output_folder answered %r" % text)
        if name == "the page":
            policy = answer_headers.get("Content-Security-Policy", "")
            check("frame-ancestors 'none'" in policy and "default-src 'none'" in policy, "page policy %r" % policy)
            check(answer_headers.get("X-Content-Type-Options") == "nosniff", "page served without nosniff")
            check(answer_headers.get("Cache-Control") == "no-store", "page served to be cached")


def start_server(env, base, *layers):
    """pageserve.exe under Wine, its URL's port and token; (server, None, None)
    when it printed no URL."""
    server = subprocess.Popen(["wine", os.path.join(WIN_TOOLS, "pageserve.exe"), wine_path(WIN_APP), base,
                               *layers], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    url = server.stdout.readline().decode().strip()
    if not url.startswith("http://127.0.0.1:"):
        check(False, "no URL from pageserve.exe: %r" % url)
        return server, None, None
    return server, url, url.split("#", 1)[1]


def port_of(url):
    return int(url.split(":")[2].split("/")[0])


def call(port, token, op, *args):
    message = json.dumps({"id": 7, "op": op, "args": list(args)}, ensure_ascii=False)
    status, _, text = request(port, "POST", "/api/call", {
        "Host": "127.0.0.1:%d" % port, "X-Kartavel-Token": token,
        "Content-Length": str(len(message.encode()))}, message)
    return json.loads(text)[2] if status == 200 else "status %d" % status


def stop(server):
    if server.poll() is None:
        server.kill()
        server.wait()


def drive(url, *args):
    """What drive_page.js saw, or None (told) when it failed."""
    driven = subprocess.run(["node", os.path.join(HERE, "drive_page.js"), url, *args], capture_output=True,
                            env=dict(os.environ, NODE_PATH=NODE_MODULES), timeout=180)
    try:
        return json.loads(driven.stdout.decode())
    except ValueError:
        check(False, "the page driver: %s" % driven.stderr.decode(errors="replace")[-2000:])
        return None


def restart(env):
    """A new start, on a new port and so a new origin with empty browser
    storage, shows the draft typed before."""
    server, url, token = start_server(env, BASE)
    try:
        if not url:
            return
        seen = drive(url, "--city")
        check(seen is not None and seen.get("city") == CITY, "after a restart the city is %r" % seen)
    finally:
        stop(server)


def project_title(env):
    """A project opened on Windows shows its file's name in the top bar, as
    on Linux, not its whole path (which stays in the tooltip)."""
    project = BASE + "\\Проєкти\\Житомир.kartavel"
    os.makedirs(os.path.dirname(in_drive_c(env, project)), exist_ok=True)
    with open(in_drive_c(env, project), "w", encoding="utf-8") as f:
        json.dump({"format": "kartavel-project", "version": 1, "saved": "2026-12-15T10:00:00+02:00",
                   "payload": {"meta": {"city": "Житомир"}}, "layers": []}, f, ensure_ascii=False)
    server, url, token = start_server(env, BASE, "--project=" + project)
    try:
        if not url:
            return
        seen = drive(url, "--open-project")
        check(seen is not None and seen.get("projectName") == "Житомир",
              "the top bar shows %r" % (seen and seen.get("projectName")))
        check(seen is not None and seen.get("projectTitle") == project,
              "the top bar's tooltip is %r" % (seen and seen.get("projectTitle")))
    finally:
        stop(server)


def documents_fallback(env):
    """Where "output" beside the program cannot be a folder, documents go to
    the user's Documents\\Kartavel, and the answers name it in UTF-8."""
    blocked = "C:\\kartavel-blocked"
    os.makedirs(in_drive_c(env, blocked), exist_ok=True)
    with open(in_drive_c(env, blocked + "\\output"), "w") as f:
        f.write("a file where the folder would be")
    server, url, token = start_server(env, blocked)
    try:
        if not url:
            return
        port = port_of(url)
        folder = call(port, token, "output_folder")
        check(folder.startswith("C:\\users\\") and folder.endswith("\\Documents\\Kartavel"),
              "output_folder with the folder blocked: %r" % folder)
        generated = call(port, token, "generate", PAYLOAD)
        check(generated.startswith("ok:" + folder + "\\") and generated.endswith("Біла_Церква.docx"),
              "generate with the folder blocked: %r" % generated)
        if generated.startswith("ok:C:\\"):
            check(os.path.isfile(in_drive_c(env, generated[len("ok:"):])), "no document at %r" % generated)
    finally:
        stop(server)


def in_drive_c(env, windows_path):
    return os.path.join(env["WINEPREFIX"], "drive_c", *windows_path[len("C:\\"):].split("\\"))


def first_run(env, work):
    """Refusals, the page's calls, and the end once the page is gone."""
    layer = os.path.join(work, "школи.geojson")
    with open(layer, "w", encoding="utf-8") as f:
        f.write(LAYER)
    server, url, token = start_server(env, BASE, *[wine_path(layer)] * LAYER_COPIES)
    try:
        if not url:
            check(False, "pageserve.exe did not start: %s" % server.stderr.read(2000))
            return
        port = port_of(url)
        check(len(token) == 32, "token %r is not 128 bits in hex" % token)
        refusals(port, token)

        seen = drive(url, PAYLOAD, CITY)
        if seen is None:
            return
        check(seen["problems"] == [], "the page reported %s" % seen["problems"])
        check("#" not in seen["address"], "the token stayed in the address: %s" % seen["address"])
        generated = seen["generate"]
        check(generated.startswith("ok:" + BASE + "\\output\\") and generated.endswith(".docx"),
              "generate answered %r" % generated)
        if generated.startswith("ok:C:\\"):
            document = in_drive_c(env, generated[len("ok:"):])
            check(os.path.isfile(document) and os.path.getsize(document) > 0, "no document at %s" % document)
        exported = seen["exportCatalogue"]
        check(exported.startswith("ok:" + BASE + "\\output\\Каталог_") and exported.endswith(".xml"),
              "export_catalogue answered %r" % exported)
        records = json.loads(seen["import"]["answer"])
        check(len(records) == 30 and records[0].get("filename") == "школи.geojson",
              "import answered %r" % seen["import"]["answer"][:300])
        check(seen["import"]["notice"] == {"chosen": LAYER_COPIES, "imported": 30},
              "import-limit notice %r" % seen["import"]["notice"])
        inspected = json.loads(seen["inspect"])
        check(len(inspected) == 1 and "недоступно в цій збірці" in inspected[0].get("error", ""),
              "inspect_layers answered %r" % seen["inspect"])
        check(json.loads(seen["capabilities"]) == {"inspect": False, "check": False, "close_notice": False},
              "capabilities answered %r" % seen["capabilities"])
        check(seen["afterReload"] == BASE + "\\output", "after a reload: %r" % seen["afterReload"])
        check(seen["foreign"].startswith("blocked"), "another origin's call: %s" % seen["foreign"])

        # The browser is closed: the program ends by itself.
        limit = PAGE_GONE_AFTER + LONG_POLL + 20
        try:
            server.wait(timeout=limit)
            check(server.stdout.read().decode().strip() == "page gone",
                  "pageserve.exe ended otherwise (%d)" % server.returncode)
        except subprocess.TimeoutExpired:
            check(False, "pageserve.exe still runs %d s after the page went away" % limit)
    finally:
        stop(server)


def main():
    def body(work, env):
        first_run(env, work)
        restart(env)
        project_title(env)
        documents_fallback(env)
    return run_in_wine("kartavel-wine-shell-", body)


if __name__ == "__main__":
    sys.exit(main())
