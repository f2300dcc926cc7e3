#!/usr/bin/env bash
# The Windows layers: cross-compiles them and their tests with mingw-w64 (preset "windows") and
# runs the tests under Wine in a fresh prefix of the build's own. The tests' runner
# (core/tests/windows/under-wine.sh) makes the prefix and starts its wineserver with the output
# sent away; this script ends the wineserver when the tests are done.
#   scripts/test-windows.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-4}
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
prefix="$PWD/build/windows/wine-prefix"
# A fresh prefix; the server of an earlier run's prefix ends first.
if [ -d "$prefix" ]; then WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; fi
rm -rf "$prefix" "$prefix.lock"
status=0
ctest --preset windows || status=$?
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
exit "$status"
