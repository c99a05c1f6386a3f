#!/usr/bin/env bash
# Builds the Windows (x86_64-w64-mingw32) dependencies once, from Debian's
# source packages, into a prefix outside the clone:
#   KARTAVEL_WIN_DEPS, else ${XDG_CACHE_HOME:-$HOME/.cache}/kartavel-win-deps
# Does nothing when the prefix is already complete. Prints the prefix last.
#
# libzip (zlib from libz-mingw-w64-dev, linked in), ICU's common library
# (the program uses only case mapping and character properties, which ICU
# compiles into that library, so no locale data is built or shipped and the
# data library is ICU's empty stub),
# RapidJSON's headers and cpp-httplib's single header.
#
# apt-get reads a sources list of this script's own, with lists and caches
# under the prefix's work folder: the system's sources and lists stay untouched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
prefix="${KARTAVEL_WIN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/kartavel-win-deps}"
work="$prefix.work"
# Bump when what the prefix holds changes, so older prefixes are rebuilt.
stamp_text="kartavel-win-deps 1: libzip icu-uc rapidjson cpp-httplib"
stamp="$prefix/.complete"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ]; then
  echo "$prefix"
  exit 0
fi

triple=x86_64-w64-mingw32
jobs="$(nproc)"
mkdir -p "$prefix" "$work"
log="$work/build.log"
: > "$log"
step() { echo "windows-deps: $*" >&2; }
run() { "$@" >> "$log" 2>&1 || { echo "windows-deps: failed: $* (log: $log)" >&2; tail -n 30 "$log" >&2; exit 1; }; }

cc_launcher=()
command -v ccache >/dev/null 2>&1 && cc_launcher=(ccache)

# Sources ---------------------------------------------------------------------
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
  > "$apt_dir/sources.list"
apt_opts=(-q
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root")
src="$work/src"
if [ ! -f "$src/.fetched" ]; then
  step "fetching source packages"
  rm -rf "$src"
  mkdir -p "$src"
  run apt-get "${apt_opts[@]}" update
  (cd "$src" && run apt-get "${apt_opts[@]}" source libzip icu rapidjson cpp-httplib)
  touch "$src/.fetched"
fi
src_of() { find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

# Header-only pieces ----------------------------------------------------------
step "headers: RapidJSON, cpp-httplib"
mkdir -p "$prefix/include"
cp -r "$(src_of rapidjson)/include/rapidjson" "$prefix/include/"
cp "$(src_of cpp-httplib)/httplib.h" "$prefix/include/"

# libzip ----------------------------------------------------------------------
if [ ! -f "$prefix/.libzip" ]; then
  step "libzip"
  build="$work/libzip"
  rm -rf "$build"
  run cmake -S "$(src_of libzip)" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DKARTAVEL_WIN_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    ${cc_launcher:+-DCMAKE_C_COMPILER_LAUNCHER=ccache} \
    -DZLIB_INCLUDE_DIR=/usr/$triple/include \
    -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  run cmake --build "$build" --target install -j "$jobs"
  touch "$prefix/.libzip"
fi

# ICU -------------------------------------------------------------------------
# A cross build of ICU runs ICU's own tools on this machine; Debian's
# icu-devtools are those tools when they are ICU's version, else they are
# built here first.
icu_src="$(src_of icu)/source"
icu_version="$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$icu_src/common/unicode/uvernum.h")"
icu_opts=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex
  --with-data-packaging=archive)
tools_root="$work/icu-tools"
if [ ! -f "$tools_root/.ready" ]; then
  rm -rf "$tools_root"
  mkdir -p "$tools_root/config" "$tools_root/bin" "$tools_root/lib"
  if [ "$(icuinfo 2>/dev/null | sed -n 's/.*"version">\([^<]*\)<.*/\1/p')" = "$icu_version" ] ||
     [ "$(dpkg-query -W -f='${Version}' icu-devtools 2>/dev/null | cut -d- -f1)" = "$icu_version" ]; then
    step "ICU tools: Debian's icu-devtools $icu_version"
    for tool in icupkg pkgdata genccode gencmn genrb gensprep gennorm2 gencnval gencfu makeconv genbrk gendict gentest icuinfo escapesrc; do
      for dir in /usr/bin /usr/sbin; do
        [ -x "$dir/$tool" ] && ln -sf "$dir/$tool" "$tools_root/bin/$tool" && break
      done
    done
    {
      echo "CROSS_ICU_VERSION=$icu_version"
      echo "TOOLEXEEXT="
      echo 'TOOLBINDIR=$(cross_buildroot)/bin'
      echo 'TOOLLIBDIR=$(cross_buildroot)/lib'
      echo 'INVOKE='
      echo 'PKGDATA_INVOKE='
    } > "$tools_root/config/icucross.mk"
    echo "CURR_FULL_DIR?=\$(shell pwd)" > "$tools_root/config/icucross.inc"
  else
    step "ICU tools: building ICU $icu_version for this machine (once)"
    rm -rf "$tools_root"
    mkdir -p "$tools_root"
    (cd "$tools_root" && CC="${cc_launcher[*]} gcc" CXX="${cc_launcher[*]} g++" CFLAGS=-O1 CXXFLAGS=-O1 \
      run "$icu_src/configure" "${icu_opts[@]}")
    run make -C "$tools_root" -j "$jobs"
  fi
  touch "$tools_root/.ready"
fi
step "ICU for Windows"
# The compiler's runtime is linked into the DLLs but not exported from them:
# the programs link their own, and a second _Unwind_Resume would clash.
cross="$work/icu-cross"
if [ ! -f "$cross/config.status" ]; then
  rm -rf "$cross"
  mkdir -p "$cross"
  (cd "$cross" && CC="${cc_launcher[*]} $triple-gcc-posix" CXX="${cc_launcher[*]} $triple-g++-posix" \
    CFLAGS=-O2 CXXFLAGS=-O2 LDFLAGS="-static-libgcc -static-libstdc++ -Wl,--exclude-libs,ALL" \
    run "$icu_src/configure" --host=$triple --with-cross-build="$tools_root" --prefix="$prefix" \
      --disable-tools "${icu_opts[@]}")
fi
# The top level would make these folders; only two parts are built here.
mkdir -p "$cross/lib" "$cross/bin"
# Only the common library and its (empty) data stub: nothing else of ICU is used.
for part in stubdata common; do
  run make -C "$cross/$part" -j "$jobs"
  run make -C "$cross/$part" install
done
run make -C "$cross" config/icu-uc.pc
mkdir -p "$prefix/lib/pkgconfig"
cp "$cross/config/icu-uc.pc" "$prefix/lib/pkgconfig/"

# The compiler's thread library travels along when a DLL above needs it.
for dll in "$prefix"/bin/*.dll "$prefix"/lib/*.dll; do
  [ -f "$dll" ] || continue
  if [[ "$($triple-objdump -p "$dll")" == *"DLL Name: libwinpthread-1.dll"* ]]; then
    cp /usr/$triple/lib/libwinpthread-1.dll "$prefix/bin/"
  fi
done

echo "$stamp_text" > "$stamp"
step "done"
echo "$prefix"
