#!/usr/bin/env bash
# The Debian package as a planner gets it: built by CPack from this build,
# unpacked into a scratch root with dpkg -x, its file list checked, and the
# unpacked app started by its menu entry's command as the unprivileged user
# "nobody" on a private X display. Ctrl+Enter in the page must write the
# document into that user's documents folder, and nothing beside the program.
#   installed_app_test.sh BUILD_DIR SOURCE_DIR PRESS_KEYS
# Exit 77 (skipped) when not run as root: switching users needs it.
set -euo pipefail
build=$1 source=$2 press=$3

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: running the app as another user needs root"
  exit 77
fi

scratch=$(mktemp -d /tmp/kartavel-package-XXXXXX)
app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack did not make the package"; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.0-37 libwxgtk-webview3.2-1 libzip4; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library (computed dependencies): $depends"
done

echo "== file list"
root=$scratch/root
dpkg -x "$deb" "$root"
expected=$(
  {
    printf '%s\n' usr/bin/kartavel usr/lib/kartavel/kartavel \
      usr/share/applications/ua.kartavel.kartavel.desktop \
      usr/share/metainfo/ua.kartavel.kartavel.metainfo.xml \
      usr/share/icons/hicolor/scalable/apps/ua.kartavel.kartavel.svg \
      usr/share/icons/hicolor/48x48/apps/ua.kartavel.kartavel.png \
      usr/share/icons/hicolor/256x256/apps/ua.kartavel.kartavel.png
    # The page beside the program: every file of resources/.
    (cd "$source/resources" && find . -type f | sed 's|^\./|usr/lib/kartavel/|')
  } | LC_ALL=C sort)
actual=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  fail "the package's files differ from the expected list (< expected, > packaged)"
fi
[ "$(readlink "$root/usr/bin/kartavel")" = ../lib/kartavel/kartavel ] || fail "usr/bin/kartavel is not the link to the app"
for icon in 48 256; do
  file "$root/usr/share/icons/hicolor/${icon}x${icon}/apps/ua.kartavel.kartavel.png" | grep -q "$icon x $icon" ||
    fail "the ${icon} px icon is not ${icon} px"
done

echo "== the installed app as nobody"
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/ua.kartavel.kartavel.desktop")
[ "$command" = kartavel ] || fail "the menu entry runs '$command', not the kartavel command"
home=$scratch/home
mkdir -p "$home/.config"
# A desktop session's documents folder, named in the user's settings.
echo 'XDG_DOCUMENTS_DIR="$HOME/Документи"' >"$home/.config/user-dirs.dirs"
chown -R nobody:nogroup "$home"
chmod 700 "$home"
document=$home/Документи/Kartavel/Специфікація_населений_пункт.docx

# The key presser runs as the user too, who need not reach the build tree
# (a clone in a private temporary folder): it goes beside the session.
cp "$press" "$scratch/press_keys"
chmod 755 "$scratch/press_keys"
press=$scratch/press_keys

# The menu entry's command, found on PATH as the desktop finds it. The app
# leads its own process group so that its engine's helpers end with it.
cat >"$scratch/session.sh" <<SESSION
set -u
setsid "$command" &
app=\$!
for _ in \$(seq 1 90); do
  [ -f "$document" ] && break
  "$press" "Kartavel Pro" || true
  sleep 1
done
kill -TERM -- -\$app 2>/dev/null
wait \$app
exit 0
SESSION
chmod 755 "$scratch/session.sh"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
  xvfb-run -a -s "-screen 0 1280x900x24" bash "$scratch/session.sh" >"$scratch/session.log" 2>&1 || true

if [ ! -f "$document" ]; then
  tail -n 40 "$scratch/session.log"
  fail "Ctrl+Enter wrote no document at $document"
fi
[ "$(stat -c %U "$document")" = nobody ] || fail "the document is not the user's own"
[ ! -e "$root/usr/lib/kartavel/output" ] || fail "an output folder appeared beside the installed program"
python3 - "$document" <<'PY' || fail "the document is not a readable DOCX of the default project"
import sys, zipfile
body = zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode("utf-8")
sys.exit(0 if "населений пункт" in body else 1)
PY
echo "ok: $document"
