"""What the Wine tests share: Windows paths for Linux files and a fresh,
quiet Wine prefix."""
import os
import shutil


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
