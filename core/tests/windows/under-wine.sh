#!/bin/sh
# Runs a cross-compiled test program under Wine, in a prefix of its own (ctest's emulator):
#   under-wine.sh PREFIX PROGRAM [ARGS...]
# The first run makes the prefix. The wineserver is started here, before any Windows program,
# with its output sent away: it outlives the test, and must not hold the test runner's output
# pipe open. `wineserver -k` (scripts/test-windows.sh does it) ends it.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No downloads of Wine's .NET and HTML engines when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
wineserver -p </dev/null >/dev/null 2>&1 || true
if [ ! -e "$prefix/.turnpost-ready" ]; then
  wine wineboot -i </dev/null >/dev/null 2>&1
  touch "$prefix/.turnpost-ready"
fi
flock -u 9
exec 9>&-
exec wine "$@"
