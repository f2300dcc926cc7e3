// The car photo in the real application's web view (test build, under Xvfb, WebGL in software):
// a car file to a finished 1280 x 720 JPEG, the first photo (model read from a series archive
// and unpacked) and repeats with another backdrop (the model cached). Goal: a repeat under 500 ms.
//
// The series is generated here: a car model of about 40,000 triangles (a tessellated body and
// four wheels) packed imploded in a series archive, 256 x 256 series textures and a 1024 x 1024
// paint.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, ROOT } from '../tests/e2e/support/app.js';
import { model3do, prim, group } from '../tests/fixtures/gamefiles/model3do.js';
import { carWith, seriesArchive, solidTexture, writeFiles } from '../tests/e2e/garage/gamefiles.js';

const build = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
if (!fs.existsSync(path.join(build, 'core/src/app/turnpost'))) {
  execFileSync('cmake', ['--preset', 'test'], { cwd: ROOT, stdio: 'ignore' });
  execFileSync('cmake', ['--build', '--preset', 'test', '--target', 'turnpost'], { cwd: ROOT, stdio: 'ignore' });
}

// An ellipsoid of rings x segments quads as triangle strips, centred at (cx, cy, cz), textured tex.
function ellipsoid(rx, ry, rz, rings, segments, tex, [cx, cy, cz] = [0, 0, 0]) {
  const x = [], y = [], z = [], nx = [], ny = [], nz = [], u = [], v = [];
  for (let i = 0; i <= rings; i++) {
    const t = (Math.PI * i) / rings;
    for (let j = 0; j <= segments; j++) {
      const p = (2 * Math.PI * j) / segments;
      const ex = Math.sin(t) * Math.cos(p), ey = Math.sin(t) * Math.sin(p), ez = Math.cos(t);
      x.push(cx + rx * ex); y.push(cy + ry * ey); z.push(cz + rz * ez);
      const n = Math.hypot(ex / rx, ey / ry, ez / rz) || 1;
      nx.push(ex / rx / n); ny.push(ey / ry / n); nz.push(ez / rz / n);
      u.push(j / segments); v.push(i / rings);
    }
  }
  let chain = null;
  for (let i = rings - 1; i >= 0; i--) {
    const idx = [];
    for (let j = 0; j <= segments; j++) idx.push(i * (segments + 1) + j, (i + 1) * (segments + 1) + j);
    chain = prim('TriStrip', idx, chain);
  }
  return {
    type: 'Shape', name: 'shape',
    appearance: { type: 'Appearance', name: 'app', textures: [{ type: 'Texture', name: tex, file: tex }] },
    geometry: {
      type: 'Geometry', name: 'geo',
      vertices: { type: 'PlainVertexList', name: 'v', x, y, z, nx, ny, nz, tex: [u, v] },
      primitive: chain,
    },
  };
}

function carModel() {
  const wheel = (wx, wy) => ellipsoid(0.34, 0.14, 0.34, 24, 48, 'tires.mip', [wx, wy, 0.34]);
  return model3do(group(
    ellipsoid(2.5, 0.95, 0.55, 120, 150, 'CARD01.mip', [0, 0, 0.7]),
    ellipsoid(0.9, 0.75, 0.3, 40, 60, 'windshield.mip', [-0.2, 0, 1.15]),
    wheel(1.5, 0.9), wheel(1.5, -0.9), wheel(-1.5, 0.9), wheel(-1.5, -0.9)));
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-bench-photo-'));
const gameDir = path.join(root, 'NR2003');
writeFiles(gameDir, {
  'NR2003.exe': 'MZ',
  'series/Cup/series.def': 'type=0\r\n',
  'series/Cup/cup.dat': seriesArchive([
    { name: 'make_a.3do', data: carModel(), packed: true },
    { name: 'tires.mip', data: solidTexture([25, 25, 28], { w: 256, h: 256, packed: true }) },
    { name: 'windshield.mip', data: solidTexture([180, 200, 230, 120], { w: 256, h: 256 }) },
  ]),
  'cars/bench.car': carWith({ paint: solidTexture([200, 30, 30], { w: 1024, h: 1024 }) }),
});

const app = await launchApp({ build });
try {
  const r = await app.page(async (dir, carPath) => {
    const api = await import('./api.js');
    const car = await api.readCarFile(carPath);
    const photo = async (background) => {
      const t = performance.now();
      const jpeg = await api.carPhoto(dir, 'Cup', car, () => {}, background);
      if (!(jpeg.size > 0)) throw new Error('no picture');
      return performance.now() - t;
    };
    const first = await photo(null);
    const repeats = [];
    for (const color of ['#0e0f12', '#e9ebee', '#b3121f', '#1d4ea6', '#f59e0b', '#1b7a3a', '#40444d']) repeats.push(await photo({ color }));
    repeats.sort((a, b) => a - b);
    return { first, median: repeats[Math.floor(repeats.length / 2)], best: repeats[0], worst: repeats[repeats.length - 1], n: repeats.length };
  }, gameDir, path.join(gameDir, 'cars/bench.car'));
  console.log(`car photo 1280x720: first ${r.first.toFixed(0)} ms (model unpacked from the archive)`);
  console.log(`car photo 1280x720: repeat ${r.median.toFixed(0)} ms median of ${r.n} (best ${r.best.toFixed(0)}, worst ${r.worst.toFixed(0)}; goal < 500 ms)`);
} finally {
  await app.stop();
  fs.rmSync(root, { recursive: true, force: true });
}
