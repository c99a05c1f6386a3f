#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   deps.sh run   what building and running the app need (the default)
#   deps.sh test  that, and the tools the tests, benchmarks and packaging use
# Idempotent: does nothing when every package is already there.
set -euo pipefail

what="${1:-run}"

packages=(
  # build and run
  cmake
  ninja-build
  g++
  pkg-config
  libzip-dev
  rapidjson-dev
  libicu-dev
  libgdal-dev
  libwxgtk-webview3.2-dev
  libwebkit2gtk-4.0-dev
)
if [ "$what" = test ]; then
  packages+=(
    # unit tests and benchmarks
    googletest
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    # whole-process benchmark figures (bench/inspect/*.sh)
    time
    bc
    # read-back and reference readers
    python3
    python3-docx
    python3-jsonschema
    libxml2-utils
    gdal-bin
    python3-gdal
    libreoffice-writer-nogui
    fonts-liberation2
    poppler-utils
    # window tests and the page's own tests (libxtst-dev: keys pressed as a user;
    # the dialogs read under uk_UA through the accessibility tree)
    xvfb
    xauth
    chromium
    libxtst-dev
    locales
    dbus
    at-spi2-core
    python3-pyatspi
    # packaging and its checks
    dpkg-dev
    file
    desktop-file-utils
    appstream
    # the Windows build (its dependencies come from Debian's sources:
    # scripts/windows-deps.sh) and Wine to run it; fuzzing and sanitizers
    g++-mingw-w64-x86-64
    libz-mingw-w64-dev
    icu-devtools
    wine
    wine64
    clang
    libclang-rt-14-dev
    libxml2-dev
    libsqlite3-dev
  )
  # Keep a Node.js that is already there (it may not come from Debian).
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
elif [ "$what" != run ]; then
  echo "usage: deps.sh [run|test]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The window tests run the app in Ukrainian, which needs that locale made.
if [ "$what" = test ] && ! locale -a 2>/dev/null | grep -qi '^uk_UA\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO localedef -i uk_UA -f UTF-8 uk_UA.UTF-8
fi
