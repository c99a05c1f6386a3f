#!/usr/bin/env bash
# The hardening stage of CI, run by scripts/test.sh after the ordinary tests:
#  1. the whole test suite again, built with ASan+UBSan into build-asan/;
#  2. every fuzz target built with libFuzzer (clang) into build-fuzz/ and fuzzed
#     for FUZZ_SECONDS each, starting from its seed corpus.
# A sanitizer report or a fuzz crash fails the stage; the crashing input is
# printed (base64) so the log alone reproduces it.
# FUZZ_SECONDS (default 20) sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${FUZZ_SECONDS:-20}"
# Full unwinding lets the leak suppressions (system GUI libraries' lifetime
# caches) match on the library a block starts in, not on g_malloc alone.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp

echo "== sanitizer build (build-asan)"
# -O1 with line tables only: what ASan recommends, and a quicker build than -O2 -g.
cmake -S . -B build-asan -G Ninja -DKARTAVEL_WERROR=ON -DKARTAVEL_SANITIZE=ON -DKARTAVEL_GUI=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE >/dev/null
cmake --build build-asan
# Left out: the page's own tests (JavaScript in Chromium: nothing of ours is
# instrumented there) and the kill rounds (they time kills against saves,
# which take seconds each under ASan; the ordinary run has them), the
# package test (it packs and runs the build as shipped, unpacked elsewhere)
# and the Windows build under Wine (not instrumented; the ordinary run has it),
# and LibreOffice's layout of the documents (its time is LibreOffice's; the
# generator's own tests and its fuzz target run instrumented).
# A failure is retried once, as in the ordinary run: a window losing its
# display at start is no fault of ours, while a real report repeats.
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build-asan --output-on-failure -j2 --repeat until-pass:2 -LE "page|crash-kill|package|wine|layout"

echo "== fuzz build (build-fuzz)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKARTAVEL_FUZZ=ON -DKARTAVEL_GUI=ON >/dev/null
# The bridge target exists only where the window code is configured.
known=$(cmake --build build-fuzz --target help)
targets=()
for src in tests/fuzz/fuzz_*.cpp; do
  t=$(basename "$src" .cpp)
  if grep -q "^$t:" <<<"$known"; then targets+=("$t"); fi
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets configured" >&2; exit 1; }
cmake --build build-fuzz --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/${t#fuzz_}
  work=build-fuzz/fuzz-work/$t
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  dict=()
  [ -f "tests/fuzz/${t#fuzz_}.dict" ] && dict=(-dict="tests/fuzz/${t#fuzz_}.dict")
  # Memory in proportion to the input: no input of max_len bytes may make the
  # generator take a single block over 64 MiB (16 KiB per input byte) or the
  # process over 1 GiB with ASan's own overhead; either counts as a crash.
  # The generator target itself holds each run's peak C++ heap to 256 KiB
  # plus 32 bytes per input byte.
  limits=(-rss_limit_mb=2048)
  [ "$t" = fuzz_generate ] && limits=(-rss_limit_mb=1024 -malloc_limit_mb=64)
  echo "== fuzzing $t for ${fuzz_seconds}s"
  # A smaller quarantine lets ASan reuse freed memory sooner: several times
  # more executions per second, at a shorter window for use-after-free.
  if ! ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=1:quarantine_size_mb=16 "build-fuzz/fuzz/$t" -max_total_time="$fuzz_seconds" -timeout=10 "${limits[@]}" -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${dict[@]}" \
       "$work/corpus" "$corpus" 2>"$work/log"; then
    status=1
    tail -n 60 "$work/log"
    for a in "$work"/artifacts/*; do
      [ -f "$a" ] || continue
      echo "-- reproducer $(basename "$a") (base64; decode and replay with build-fuzz/fuzz/$t FILE):"
      base64 "$a"
    done
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$work/log" | tail -n 2 || true
  fi
done
echo "== hardening stage took ${SECONDS}s"
exit $status
