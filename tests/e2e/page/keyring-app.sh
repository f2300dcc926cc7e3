#!/bin/sh
# Starts the application ($TURNPOST_REAL_APP) with a Secret Service of its own: a private session
# bus and a keyring daemon whose keyring lives in the app's HOME, unlocked with a fixed test
# password, so a token kept by one run of the app is there for the next run with the same HOME.
set -eu
if [ "${TURNPOST_KEYRING_INNER:-}" = 1 ]; then
  unset TURNPOST_KEYRING_INNER
  printf '%s' turnpost-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  gdbus wait --session --timeout 60 org.freedesktop.secrets
  exec "$TURNPOST_REAL_APP" "$@"
fi
TURNPOST_KEYRING_INNER=1 exec dbus-run-session -- "$0" "$@"
