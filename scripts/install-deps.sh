#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Turnpost needs.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root (it calls apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  nlohmann-json3-dev libasio-dev libcurl4-openssl-dev libssl-dev libzip-dev
  libsecret-1-dev libbrotli-dev libgtest-dev libgmock-dev
  nodejs
  xvfb xauth x11-utils xdotool imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
  minisign openssl zip unzip dynamite chromium
  wine wine64 g++-mingw-w64-x86-64 googletest
)
missing=()
# npm comes with some Node.js builds; take Debian's only where there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
