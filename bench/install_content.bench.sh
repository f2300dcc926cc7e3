#!/usr/bin/env bash
# The unpacking of install_content on a 200 MB archive of 2,000 files against `unzip -q` of the
# same archive into a fresh folder. Prints both wall times (best of three) and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
bin=$(bench_program install_content)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 2,000 files of 100 KB in 20 folders: half of each file random, half repetitive text, deflated.
python3 - "$work/content.zip" <<'PY'
import os, random, sys, zipfile
rng = random.Random(2003)
words = b"track car series lap pit caution green flag setup spring shock tire ".split()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for i in range(2000):
        noise = os.urandom(50 * 1024)
        text = b" ".join(rng.choice(words) for _ in range(8000))[: 50 * 1024]
        z.writestr(f"folder{i % 20:02d}/file{i:04d}.bin", noise + text)
PY
cat "$work/content.zip" > /dev/null

best=""
for _ in 1 2 3; do
  rm -rf "$work/unzipped"
  mkdir -p "$work/unzipped"
  start=$(date +%s.%N)
  unzip -q "$work/content.zip" -d "$work/unzipped"
  end=$(date +%s.%N)
  best=$(python3 -c "t=$end-$start; b='$best'; print(t if not b or t < float(b) else b)")
done
rm -rf "$work/unzipped"
ours=$("$bin" "$work/content.zip" "$work/game" 3)
python3 - "$best" "$ours" "$(stat -c %s "$work/content.zip")" <<'PY'
import sys
theirs, ours, size = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print(f"archive: 2000 files, 200 MB unpacked, {size / 1e6:.0f} MB packed")
print(f"unzip -q:                 {theirs:.3f} s")
print(f"install_content unpacking: {ours:.3f} s")
print(f"ratio install_content / unzip: {ours / theirs:.2f}")
PY
