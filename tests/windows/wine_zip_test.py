#!/usr/bin/python3
"""The Windows zip: one folder holding kartavel.exe, the README, every page
file and exactly the DLLs the program needs (every import either packed or
the system's, nothing packed that nothing imports). Unzipped into a folder
with a Cyrillic name, kartavel.exe starts under Wine with no DLL missing
and keeps running; a second start hands over to it and ends.

usage: wine_zip_test.py ZIP PAGE_DIR
Exit 77 (skipped) when Wine is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

from wine_support import check, run_in_wine

ZIP, PAGE_DIR = sys.argv[1:3]
# The Windows DLLs the program may import; a new import must be packed or
# named here.
SYSTEM_DLLS = {"advapi32.dll", "bcrypt.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll",
               "user32.dll", "ws2_32.dll"}


def imports(binary):
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", binary], capture_output=True, text=True,
                             check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}


def file_list(unpacked):
    folder = os.path.splitext(os.path.basename(ZIP))[0]
    with zipfile.ZipFile(ZIP) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
    check(all(n.startswith(folder + "/") and n.count("/") == 1 for n in names),
          "not all flat in %s/: %s" % (folder, names))
    files = {n.split("/", 1)[1] for n in names}
    expected = {"kartavel.exe", "README.txt"} | set(os.listdir(PAGE_DIR))
    check(expected <= files, "missing from the zip: %s" % sorted(expected - files))
    dlls = {f.lower() for f in files if f.lower().endswith(".dll")}
    check(files - expected == {f for f in files if f.lower() in dlls}, "stray files: %s" % sorted(files - expected))
    root = os.path.join(unpacked, folder)
    needed = set()
    for binary in ["kartavel.exe"] + [f for f in files if f.lower().endswith(".dll")]:
        needed |= imports(os.path.join(root, binary))
    check(needed - dlls <= SYSTEM_DLLS, "imported but not packed: %s" % sorted(needed - dlls - SYSTEM_DLLS))
    check(dlls <= needed, "packed but not imported: %s" % sorted(dlls - needed))
    return root


def starts(env, root):
    program = os.path.join(root, "kartavel.exe")
    first = subprocess.Popen(["wine", program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    try:
        time.sleep(10)
        check(first.poll() is None, "kartavel.exe ended at once (%s)" % first.returncode)
        second = subprocess.run(["wine", program], capture_output=True, env=env, timeout=60)
        check(second.returncode == 0, "the second start ended with %d" % second.returncode)
        check(first.poll() is None, "the first start ended when the second came")
    finally:
        if first.poll() is None:
            first.kill()
        errors = first.communicate()[1].decode(errors="replace")
    missing = [line for line in errors.splitlines() if "err:module" in line]
    check(not missing, "Wine could not load: %s" % missing[:5])


def main():
    def body(work, env):
        unpacked = os.path.join(work, "Програми")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(unpacked)
        root = file_list(unpacked)
        # Module errors are what this looks for; no browser is started.
        env.update(WINEDEBUG="err+module", WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";winebrowser.exe=d")
        starts(env, root)
    return run_in_wine("kartavel-wine-zip-", body)


if __name__ == "__main__":
    sys.exit(main())
