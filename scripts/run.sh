#!/usr/bin/env bash
# Installs what is missing, builds and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh -DBUILD_TESTING=OFF
app=build/app/kartavel
if [ ! -x "$app" ]; then
  echo "The desktop window is not built yet; the document generator is at build/tools/specgen."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kartavel Pro needs a graphical display (X11 or Wayland) and none was found." >&2
  exit 1
fi
exec "$app"
