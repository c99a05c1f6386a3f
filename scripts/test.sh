#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says how long it took, so a slow CI run shows where the time went.
stage() { echo "== $1 ($SECONDS s since start)"; }
stage "dependencies"
bash scripts/deps.sh test
stage "build"
bash scripts/build.sh -DBUILD_TESTING=ON
if [ -f tests/page/package-lock.json ]; then
  (cd tests/page && npm ci --no-audit --no-fund --loglevel=error)
fi
stage "tests"
# GUI tests need a display; xvfb-run gives each run its own.
# A test that fails is run once more before it counts: on a loaded machine a
# window test has been seen to lose its display connection at start. A fault
# that is real fails both times.
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir build --output-on-failure -j2 --repeat until-pass:2
# Sanitizer build of the suite and bounded fuzzing.
stage "hardening"
bash scripts/hardening.sh
stage "done"
