import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, outDir } from './harness.js';
import { generateRace } from '../../fixtures/replay/race.js';
import { loadReader } from '../../unit/replay/load.js';
import { scriptedReplay, fieldCar } from '../../fixtures/replay/simple.js';

const R = loadReader();
const race = generateRace({ seed: 7 });
const calm = generateRace({ seed: 4, cars: 10, laps: 3, incidents: false, truthFrames: false });
const rp = R.parse(race.bytes);
// Too short for lateral samples: a track model without edges.
const edgeless = scriptedReplay({ frames: 80, cars: [{ id: 1, at: (f) => ({ s: f * 1500, lat: 0, yaw: 0 }) }] });
const byNumber = (n) => rp.cars.find((c) => String(c.number) === String(n));
// The hue of a car other than the pace car: i-th of n, spread round the wheel.
const fieldCars = rp.cars.filter((c) => !c.pace);
const hue = (car) => (fieldCars.indexOf(car) * 360 / fieldCars.length + 8) % 360;
// Cars that appear only from frame 40 on, numbered 1, 2, 3, 0 (id 4), 5 and
// 7; car 5 jumps 300 m ahead between frames 299 and 300.
const late = (car, jump = 0) => ({ id: car.id, at: (f) => (f < 40 ? null : { ...car.at(f), ...(f >= 300 && jump ? { s: (car.at(f).s + jump) % 1000000 } : {}) }) });
const lateCars = [1, 2, 3, 4, 5, 7].map((id) => late(fieldCar(id, { phase: id * 160000 }), id === 5 ? 300000 : 0));
const lateFile = scriptedReplay({
  frames: 500, cars: lateCars,
  drivers: lateCars.map((c) => ({ id: c.id, first: 'D', last: String(c.id), number: c.id === 4 ? 0 : c.id, carFile: '' }))
});
const lateRp = R.parse(lateFile);

const RESULTS = {
  rows: [
    { finish: 1, start: 2, car: '011', driver: 'Driver One', laps: 6, led: 4, status: 'Running' },
    { finish: 2, start: 1, car: 12, driver: 'Driver Two', laps: 6, led: 2, status: 'running' },
    { finish: 3, start: 9, car: '019', driver: 'Driver Nine', laps: 3, led: 0, status: 'Accident' },
    { finish: 4, start: 10, car: '99', driver: '<b>Nobody</b>', laps: 0, led: 0, status: 'disco' }
  ],
  cautions: 1,
  leadChanges: 3,
  penalties: [{ lap: 2, car: 13, infraction: 'Pit speeding', penalty: 'Drive-through' }]
};

let browser, srv, page;

before(async () => {
  srv = await startServer({ '/replay.rpy': race.bytes, '/calm.rpy': calm.bytes, '/edgeless.rpy': edgeless, '/late.rpy': lateFile });
  browser = await launch();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.errors = errors;
  await page.goto(srv.url);
});
after(async () => {
  await browser?.close();
  srv?.server.close();
});

async function mount(opts = {}, file = '/replay.rpy') {
  await page.evaluate(async ({ opts, file }) => {
    if (window.handle) window.handle.destroy();
    const r = await fetch(file);
    window.rp = NR2003Replay.parse(new Uint8Array(await r.arrayBuffer()));
    window.closeCount = 0;
    const o = { ...opts };
    if (o.withClose) o.onClose = () => { window.closeCount++; };
    delete o.withClose;
    window.handle = ReplayViewer.mount(document.getElementById('host'), window.rp, o);
  }, { opts, file });
}
const text = (sel) => page.locator(sel).first().innerText();
const clock = () => text('.rv-clock');
const rows = () => page.$$eval('.rv-pane[data-pane=order] tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
async function at(seconds) { await page.evaluate((s) => window.handle.set({ time: s }), seconds); }

// The map's fit, computed here from the track model and the map's size.
async function fitView() {
  const box = await page.locator('.rv-map').boundingBox();
  const X = rp.track.X, Y = rp.track.Y;
  const minX = Math.min(...X), maxX = Math.max(...X), minY = Math.min(...Y), maxY = Math.max(...Y);
  const scale = Math.max(0.05, Math.min((box.width - 120) / (maxX - minX + 30), (box.height - 120) / (maxY - minY + 30)));
  const cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  return {
    box, scale,
    screen: (p) => ({ x: box.width / 2 + (p.x - cx) * scale, y: box.height / 2 - (p.y - cy) * scale })
  };
}
const pixel = (x, y) => page.evaluate(([x, y]) => [...document.querySelector('.rv-map canvas').getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data], [x, y]);

function hsl(h, s, l) {
  s /= 100; l /= 100;
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => Math.round(255 * (l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)))));
  return [f(0), f(8), f(4)];
}

describe('replay viewer in Chromium', () => {
  test('screen: header, tabs, footer and the starting state', async () => {
    await mount({ title: 'Test League · Dec 3', results: RESULTS, withClose: true });
    const field = rp.cars.filter((c) => !c.pace).length;
    assert.equal(await page.$eval('.rv-brand', (e) => e.textContent), 'NRReplay');
    assert.equal(await text('.rv-meta'), `Oval_mile · cup_2003 · ${field} cars · ${(rp.lapLength / 1609344).toFixed(3)} mi · Test League · Dec 3`);
    assert.equal(await text('.rv-meta b'), 'Oval_mile');
    assert.equal(await text('.rv-laps'), 'Pace laps · 6 to go');
    assert.deepEqual(await page.$$eval('.rv-tabs button', (b) => b.map((x) => x.textContent)), ['Running order', `Incidents (${rp.incidents.length})`, 'Results']);
    assert.deepEqual(await page.$$eval('.rv-tools button', (b) => b.map((x) => [x.textContent, x.title])), [
      ['Whole track', 'Show the whole track (F)'], ['Follow car', 'Follow the selected car (C)'], ['Names', 'Show names on the map (N)']
    ]);
    assert.deepEqual(await page.$$eval('.rv-foot button', (b) => b.map((x) => [x.textContent, x.title])), [
      ['⟲ 10s', 'Back 10 s (←)'], ['Play', 'Play / pause (Space)'], ['10s ⟳', 'Forward 10 s (→)']
    ]);
    assert.deepEqual(await page.$$eval('.rv-foot select option', (o) => o.map((x) => [x.textContent, x.selected])),
      [['0.25×', false], ['0.5×', false], ['1×', true], ['2×', false], ['4×', false], ['8×', false], ['16×', false]]);
    assert.equal(await page.$eval('.rv-foot select', (s) => s.title), 'Playback speed');
    assert.deepEqual(await page.$eval('.rv-foot input[type=range]', (s) => [s.min, s.max, s.step, s.value]), ['0', String(rp.frames - 1), '1', '0']);
    const end = (rp.frames - 1) / 36;
    const fmt = (s) => `${Math.floor(Math.round(s * 10) / 600)}:${((Math.round(s * 10) % 600) / 10).toFixed(1).padStart(4, '0')}`;
    assert.equal(await clock(), `0:00.0 / ${fmt(end)}`);
    assert.equal(await page.locator('.rv-close').innerText(), 'Close');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#rv-style').length), 1);
    // The first car other than the pace car is selected, its card shown.
    assert.match(await text('.rv-card'), /Driver1 Béla1[\s\S]*Position\s*1 of 9[\s\S]*Laps done\s*0[\s\S]*Last lap\s*—[\s\S]*Best lap\s*—[\s\S]*Speed\s*0\.0 mph/);
    const r = await rows();
    assert.equal(r.length, 10); // car 10 appears at frame 40
    assert.deepEqual(r.at(-1), ['', 'P', 'Pace car', '', '0']);
    assert.equal(await page.$eval('tr.sel', (tr) => tr.children[2].textContent), 'Driver1 Béla1');
    // Car colours: n cars, hsl((i*360/n + 8) mod 360, 72%, 48%); pace car amber.
    assert.deepEqual(await page.evaluate(() => window.rp.cars.map((c) => c.color)),
      rp.cars.map((c) => (c.pace ? '#f59e0b' : `hsl(${hue(c)},72%,48%)`)));
  });

  test('running order, gaps and the lap counter through the race', async () => {
    await mount({ results: RESULTS });
    const green = race.truth.greenMs / 1000;
    const pre = race.truth.preFrames / 36;
    await at(pre + green + 2.5 * (race.truth.track.L / 58));
    let r = await rows();
    assert.equal(r[0][3], 'Leader');
    assert.deepEqual(r.slice(0, 2).map((x) => x[2]), ['Driver1 Béla1', 'Driver2 Ng2']);
    assert.equal(r[1][3], '+0.00');
    assert.match(r[2][3], /^\+\d+\.\d\d$/);
    assert.match(await text('.rv-laps'), /^Lap \d \/ 6$/);
    // The out car, from its out frame on: laps down and the results' status.
    const out = rp.incidents.find((i) => i.kind === 'out');
    await at((out.f + 360 - 0) / 36);
    r = await rows();
    const nine = r.find((x) => x[2] === 'Driver9 Béla9');
    assert.match(nine[3], /^(−\d+ L · )?Accident$/);
    // The lapped car, a lap or more down.
    await at((rp.frames - 1 - 36 * 30) / 36);
    r = await rows();
    const ten = r.find((x) => x[2] === 'Driver10 Ng10');
    assert.match(ten[3], /^−1 L$/);
    // At the end: winner and finishing gaps.
    await at((rp.frames - 1) / 36);
    r = await rows();
    assert.equal(r[0][3], 'Winner');
    assert.match(r[1][3], /^\+0\.000$/);
    assert.match(r[2][3], /^\+\d+\.\d{3}$/);
    assert.equal((await rows()).find((x) => x[2] === 'Driver10 Ng10')[3], '');
    assert.equal(await text('.rv-laps'), 'Finished · 6 laps');
  });

  test('the out car\'s gap reason and incident text by its results row', async () => {
    const out = rp.incidents.find((i) => i.kind === 'out');
    const outCar = rp.cars.find((c) => c.id === out.cars[0]);
    const own = `#${outCar.number} ${outCar.name} out on lap ${out.v}`;
    const cases = [
      { name: 'no results page', results: undefined, reason: 'Out', text: own },
      { name: 'status "Accident"', status: 'Accident', reason: 'Accident', text: own + ' (Accident)' },
      { name: 'status "DISCO"', status: 'DISCO', reason: 'Out', text: own + ' (Disconnected)' },
      { name: 'status "Running"', status: 'Running', reason: 'Out', text: own },
      { name: 'no status', status: undefined, reason: 'Out', text: own },
      { name: 'status null', status: null, reason: 'Out', text: own }
    ];
    for (const c of cases) {
      const results = 'results' in c ? c.results
        : { rows: [{ finish: 1, car: '0' + outCar.number, driver: 'X', laps: 3, ...(c.status === undefined ? {} : { status: c.status }) }] };
      await mount(results ? { results } : {});
      await at((out.f + 360) / 36);
      const row = (await rows()).find((x) => x[2] === outCar.name);
      assert.match(row[3], new RegExp(`^(−\\d+ L · )?${c.reason}$`), c.name);
      const texts = await page.$$eval('.rv-inc-text', (xs) => xs.map((x) => x.textContent));
      assert.ok(texts.includes(c.text), `${c.name}: ${texts.filter((t) => /out on lap/.test(t))}`);
      // Before its out frame the car has an ordinary gap.
      await at((out.f - 36) / 36);
      const before = (await rows()).find((x) => x[2] === outCar.name);
      assert.match(before[3], /^(\+\d+\.\d\d|−\d+ L)$/, c.name);
    }
  });

  test('keys: play, steps, fit, follow, names, car selection, Escape', async () => {
    await mount({ withClose: true });
    const play = page.locator('.rv-primary');
    await page.keyboard.press('Space');
    assert.equal(await play.innerText(), 'Pause');
    await page.keyboard.press('Space');
    assert.equal(await play.innerText(), 'Play');
    await page.keyboard.press('ArrowRight');
    assert.match(await clock(), /^0:10\.0 \//);
    await page.keyboard.press('Shift+ArrowRight');
    assert.match(await clock(), /^1:10\.0 \//);
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.match(await clock(), /^0:00\.0 \//);
    await page.keyboard.press('c');
    assert.equal(await page.$eval('.rv-tools button:nth-child(2)', (b) => b.classList.contains('on')), true);
    await page.keyboard.press('f');
    assert.equal(await page.$eval('.rv-tools button:nth-child(2)', (b) => b.classList.contains('on')), false);
    await page.keyboard.press('n');
    assert.equal(await page.$eval('.rv-tools button:nth-child(3)', (b) => b.classList.contains('on')), true);
    await at(100);
    const before = await page.$eval('tr.sel', (tr) => tr.children[0].textContent);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.$eval('tr.sel', (tr) => tr.children[0].textContent), String(Number(before) + 1));
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.$eval('tr.sel', (tr) => tr.children[0].textContent), '1');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.closeCount), 1);
    // Keys typed in the speed list stay there.
    await page.locator('.rv-foot select').focus();
    await page.keyboard.press('Space');
    await page.keyboard.press('Escape');
    assert.equal(await play.innerText(), 'Play');
    assert.equal(await page.evaluate(() => window.closeCount), 1);
    await page.locator('.rv-foot select').selectOption('16');
    await page.locator('.rv-map').click({ position: { x: 5, y: 300 } });
    // Without onClose, Escape does nothing and there is no Close button.
    await mount({});
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.rv-close').count(), 0);
  });

  test('pixels at points from the fit: surface, start/finish, cars; click selects', async () => {
    await mount({});
    const v = await fitView();
    // The surface at points of the centre line.
    for (const s of [0.1, 0.3, 0.55, 0.8]) {
      const p = v.screen(R.trackPoint(rp.track, s * rp.lapLength, 0));
      const px = await pixel(p.x, p.y);
      assert.deepEqual(px, [0x2b, 0x2b, 0x31, 255], `surface at ${s}`);
    }
    // Far outside the track: nothing drawn.
    assert.deepEqual(await pixel(v.box.width / 2, v.box.height / 2), [0, 0, 0, 0]);
    // A car, drawn as a dot at this scale, in its colour; at t = first all
    // sit on the grid.  Take car 5 at frame 400 (on the move, pace laps).
    await page.evaluate(() => window.handle.set({ time: 400 / 36 }));
    const car = byNumber(15);
    const p = v.screen(R.trackPoint(rp.track, car.prog[400], car.lat[400]));
    const px = await pixel(p.x, p.y);
    const want = hsl(hue(car), 72, 48);
    for (let k = 0; k < 3; k++) assert.ok(Math.abs(px[k] - want[k]) <= 2, `car pixel ${px} vs ${want}`);
    await page.locator('.rv-map canvas').click({ position: { x: p.x + 3, y: p.y + 2 } });
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '15' + car.name);
    assert.equal(await page.$eval('tr.sel', (tr) => tr.children[2].textContent), car.name);
    // Wheel: zoom in about the pointer, the point stays put.
    await page.mouse.move(v.box.x + p.x, v.box.y + p.y);
    await page.mouse.wheel(0, -600);
    await page.waitForTimeout(50);
    const px2 = await pixel(p.x, p.y);
    for (let k = 0; k < 3; k++) assert.ok(Math.abs(px2[k] - want[k]) <= 2, `car pixel after zoom ${px2}`);
    fs.mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'replay-viewer-zoomed.png') });
    // Drag: the map pans with the pointer.
    await page.mouse.move(v.box.x + p.x, v.box.y + p.y);
    await page.mouse.down();
    await page.mouse.move(v.box.x + p.x + 40, v.box.y + p.y + 30, { steps: 4 });
    await page.mouse.up();
    const px3 = await pixel(p.x + 40, p.y + 30);
    for (let k = 0; k < 3; k++) assert.ok(Math.abs(px3[k] - want[k]) <= 2, `car pixel after drag ${px3}`);
    assert.equal(await page.$eval('.rv-map canvas', (c) => c.width), Math.round(v.box.width));
  });

  test('incidents tab, results tab and set()', async () => {
    await mount({ results: RESULTS });
    await page.locator('.rv-tabs button', { hasText: 'Incidents' }).click();
    const items = await page.$$eval('.rv-inc', (xs) => xs.map((x) => [x.querySelector('.rv-inc-text').textContent, x.querySelector('.rv-inc-lap').textContent]));
    assert.equal(items.length, rp.incidents.length);
    const outItem = items.find((x) => /out on lap/.test(x[0]));
    assert.match(outItem[0], /out on lap \d \(Accident\)$/);
    assert.match(outItem[1], /^Lap \d$/);
    const caution = items.find((x) => /Caution/.test(x[0]));
    assert.deepEqual(caution, ['Caution: the pace car is out', caution[1]]);
    // Clicking an entry goes 3 s before it and follows its car.
    const spin = rp.incidents.find((i) => i.kind === 'spin');
    await page.locator('.rv-inc', { hasText: 'sideways' }).click();
    const t = (spin.f - 108) / 36;
    assert.match(await clock(), new RegExp('^' + `${Math.floor(t / 60)}:${(t % 60).toFixed(1).padStart(4, '0')}`.replace('.', '\\.')));
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '18' + byNumber(18).name);
    assert.equal(await page.$eval('.rv-tools button:nth-child(2)', (b) => b.classList.contains('on')), true);
    assert.equal(await page.locator('.rv-inc.now', { hasText: 'sideways' }).count(), 0);
    await page.evaluate((f) => window.handle.set({ time: f / 36 }), spin.f);
    assert.equal(await page.locator('.rv-inc.now', { hasText: 'sideways' }).count(), 1);

    await page.locator('.rv-tabs button', { hasText: 'Results' }).click();
    assert.equal(await text('.rv-summary'), 'Cautions: 1\nLead changes: 3');
    const res = await page.$$eval('.rv-pane[data-pane=results] tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => [td.textContent, td.className, td.querySelector('.rv-chip') ? 1 : 0])));
    assert.deepEqual(res.map((r) => r.map((c) => c[0])), [
      ['1', '011', 'Driver One', '6', 'Running'], ['2', '12', 'Driver Two', '6', 'running'],
      ['3', '019', 'Driver Nine', '3', 'Accident'], ['4', '99', '<b>Nobody</b>', '0', 'Disconnected']
    ]);
    assert.deepEqual(res.map((r) => r[1][2]), [1, 1, 1, 0]);
    assert.deepEqual(res.map((r) => r[4][1]), ['', '', 'notrun', 'notrun']);
    assert.equal(await text('.rv-pen'), 'Penalties\nLap 2 · #13 · Pit speeding → Drive-through');
    await page.locator('.rv-pane[data-pane=results] tbody tr').nth(3).click();
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '18' + byNumber(18).name);
    await page.locator('.rv-pane[data-pane=results] tbody tr').nth(1).click();
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '12' + byNumber(12).name);

    await page.evaluate(() => window.handle.set({ time: 65.25, car: 17, zoom: 8, names: true, play: false }));
    assert.match(await clock(), /^1:05\.3 \//);
    // Frame 4319 is 119.97 s: rounded to tenths it carries into the minutes.
    await page.evaluate(() => window.handle.set({ time: 4319.5 / 36 }));
    assert.match(await clock(), /^2:00\.0 \//);
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '17' + byNumber(17).name);
    assert.equal(await page.$eval('.rv-tools button:nth-child(3)', (b) => b.classList.contains('on')), true);
    await page.evaluate(() => window.handle.set({ time: 1e9 }));
    assert.equal(await page.$eval('.rv-foot input[type=range]', (s) => s.value), String(rp.frames - 1));
    await page.evaluate(() => window.handle.set({ time: -3 }));
    assert.match(await clock(), /^0:00\.0 \//);
  });

  test('a replay without incidents or results; play to the end and again', async () => {
    await mount({}, '/calm.rpy');
    assert.deepEqual(await page.$$eval('.rv-tabs button', (b) => b.map((x) => x.textContent)), ['Running order', 'Incidents']);
    await page.locator('.rv-tabs button', { hasText: 'Incidents' }).click();
    assert.equal(await text('.rv-pane[data-pane=incidents]'), 'No incidents: no contact, spins or cars out in this replay.');
    const last = await page.evaluate(() => window.rp.frames - 1);
    await page.evaluate((l) => window.handle.set({ time: (l - 20) / 36 }), last);
    await page.locator('.rv-foot select').selectOption('16');
    await page.locator('.rv-primary').click();
    await page.waitForFunction(() => document.querySelector('.rv-primary').textContent === 'Play', null, { timeout: 5000 });
    assert.equal(await page.$eval('.rv-foot input[type=range]', (s) => s.value), String(last));
    await page.locator('.rv-primary').click();
    assert.equal(await page.locator('.rv-primary').innerText(), 'Pause');
    assert.ok(Number(await page.$eval('.rv-foot input[type=range]', (s) => s.value)) < 200);
    await page.locator('.rv-primary').click();
    // Empty results rows: no Results tab.
    await mount({ results: { rows: [], cautions: 2 } }, '/calm.rpy');
    assert.equal(await page.locator('.rv-tabs button', { hasText: 'Results' }).count(), 0);
  });

  test('a track without edges draws no surface, only the cars', async () => {
    await mount({}, '/edgeless.rpy');
    assert.equal(await page.evaluate(() => window.rp.track.edgeL), null);
    const painted = await page.evaluate(() => {
      const c = document.querySelector('.rv-map canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let any = 0, surface = 0;
      for (let k = 0; k < d.length; k += 4) {
        if (d[k + 3]) any++;
        if (d[k] === 0x2b && d[k + 1] === 0x2b && d[k + 2] === 0x31 && d[k + 3] === 255) surface++;
      }
      return { any, surface };
    });
    // The car, its number and name, and the scale bar; no surface.
    assert.equal(painted.surface, 0);
    assert.ok(painted.any > 50 && painted.any < 20000, String(painted.any));
    assert.deepEqual(page.errors, []);
  });

  test('a replay whose cars start late: frame 0 before the first, results numbers, dots and cars to scale, jumps', async () => {
    const rows = [{ finish: 1, car: '07', driver: 'A', laps: 1, status: 'running' }, { finish: 2, car: 0, driver: 'B', laps: 1, status: 'running' },
      { finish: 3, car: '00', driver: 'C', laps: 1, status: 'running' }, { finish: 4, car: '8', driver: 'D', laps: 1, status: 'running' }];
    await mount({ results: { rows } }, '/late.rpy');
    const slider = () => page.$eval('.rv-foot input[type=range]', (x) => x.value);
    assert.equal(await slider(), '40');
    assert.match(await clock(), /^0:00\.0 \//);
    // Back 10 s in the first 10 s goes to frame 0, before the first frame with a car.
    await page.keyboard.press('ArrowLeft');
    assert.equal(await slider(), '0');
    assert.match(await clock(), /^0:00\.0 \//);
    await page.keyboard.press('ArrowRight');
    assert.equal(await slider(), '360');

    // Results: 07 is car 7, 0 and 00 are car 0, 8 is no car of this replay.
    await page.locator('.rv-tabs button', { hasText: 'Results' }).click();
    const res = page.locator('.rv-pane[data-pane=results] tbody tr');
    assert.deepEqual(await res.evaluateAll((trs) => trs.map((tr) => [tr.children[1].textContent, tr.querySelector('.rv-chip') ? 1 : 0])),
      [['07', 1], ['0', 1], ['00', 1], ['8', 0]]);
    await res.nth(0).click();
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '7D 7');
    await res.nth(1).click();
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '0D 4');
    await res.nth(3).click();
    assert.equal(await page.$eval('.rv-card .rv-card-head', (e) => e.textContent), '0D 4');

    // At 2.3 px a metre the followed car is a dot (radius 8), at 2.31 a car
    // 1.95 m wide: 5 px across its heading lies inside the dot only.
    const box = await page.locator('.rv-map').boundingBox();
    const car7 = lateRp.cars.find((c) => c.id === 7);
    const f = 200;
    const a = car7.yaw[f] * 2 * Math.PI / 1024;
    const want = hsl((5 * 360 / 6 + 8) % 360, 72, 48);
    const near = (px) => [0, 1, 2].every((k) => Math.abs(px[k] - want[k]) <= 2);
    for (const [zoom, dot] of [[2.3, true], [2.31, false]]) {
      await page.evaluate(([t, z]) => window.handle.set({ time: t, car: 7, zoom: z }), [(f - 40) / 36, zoom]);
      const px = await pixel(box.width / 2 + 5 * Math.sin(a), box.height / 2 + 5 * Math.cos(a));
      assert.equal(near(px), dot, `${zoom}: ${px}`);
    }

    // Car 5 between frames 299 and 300 stays at frame 299's place.
    await page.keyboard.press('f');
    await page.evaluate(() => window.handle.set({ time: (299.5 - 40) / 36 }));
    const X = lateRp.track.X, Y = lateRp.track.Y;
    const minX = Math.min(...X), maxX = Math.max(...X), minY = Math.min(...Y), maxY = Math.max(...Y);
    const scale = Math.max(0.05, Math.min((box.width - 120) / (maxX - minX + 30), (box.height - 120) / (maxY - minY + 30)));
    const screen = (p) => [box.width / 2 + (p.x - (minX + maxX) / 2) * scale, box.height / 2 - (p.y - (minY + maxY) / 2) * scale];
    const car5 = lateRp.cars.find((c) => c.id === 5);
    const c5 = hsl((4 * 360 / 6 + 8) % 360, 72, 48);
    const is5 = (px) => [0, 1, 2].every((k) => Math.abs(px[k] - c5[k]) <= 2);
    const at299 = screen(R.trackPoint(lateRp.track, car5.prog[299], car5.lat[299]));
    const halfway = screen(R.trackPoint(lateRp.track, (car5.prog[299] + car5.prog[300]) / 2, (car5.lat[299] + car5.lat[300]) / 2));
    assert.ok(Math.abs(car5.prog[300] - car5.prog[299]) > 200000);
    assert.ok(is5(await pixel(...at299)), 'at frame 299');
    assert.ok(!is5(await pixel(...halfway)), 'not dragged halfway');
    assert.deepEqual(page.errors, []);
  });

  test('destroy empties the host and stops listening; the style stays once', async () => {
    await mount({ withClose: true });
    await page.evaluate(() => window.handle.destroy());
    assert.equal(await page.$eval('#host', (h) => h.children.length), 0);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.closeCount), 0);
    await mount({});
    await mount({});
    assert.equal(await page.evaluate(() => document.querySelectorAll('#rv-style').length), 1);
    assert.deepEqual(page.errors, []);
  });

  test('screenshot of a race in progress', async () => {
    await mount({ title: 'Screenshot', results: RESULTS });
    await page.evaluate(() => window.handle.set({ time: 150, names: true }));
    fs.mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'replay-viewer.png') });
    assert.ok(fs.statSync(path.join(outDir, 'replay-viewer.png')).size > 10000);
  });
});
