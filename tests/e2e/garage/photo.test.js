// The car photo in the real application's web view (WebGL in software under Xvfb): a generated
// game folder whose series name their models by type, loose and packed in a series archive with
// imploded bodies; the picture's backdrop, where the paint lands, which model was drawn, the
// failures, and that every WebGL context is given back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, ROOT } from '../support/app.js';
import { tempDir, makeGameDir } from '../views/support.js';
import { carWith, photoSeries } from './gamefiles.js';

let app;
let root;
let gameDir;
let carPath;

before(async () => {
  root = tempDir('turnpost-photo-');
  gameDir = makeGameDir(root, { series: ['Cup', 'Trucks', 'Broken', 'Empty', 'Bare'] });
  photoSeries(gameDir);
  carPath = path.join(root, 'Ana Lopes.CAR');
  fs.writeFileSync(carPath, carWith({ make: 1 }));
  app = await launchApp();
  // Every WebGL context the page makes, so the test can see that each photo gives its own back.
  await app.page(() => {
    const made = [];
    window.__glContexts = made;
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function getContext(kind, ...rest) {
      const ctx = original.call(this, kind, ...rest);
      if (ctx && /webgl/.test(kind) && !made.includes(ctx)) made.push(ctx);
      return ctx;
    };
  });
});

after(async () => {
  if (app) await app.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

// Renders the car file at `carPath` for `mod` in the page and measures the picture: its size,
// the colours at the top, middle and bottom of the left edge, the box around the paint's green
// pixels and the number of the truck cab's blue pixels. A failure answers { error }.
function photo(series, background = null, keep = false) {
  return app.page(async (dir, mod, file, bg, keepIt) => {
    const api = await import('./api.js');
    const car = await api.readCarFile(file);
    const steps = [];
    let jpeg;
    try {
      jpeg = await api.carPhoto(dir, mod, car, (s) => steps.push(s), bg);
    } catch (e) {
      return { error: e instanceof Error ? e.message : String(e), steps };
    }
    if (keepIt) window.__lastPhoto = jpeg;
    const bitmap = await createImageBitmap(jpeg);
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
    const at = (x, y) => Array.from(data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
    let x0 = width, x1 = -1, y0 = height, y1 = -1, green = 0, blue = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        const [r, gg, b] = [data[i], data[i + 1], data[i + 2]];
        if (gg > 130 && gg > 2 * r && gg > 1.6 * b) {
          green++;
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
        }
        if (b > 90 && b > 2 * r && b > 1.5 * gg) blue++;
      }
    }
    // The picture in blocks of 40 x 40 pixels, each its mean colour.
    const grid = [];
    for (let by = 0; by + 40 <= height; by += 40) {
      for (let bx = 0; bx + 40 <= width; bx += 40) {
        const sum = [0, 0, 0];
        for (let y = by; y < by + 40; y++) for (let x = bx; x < bx + 40; x++) for (let k = 0; k < 3; k++) sum[k] += data[(y * width + x) * 4 + k];
        grid.push(...sum.map((v) => v / 1600));
      }
    }
    return {
      name: jpeg.name, type: jpeg.type, width, height, steps, grid,
      top: at(2, 2), middle: at(2, Math.round(0.55 * height)), bottom: at(2, height - 3),
      paint: { x0, x1, y0, y1, count: green }, blue,
    };
  }, gameDir, series, carPath, background, keep);
}

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
function near(actual, want, tolerance, what) {
  const w = hex(want);
  assert.ok(actual.every((v, i) => Math.abs(v - w[i]) <= tolerance), `${what}: ${actual} is not near ${want}`);
}

// Every WebGL context made so far is lost (given back).
async function contexts() {
  return app.page(() => ({ made: window.__glContexts.length, live: window.__glContexts.filter((c) => !c.isContextLost()).length }));
}

let firstGrid = null;

test('a stock car on the grey studio: backdrop, framing, paint and steps', async () => {
  const p = await photo('Cup');
  firstGrid = p.grid;
  assert.equal(p.error, undefined, p.error);
  assert.deepEqual([p.name, p.type, p.width, p.height], ['Ana Lopes.jpg', 'image/jpeg', 1280, 720]);
  assert.deepEqual(p.steps, ['Reading the car file…', 'Loading the series car model…', 'Rendering…']);
  near(p.top, '#30333a', 6, 'top of the backdrop');
  // The paint fills 80% of the width or 70% of the height, centred, its middle at 54% from the top.
  const { x0, x1, y0, y1, count } = p.paint;
  assert.ok(count > 20000, `paint pixels: ${count}`);
  const w = (x1 - x0 + 1) / 1280;
  const h = (y1 - y0 + 1) / 720;
  assert.ok(w <= 0.815 && h <= 0.715, `paint box ${w} x ${h}`);
  assert.ok(w >= 0.7 || h >= 0.6, `the car fills the frame: ${w} x ${h}`);
  assert.ok(Math.abs((x0 + x1) / 2 / 1280 - 0.5) < 0.03, `centred across: ${x0}..${x1}`);
  assert.ok(x0 >= 0.09 * 1280 && x1 <= 0.91 * 1280 && y0 >= 0.18 * 720 && y1 <= 0.9 * 720, `inside the framed box: ${JSON.stringify(p.paint)}`);
  assert.equal(p.blue, 0, 'no truck cab in a stock car');
  assert.deepEqual(await contexts(), { made: 1, live: 0 });
});

test('a repeat, lit by the kept copy of the showroom lighting, looks like the first photo', async () => {
  const p = await photo('Cup');
  assert.equal(p.error, undefined, p.error);
  assert.ok(firstGrid && firstGrid.length === p.grid.length);
  let worst = 0;
  let sum = 0;
  for (let i = 0; i < p.grid.length; i++) {
    const d = Math.abs(p.grid[i] - firstGrid[i]);
    worst = Math.max(worst, d);
    sum += d;
  }
  assert.ok(sum / p.grid.length < 1.5 && worst < 8, `mean difference ${sum / p.grid.length}, worst ${worst}`);
});

test('a colour backdrop follows its gradient', async () => {
  const p = await photo('Cup', { color: '#b3121f' });
  assert.equal(p.error, undefined, p.error);
  near(p.top, '#860e17', 6, 'top');
  near(p.middle, '#b3121f', 8, 'at 55%');
});

test('the truck series names its model in series.def; model and cab texture come imploded from the archive', async () => {
  const p = await photo('Trucks');
  assert.equal(p.error, undefined, p.error);
  assert.ok(p.blue > 5000, `the blue cab shows: ${p.blue}`);
  assert.ok(p.paint.count > 5000, `the painted bed shows: ${p.paint.count}`);
});

test('failures: no model, a model without triangles, a texture that cannot be read', async () => {
  const bare = await photo('Bare');
  assert.equal(bare.error, 'This series has no car model (make_a.3do) in your NR2003 folder.');
  const empty = await photo('Empty');
  assert.equal(empty.error, 'This car model has no triangles to draw');
  const broken = await photo('Broken');
  assert.equal(broken.error, 'unknown texture format 9');
  const c = await contexts();
  assert.equal(c.live, 0, 'the failed photo gave its context back');
});

test('twenty photos in a row, some failing, never run out of contexts; the last one is looked at', async () => {
  const before = await contexts();
  for (let i = 0; i < 20; i++) {
    const p = await photo(i % 3 === 0 ? 'Broken' : 'Cup', { color: '#1d4ea6' });
    if (i % 3 === 0) assert.equal(p.error, 'unknown texture format 9');
    else assert.equal(p.error, undefined, `photo ${i}: ${p.error}`);
  }
  const after = await contexts();
  assert.equal(after.live, 0);
  assert.equal(after.made - before.made, 20);
  const last = await photo('Trucks', null, true);
  assert.equal(last.error, undefined, last.error);
  // The picture itself, saved for a look.
  const b64 = await app.page(async () => {
    const buf = new Uint8Array(await window.__lastPhoto.arrayBuffer());
    let s = '';
    for (let i = 0; i < buf.length; i += 8192) s += String.fromCharCode(...buf.subarray(i, i + 8192));
    return btoa(s);
  });
  fs.mkdirSync(path.join(ROOT, 'test-output'), { recursive: true });
  fs.writeFileSync(path.join(ROOT, 'test-output', 'car-photo-truck.jpg'), Buffer.from(b64, 'base64'));
});
