// Compares the replay reader in the working tree with the reader of an earlier
// revision: both parse the same set of generated replays (whole races, cut-off
// and damaged copies, views at odd byte offsets) and must give the very same
// output, value for value (every frame of every car array, counters, analysis,
// track model, incidents, progress calls) or the very same error text.
//
//   node tests/unit/replay/same-output.mjs [revision] [--big]
//
// revision defaults to 8409644 (the reader before its speed-up); --big adds
// the one-hour, full-field race of bench/replay-parse.bench.mjs.
import vm from 'node:vm';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { root } from './load.js';
import { generateRace } from '../../fixtures/replay/race.js';
import { scriptedReplay, fieldCar } from '../../fixtures/replay/simple.js';
import { rng } from '../../fixtures/replay/pack.js';

const args = process.argv.slice(2);
const big = args.includes('--big');
const rev = args.find((a) => !a.startsWith('--')) || '8409644';

function readerFrom(source, name) {
  const ctx = vm.createContext({});
  vm.runInContext(source, ctx, { filename: name });
  return ctx.NR2003Replay;
}
const file = path.join(root, 'src/replay/rpy.js');
const now = readerFrom(fs.readFileSync(file, 'utf8'), file);
const old = readerFrom(execFileSync('git', ['show', rev + ':src/replay/rpy.js'], { cwd: root, encoding: 'utf8' }), rev);

// Every value of a parsed replay, typed arrays by their exact bytes (NaN
// made canonical) and kind, objects by their keys in order.
function digest(rp) {
  const h = crypto.createHash('sha256');
  const seen = new Set();
  function put(v) {
    if (v === null || v === undefined || typeof v !== 'object') {
      if (typeof v === 'function') { h.update('fn;'); return; }
      h.update(typeof v + ':' + (Object.is(v, -0) ? '-0' : String(v)) + ';');
      return;
    }
    if (seen.has(v)) { h.update('again;'); return; }
    seen.add(v);
    if (ArrayBuffer.isView(v)) {
      h.update(v.constructor.name + '[' + v.length + ']');
      if (v instanceof Float64Array || v instanceof Float32Array) {
        const c = v.slice();
        for (let i = 0; i < c.length; i++) if (c[i] !== c[i]) c[i] = NaN;
        h.update(new Uint8Array(c.buffer));
      } else {
        h.update(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
      }
      return;
    }
    if (Array.isArray(v)) { h.update('[' + v.length); v.forEach(put); h.update(']'); return; }
    const keys = Object.keys(v);
    h.update('{' + keys.join(','));
    for (const k of keys) put(v[k]);
    h.update('}');
  }
  put(rp);
  // ms(i) is a function of the replay: sample it.
  const ms = [];
  for (let i = 0; i < rp.frames; i += Math.max(1, rp.frames >> 6)) ms.push(rp.ms(i));
  put(ms);
  return h.digest('hex');
}

function outcome(R, bytes) {
  const progress = [];
  try {
    const rp = R.parse(bytes, (x) => progress.push(x));
    const probe = [];
    if (rp.track) {
      for (let k = 0; k < 50; k++) {
        const p = R.trackPoint(rp.track, k * 123457 - 2e6, (k % 7) * 1000 - 3000);
        probe.push(p.x, p.y, p.h);
      }
    }
    for (const ms of [-1e9, 0, 1000, rp.greenMs || 0, 1e5, 1e9]) probe.push(R.frameAtMs(rp, ms));
    return 'ok ' + digest(rp) + ' ' + digest({ progress, probe });
  } catch (e) {
    return 'error ' + e.message + ' progress ' + progress.join(',');
  }
}

// A copy of `bytes` at `shift` bytes into a larger buffer (an unaligned view).
function shifted(bytes, shift) {
  const buf = new Uint8Array(bytes.length + shift);
  buf.set(bytes, shift);
  return buf.subarray(shift);
}

// ONLY=<name> runs that one case.
const only = process.env.ONLY;
const cases = [];
const add = (name, bytes) => { if (!only || name === only) cases.push({ name, bytes }); };

for (const seed of [7, 3, 11]) add(`race seed ${seed}`, generateRace({ seed }).bytes);
add('race without noise', generateRace({ seed: 5, noise: false }).bytes);
add('race without incidents', generateRace({ seed: 9, incidents: false, cars: 6 }).bytes);
add('race of 20 cars', generateRace({ seed: 13, cars: 20 }).bytes);
add('race of 3 cars', generateRace({ seed: 17, cars: 3, incidents: false }).bytes);
add('race of 12 cars, long straights', generateRace({ seed: 21, cars: 12, laps: 4, straight: 1000, radius: 1000 / Math.PI, incidents: false }).bytes);
if (big) add('one hour, full field', generateRace({ seed: 1, cars: 43, laps: 52, straight: 1000, radius: 1000 / Math.PI, truthFrames: false }).bytes);

const field = [fieldCar(1), fieldCar(2, { phase: 300000 }), fieldCar(3, { phase: 600000, speed: 1400 })];
const scripted = scriptedReplay({
  frames: 900,
  cars: [...field, { id: 70, at: (f) => ({ s: f * 10, lat: 0, yaw: 0 }) },
    { id: 5, at: (f) => (f > 300 && f % 3 ? { s: 5000 + f * 900, lat: -1000, yaw: 3, bank: 1023 } : null) }],
  contacts: [{ f: 100, id: 1, v: 30 }, { f: 400, id: 5, v: 80 }, { f: 401, id: 99, v: 3 }],
  status: [{ f: 10, id: 1, flags: 0x1f }, { f: 50, id: 1, flags: 0x1f }, { f: 500, id: 2, flags: 0x1001f }],
  laps: [[1, [1000, 5000, 15000, 25000]], [2, [1000, 6000, 16000]], [3, [900]]]
});
add('scripted', scripted);
// Lap events only of parked cars: every offset of the session start scores
// alike.
const times = (k) => [500, ...Array.from({ length: 300 }, (_, j) => 1000 + 130 * j + 7 * k)];
const parked = (id, s) => ({ id, at: () => ({ s, lat: 0, yaw: 0 }) });
add('parked', scriptedReplay({
  frames: 1500,
  cars: [...field, parked(10, 5000), parked(11, 5000), parked(12, 5000)],
  laps: [[10, times(0)], [11, times(1)], [12, times(2)]]
}));

// Damaged copies of a small race and of the scripted replay: cut at many
// lengths, bytes overwritten.
const small = generateRace({ seed: 23, cars: 4, incidents: false }).bytes;
const rand = rng(99);
for (const [what, base] of [['race', small], ['scripted', scripted]]) {
  for (let k = 0; k < 200; k++) {
    const at = k < 80 ? k * 7 : Math.floor(rand() * base.length);
    add(`${what} cut at ${at}`, base.slice(0, at));
  }
}
for (let k = 0; k < 400; k++) {
  const c = (k % 4 ? scripted : small).slice();
  const n = 1 + Math.floor(rand() * 4);
  // Mostly inside the first bytes (chunk and frame headers), some anywhere.
  for (let j = 0; j < n; j++) {
    const at = Math.floor(rand() * (k % 2 ? c.length : Math.min(c.length, 4096)));
    c[at] = k % 3 ? Math.floor(rand() * 256) : [0, 255, 3, 14, 8, 10, 4][j % 7];
  }
  add(`damaged ${k}`, c);
}
for (let k = 0; k < 60; k++) {
  const c = scripted.slice();
  const at = 12 + Math.floor(rand() * (c.length - 12));
  c[at] ^= 1 << Math.floor(rand() * 8);
  add(`scripted bit ${k}`, c);
}

let failed = 0;
cases.forEach(({ name, bytes }, k) => {
  const views = [['', bytes]];
  // Unaligned views of every whole replay and of one damaged copy in five.
  const whole = !/cut|damaged|bit/.test(name);
  if (bytes.length < 5e7 && (whole || k % 5 === 0)) views.push([' at offset 1', shifted(bytes, 1)], [' at offset 2', shifted(bytes, 2)]);
  views.push([' as ArrayBuffer', bytes.slice().buffer]);
  for (const [how, data] of views) {
    const a = outcome(old, data), b = outcome(now, data);
    if (a !== b) {
      failed++;
      console.log(`DIFFERENT ${name}${how}:\n  ${rev}: ${a}\n  now: ${b}`);
    }
  }
});
const errors = cases.filter((c) => outcome(now, c.bytes).startsWith('error')).length;
console.log(`${cases.length} replays (${errors} failing to parse), each also at odd offsets: ${failed ? failed + ' different' : 'all the same'}`);
process.exitCode = failed ? 1 : 0;
