"""What the Wine tests share: Windows paths for Linux files and a fresh,
quiet Wine prefix."""
import os
import shutil
import subprocess
import tempfile


def wine_path(path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env(work):
    """The environment for Wine programs in a prefix of their own under work:
    no display, no messages, no .NET or browser engine installed on boot, and
    a home of its own, since Wine links the user's Documents to the home's."""
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", HOME=home)
    env.pop("DISPLAY", None)
    return env


def have_wine():
    return shutil.which("wine") is not None


FAILURES = []


def check(condition, what):
    """Records a failed expectation; the run goes on to show them all."""
    if not condition:
        FAILURES.append(what)


def run_in_wine(prefix, body):
    """Runs body(work, env) with a fresh Wine prefix in a temporary folder,
    ends that prefix's Wine server however body ends, and gives the test's
    exit status: 77 (skipped) without Wine, 1 when a check failed, else 0."""
    if not have_wine():
        print("skipped: wine is not installed (scripts/deps.sh test installs it)")
        return 77
    with tempfile.TemporaryDirectory(prefix=prefix) as work:
        env = wine_env(work)
        try:
            # The prefix is made before any timed step: on a loaded machine
            # making it takes longer than a program's start may.
            subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=600)
            body(work, env)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    for failure in FAILURES:
        print("FAIL:", failure)
    return 1 if FAILURES else 0
