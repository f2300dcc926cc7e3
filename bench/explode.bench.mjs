// Unpacking speed of `explode`, in MB/s of output, on 4 MB of texture-like pixels; and the
// same stream with plain (uncoded) literals unpacked by Debian's `dynamite` C decoder, when it
// is installed, for comparison. Run from the repository root: node bench/explode.bench.mjs
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { explode } from '../src/gamefiles/explode.js';
import { implode } from '../tests/fixtures/gamefiles/dcl.js';

const SIZE = 4 * 1024 * 1024;

// 1024 x 1024 BGRA pixels: smooth gradients with a little noise and some flat painted areas,
// roughly what a car paint or a series texture holds.
function texturePixels() {
  const w = 1024;
  const px = new Uint8Array(SIZE);
  let seed = 12345;
  const rnd = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  for (let y = 0; y < w; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const flat = ((x >> 6) + (y >> 6)) % 3 === 0;
      const noise = flat ? 0 : rnd() & 7;
      px[i] = flat ? 40 : (x >> 2) + noise;
      px[i + 1] = flat ? 90 : (y >> 2) + noise;
      px[i + 2] = flat ? 200 : ((x + y) >> 3) + noise;
      px[i + 3] = 255;
    }
  }
  return px;
}

function same(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function bestMs(fn, rounds) {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
  }
  return best;
}

const mbps = (bytes, ms) => bytes / (1024 * 1024) / (ms / 1000);
const pixels = texturePixels();

const results = [];
for (const [label, mode] of [['coded literals', 1], ['raw literals', 0]]) {
  const stream = implode(pixels, mode, 6);
  if (!same(explode(stream, SIZE), pixels)) throw new Error(`round trip failed (${label})`);
  for (let i = 0; i < 5; i++) explode(stream, SIZE); // warm up
  const ms = bestMs(() => explode(stream, SIZE), 25);
  results.push({ label, stream, ms });
  console.log(
    `explode, ${label}: ${(stream.length / 1024).toFixed(0)} KB -> 4096 KB, ` +
      `best ${ms.toFixed(2)} ms, ${mbps(SIZE, ms).toFixed(0)} MB/s`,
  );
}

// dynamite: time the whole process, less the start-up cost measured on a tiny stream.
const have = spawnSync('sh', ['-c', 'command -v dynamite'], { encoding: 'utf8' });
if (have.status !== 0) {
  console.log('dynamite not installed: C comparison skipped');
} else {
  const dir = mkdtempSync(join(tmpdir(), 'explode-bench-'));
  try {
    const raw = results.find((r) => r.label === 'raw literals');
    const big = join(dir, 'big.dcl');
    const tiny = join(dir, 'tiny.dcl');
    const out = join(dir, 'out.bin');
    writeFileSync(big, raw.stream);
    writeFileSync(tiny, implode(pixels.subarray(0, 16), 0, 6));
    const run = (file) => {
      const r = spawnSync('dynamite', [file, out]);
      if (r.status !== 0) throw new Error(`dynamite failed: ${r.stderr}`);
    };
    run(big);
    if (!same(new Uint8Array(readFileSync(out)), pixels)) throw new Error('dynamite output differs');
    const startMs = bestMs(() => run(tiny), 15);
    const wholeMs = bestMs(() => run(big), 15);
    const cMs = Math.max(wholeMs - startMs, 0.001);
    const c = mbps(SIZE, cMs);
    const js = mbps(SIZE, raw.ms);
    console.log(
      `dynamite, raw literals: best ${wholeMs.toFixed(2)} ms per run, ${startMs.toFixed(2)} ms ` +
        `of it start-up, ${c.toFixed(0)} MB/s`,
    );
    console.log(`explode / dynamite on the same stream: ${(js / c).toFixed(2)}x`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
