#!/bin/sh
# Runs a cross-compiled test program under Wine, in a prefix of its own (ctest's emulator):
#   under-wine.sh PREFIX PROGRAM [ARGS...]
# The first run makes the prefix. Wine's background processes (its server, services, console
# hosts) outlive the program and keep every file descriptor they inherited: the program's output
# goes to files, shown when it has ended, so that none of them holds the test runner's pipe open.
# `wineserver -k` (scripts/test-windows.sh does it) ends the server at the end.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No downloads of Wine's .NET and HTML engines when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
output=$(mktemp -d "${TMPDIR:-/tmp}/turnpost-wine-run.XXXXXX")
trap 'rm -rf "$output"' EXIT
(
  flock 9
  wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
  if [ ! -e "$prefix/.turnpost-ready" ]; then
    wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
    touch "$prefix/.turnpost-ready"
  fi
) 9>"$prefix.lock"
status=0
wine "$@" </dev/null >"$output/out" 2>"$output/err" || status=$?
cat "$output/out"
cat "$output/err" >&2
exit "$status"
