#!/usr/bin/env bash
# download_car of a 40 MB car file over loopback HTTPS against `curl -o` followed by `sha256sum` of
# the same file, from the same local server. Prints both wall times (best of three) and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
bin=$(bench_program download_car)

work=$(mktemp -d)
server_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
bash tests/pki/make-pki.sh "$work/pki" >/dev/null
head -c $((40 * 1024 * 1024)) /dev/urandom > "$work/bench.car"
sha=$(sha256sum "$work/bench.car" | cut -d' ' -f1)
mkdir -p "$work/game"

# The server runs until its standard input (our descriptor 3) closes.
mkfifo "$work/in" "$work/out"
"$bin" serve "$work/pki" "$work/bench.car" < "$work/in" > "$work/out" &
server_pid=$!
exec 3>"$work/in"
read -r port < "$work/out"
url="https://127.0.0.1:$port/cars/bench.car"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

best=""
for _ in 1 2 3; do
  rm -f "$work/curl.car"
  start=$(date +%s.%N)
  curl -s -f --cacert "$work/pki/ca.pem" -o "$work/curl.car" "$url"
  sha256sum "$work/curl.car" > /dev/null
  end=$(date +%s.%N)
  best=$(python3 -c "t=$end-$start; b='$best'; print(t if not b or t < float(b) else b)")
done
read -r ours messages < <("$bin" fetch "127.0.0.1:$port" "$work/pki/ca.pem" "$sha" "$work/game" 3)
python3 - "$best" "$ours" "$messages" <<'PY'
import sys
theirs, ours, messages = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print("file: 40 MB over loopback HTTPS")
print(f"curl -o + sha256sum: {theirs:.3f} s")
print(f"download_car:        {ours:.3f} s  ({messages} progress messages)")
print(f"ratio download_car / (curl + sha256sum): {ours / theirs:.2f}")
PY
