#!/usr/bin/python3
"""The app's file dialog under uk_UA as assistive technology reads it: the
window driver (the app's window with its own dialogs) shows the quick
import's dialog, and the accessibility tree (AT-SPI, over the session bus
this script is started on) must name its buttons "Скасувати" and "Відкрити".

usage: dbus-run-session -- dialog_accessibility.py DRIVER [SCREENSHOT.png]
Needs a display. Exit 0 when the buttons read so, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

DRIVER = sys.argv[1]
SCREENSHOT = sys.argv[2] if len(sys.argv) > 2 else None
WANTED = {"Скасувати", "Відкрити"}
# Polled until the dialog's buttons show up; generous for loaded machines
# and sanitizer builds, never a guess at how long it takes.
DEADLINE_S = 120


def buttons_of(node, depth=0, found=None):
    found = [] if found is None else found
    if depth > 12:
        return found
    try:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            found.append(node.name)
        for child in node:
            if child is not None:
                buttons_of(child, depth + 1, found)
    except Exception:  # a node that went away while walked
        pass
    return found


def dialog_buttons():
    """The push buttons' names of the app's file dialog, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "kartavel":
            continue
        for window in app:
            if window is not None and window.getRole() in (pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_DIALOG):
                return buttons_of(window)
    return None


def screenshot(path):
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(path, "png", [], [])


def main():
    with tempfile.TemporaryDirectory(prefix="kartavel-a11y-") as home:
        for sub in ("data", "cache", "home"):
            os.makedirs(os.path.join(home, sub))
        env = dict(os.environ, LANG="uk_UA.UTF-8", XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), HOME=os.path.join(home, "home"),
                   GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="0")
        env.pop("LC_ALL", None)
        driver = subprocess.Popen([DRIVER, home, "--real-dialogs"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  env=env, text=True, bufsize=1)

        def ask(line):
            driver.stdin.write(line + "\n")
            driver.stdin.flush()
            return driver.stdout.readline().strip()

        try:
            if driver.stdout.readline().strip() != "loaded":
                print("the page did not load")
                return 1
            ask("PageAPI.import_geojson(); return 1;")
            end = time.monotonic() + DEADLINE_S
            names = None
            while time.monotonic() < end:
                names = dialog_buttons()
                if names and WANTED <= set(names):
                    break
                time.sleep(0.2)
            if SCREENSHOT:
                screenshot(SCREENSHOT)
            ask("!dialog-cancel")
            driver.stdin.write("!force-close\n")
            driver.stdin.flush()
            driver.wait(timeout=60)
            if not names or not WANTED <= set(names):
                print("the dialog's buttons read %r, not %r" % (names, sorted(WANTED)))
                return 1
            print("buttons: %s" % ", ".join(names))
            return 0
        finally:
            if driver.poll() is None:
                driver.kill()
                driver.wait()


if __name__ == "__main__":
    sys.exit(main())
