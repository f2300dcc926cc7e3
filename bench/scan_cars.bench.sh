#!/usr/bin/env bash
# scan_cars over 300 car files of 1 to 3 MB against sha256sum over the same files in one run.
# Prints both wall times (best of three, files in the page cache) and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
bin=$(bench_program scan_cars)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cars="$work/game/series/bench/cars"
mkdir -p "$cars"
python3 - "$cars" <<'PY'
import os, random, sys
folder = sys.argv[1]
rng = random.Random(2003)
block = os.urandom(3 << 20)
for i in range(300):
    size = rng.randint(1 << 20, 3 << 20)
    with open(os.path.join(folder, "car%03d.car" % i), "wb") as f:
        # A distinct start for each file, the rest from one random block.
        f.write(os.urandom(4096) + block[: size - 4096])
PY
cat "$cars"/*.car > /dev/null  # into the page cache

best() {  # runs the command three times, prints the best wall time in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=$end-$start; b='$best'; print(t if not b or t < float(b) else b)")
  done
  echo "$best"
}

sha=$(best sha256sum "$cars"/*.car)
read -r scan files bytes < <("$bin" "$work/game" bench 0 3)
read -r single _ _ < <("$bin" "$work/game" bench 1 3)
python3 - "$sha" "$scan" "$single" "$files" "$bytes" <<'PY'
import sys
sha, scan, single = map(float, sys.argv[1:4])
files, size = int(sys.argv[4]), int(sys.argv[5])
print(f"files: {files}, {size / 1e6:.0f} MB")
print(f"sha256sum (one run over all files): {sha:.3f} s")
print(f"scan_cars, one file at a time:      {single:.3f} s  (ratio {single / sha:.2f})")
print(f"scan_cars, files hashed at once:    {scan:.3f} s  (ratio {scan / sha:.2f})")
PY
