#!/bin/sh
# Runs a test program against a throw-away Secret Service: a private session bus (dbus-run-session)
# with a keyring daemon unlocked by a throw-away password, all in a temporary HOME, so that the
# tests never touch the user's own keyring. ctest runs the credential-store tests through it.
#   with-keyring.sh PROGRAM [ARGS...]
set -eu

if [ "${TURNPOST_TEST_KEYRING:-}" = inner ]; then
  # Inside the private bus: start and unlock the keyring daemon, then run the program.
  printf '%s' "throwaway-$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  gdbus wait --session --timeout 10 org.freedesktop.secrets
  TURNPOST_TEST_KEYRING=1 exec "$@"
fi

# Listing the tests needs no keyring.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/turnpost-keyring.XXXXXX")
trap 'rm -rf "$tmp" 2>/dev/null || true' EXIT
mkdir -m 700 "$tmp/home" "$tmp/runtime"
status=0
HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config" \
  XDG_CACHE_HOME="$tmp/home/cache" TURNPOST_TEST_KEYRING=inner \
  dbus-run-session -- "$0" "$@" || status=$?
exit "$status"
