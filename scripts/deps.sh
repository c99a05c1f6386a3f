#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
  # build
  cmake
  ninja-build
  g++
  pkg-config
  libzip-dev
  rapidjson-dev
  libicu-dev
  libwxgtk-webview3.2-dev
  libwebkit2gtk-4.0-dev
  # tests and benchmarks
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  python3
  python3-docx
  libxml2-utils
  xvfb
  xauth
  chromium
  g++-mingw-w64-x86-64
  clang
  libclang-rt-14-dev
  libxml2-dev
  libsqlite3-dev
)
# Keep a Node.js that is already there (it may not come from Debian).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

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
