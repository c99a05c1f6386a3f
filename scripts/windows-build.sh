#!/usr/bin/env bash
# Cross-builds the Windows programs from this clone:
#   windows-build.sh BUILD_DIR [TARGET...]
# The dependencies come from scripts/windows-deps.sh (built once, reused).
# Each program lands in BUILD_DIR/tools with the DLLs it needs beside it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:?usage: windows-build.sh BUILD_DIR [TARGET...]}"
shift
prefix="$(bash "$here/windows-deps.sh" | tail -n 1)"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DKARTAVEL_WIN_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release \
  -DKARTAVEL_WERROR=ON \
  "${launcher[@]}" > "$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" "${targets[@]}"
