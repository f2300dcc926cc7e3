import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadReader } from './load.js';
import { generateRace } from '../../fixtures/replay/race.js';
import { fieldCar } from '../../fixtures/replay/simple.js';
import {
  Writer, chunk, concat, driverEntry, frame, counterRecord, carStateRecord, contactRecord, statusRecord,
  record, replayFile, lapTable
} from '../../fixtures/replay/pack.js';

const R = loadReader();
const field = [fieldCar(1), fieldCar(2, { phase: 300000 })];

function framesOf(bodies) {
  const w = new Writer();
  let prev = 0;
  bodies.forEach((body, f) => { prev = frame(w, f, prev, body); });
  return w.done();
}
// A file whose frames come from `bodies`, with the field cars in every frame.
function withField(bodies, more = {}) {
  // Six frames more, so that the field reaches racing speed.
  const all = [...bodies, ...repeat(6, () => {})].map((body, f) => (out) => {
    carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(f) })));
    body(out, f);
  });
  return replayFile({ frames: framesOf(all), drivers: more.drivers || [], laps: more.laps || [], ...more.file });
}
const repeat = (n, body) => Array.from({ length: n }, () => body);

describe('reading a generated race', () => {
  const { bytes, truth } = generateRace({ seed: 7 });
  const progress = [];
  const rp = R.parse(bytes, (x) => progress.push(x));

  test('header texts, drivers and lap tables', () => {
    assert.equal(rp.fps, 36);
    assert.equal(rp.host, truth.host);
    assert.equal(rp.trackName, truth.trackName);
    assert.equal(rp.mod, truth.mod);
    assert.deepEqual(rp.drivers.map((d) => [d.id, d.first, d.last, d.carFile, d.number]),
      truth.drivers.map((d) => [d.id, d.first, d.last, d.carFile, d.number]));
    for (const [id, times] of truth.laps) assert.deepEqual(rp.laps[id], times);
    assert.equal(rp.raceLaps, truth.raceLaps);
    assert.equal(rp.greenMs, truth.greenMs);
  });

  test('frames, counters and every car state', () => {
    assert.equal(rp.frames, truth.frames);
    for (let f = 0; f < rp.frames; f++) assert.equal(rp.counter[f], truth.counter0 + f);
    assert.deepEqual(rp.cars.map((c) => c.id), [...truth.cars.keys()].sort((a, b) => a - b));
    for (const car of rp.cars) {
      const t = truth.cars.get(car.id);
      for (const k of ['s', 'lat', 'yaw', 'bank', 'valid']) {
        assert.ok(Buffer.from(car[k].buffer).equals(Buffer.from(t[k].buffer)), `car ${car.id} ${k}`);
      }
    }
    const slow = rp.cars.find((c) => c.id === truth.slowId);
    assert.equal(slow.valid.indexOf(1), 40);
  });

  test('contacts and flag changes as written, short records skipped', () => {
    assert.deepEqual(rp.contacts, truth.contacts);
    assert.deepEqual(rp.flagChanges, truth.flagChanges);
  });

  test('cars joined with their drivers', () => {
    const by = new Map(rp.cars.map((c) => [c.id, c]));
    assert.equal(by.get(0).pace, true);
    assert.equal(by.get(0).number, 'P');
    assert.equal(by.get(6).number, 24);
    assert.equal(by.get(10).number, 10);
    assert.equal(by.get(1).number, 11);
    assert.equal(by.get(1).name, 'Driver1 Béla1');
    assert.equal(by.get(1).carFile, '1_car.car');
    assert.equal(by.get(1).green, 30000);
    assert.deepEqual(by.get(1).lapTimes, truth.laps.get(1).slice(1));
    assert.equal(by.get(0).green, null);
  });

  test('progress reported after every 4096th frame', () => {
    const want = [];
    for (let f = 4096; f <= truth.frames; f += 4096) want.push(f / truth.frames);
    assert.deepEqual(progress, want);
  });

  test('accepts an ArrayBuffer and a view into a larger buffer', () => {
    const big = new Uint8Array(bytes.length + 10);
    big.set(bytes, 5);
    assert.equal(R.parse(big.subarray(5, 5 + bytes.length)).frames, truth.frames);
    assert.equal(R.parse(bytes.slice().buffer).frames, truth.frames);
  });
});

test('a classic script: one global, and the same object for a CommonJS loader', async () => {
  const vm = await import('node:vm');
  const fs = await import('node:fs');
  const { root } = await import('./load.js');
  const src = fs.readFileSync(root + '/src/replay/rpy.js', 'utf8');
  const page = vm.createContext({});
  vm.runInContext(src, page);
  assert.deepEqual(Object.keys(page.NR2003Replay).sort(), ['FPS', 'frameAtMs', 'parse', 'trackPoint']);
  assert.equal(page.NR2003Replay.FPS, 36);
  const cjs = vm.createContext({ module: { exports: {} } });
  vm.runInContext(src, cjs);
  assert.equal(cjs.module.exports, cjs.NR2003Replay);
});

describe('edge cases of the reader', () => {
  test('not a replay', () => {
    for (const b of [new Uint8Array(23), new Uint8Array(100), chunk('RPLX', new Uint8Array(40))]) {
      assert.throws(() => R.parse(b), { message: 'Not an NR2003 replay (.rpy) file' });
    }
  });

  test('no frames: no RPTP, or one past the end given by RPLY size', () => {
    const none = chunk('RPLY', chunk('RPHD', new Uint8Array(48)));
    assert.throws(() => R.parse(none), { message: 'This replay has no recorded frames' });
    const file = withField(repeat(5, () => {}));
    const body = file.subarray(12);
    // Declare RPLY as ending before RPTP: RPHD 60, WKNF 116, DRLS ... measure by listing.
    let o = 0, rptpAt = -1;
    while (o + 12 <= body.length) {
      const tag = String.fromCharCode(body[o + 3], body[o + 2], body[o + 1], body[o]);
      if (tag === 'RPTP') { rptpAt = o; break; }
      o += 12 + Math.ceil(new DataView(body.buffer, body.byteOffset).getUint32(o + 8, true) / 4) * 4;
    }
    const cut = file.slice();
    new DataView(cut.buffer).setUint32(8, rptpAt + 20, true);
    assert.throws(() => R.parse(cut), { message: 'This replay has no recorded frames' });
    assert.equal(R.parse(file).frames, 11);
  });

  test('a frame stream without car states has no car positions', () => {
    const file = replayFile({ frames: framesOf(repeat(4, (out, f) => counterRecord(out, 7 + f))) });
    assert.throws(() => R.parse(file), { message: 'No car positions in this replay' });
    const empty = replayFile({ frames: new Uint8Array(8) });
    assert.throws(() => R.parse(empty), { message: 'No car positions in this replay' });
  });

  test('car states: late start, missing frames, ids of 64 and more, lateral sign', () => {
    const st = (f) => ({ id: 9, s: 100 + f, lat: -1000, yaw: 5, bank: 7 });
    const file = withField([
      () => {},
      (out) => carStateRecord(out, [st(1), { id: 64, s: 0xfffff0, lat: 1, yaw: 1, bank: 1 }, { id: 200, s: 0xfffff0, lat: 1, yaw: 1, bank: 1 }]),
      () => {},
      (out) => carStateRecord(out, [{ id: 9, s: 500, lat: 32768, yaw: 1023, bank: 1023 }]),
      () => {}
    ]);
    const rp = R.parse(file);
    const car = rp.cars.find((c) => c.id === 9);
    assert.deepEqual(rp.cars.map((c) => c.id), [1, 2, 9]);
    // Their distances do not count towards the lap length either.
    assert.ok(rp.lapLength <= 1000000 + 500, String(rp.lapLength));
    assert.deepEqual([...car.valid].slice(0, 5), [0, 1, 1, 1, 1]);
    assert.deepEqual([...car.s].slice(0, 5), [0, 101, 101, 500, 500]);
    // A file value of +1000 (to the right) reads as -1000; a stored -32768 stays.
    assert.deepEqual([...car.lat].slice(0, 5), [0, -1000, -1000, -32768, -32768]);
    assert.deepEqual([...car.yaw].slice(0, 5), [0, 5, 5, 1023, 1023]);
    assert.deepEqual([...car.bank].slice(0, 5), [0, 7, 7, 1023, 1023]);
    assert.ok(Number.isNaN(car.prog[0]));
    assert.equal(car.prog[1], 101);
  });

  test('frame counters: the last record counts, a missing one follows the previous', () => {
    const cases = [
      { name: 'first frame without a counter', counters: [[], [50], [], [70, 71], []], want: [0, 50, 51, 71, 72] },
      { name: 'every frame with one', counters: [[9], [10], [11], [12], [13]], want: [9, 10, 11, 12, 13] }
    ];
    for (const c of cases) {
      const rp = R.parse(withField(c.counters.map((vals) => (out) => vals.forEach((v) => counterRecord(out, v)))));
      assert.deepEqual([...rp.counter].slice(0, 5), c.want, c.name);
    }
  });

  test('status records only when a car\'s flags change', () => {
    const bodies = [[0x1f, 3], [0x1f, 3], [0x1f, 4], [0x1001f, 3], [0x1001f, 3]].map(([flags, id]) => (out) => statusRecord(out, flags, id));
    const rp = R.parse(withField(bodies));
    assert.deepEqual(rp.flagChanges, [{ f: 0, id: 3, flags: 0x1f }, { f: 2, id: 4, flags: 0x1f }, { f: 3, id: 3, flags: 0x1001f }]);
  });

  test('records: unknown types and short ones skipped, a length below 4 ends the frame', () => {
    const rp = R.parse(withField([
      (out) => { record(out, 77, new Uint8Array(9)); contactRecord(out, 5, 40); },
      (out) => { record(out, 8, Uint8Array.from([5, 0])); record(out, 10, new Uint8Array(6)); contactRecord(out, 6, 41); },
      (out) => { out.u16(8); out.u16(2); contactRecord(out, 7, 42); },
      () => {}
    ]));
    assert.deepEqual(rp.contacts, [{ f: 0, id: 5, v: 40 }, { f: 1, id: 6, v: 41 }]);
    assert.equal(rp.flagChanges.length, 0);
  });

  test('driver entries: numbers, names and the pace car', () => {
    const cases = [
      { d: { first: 'Pace', last: 'Car', number: 3 }, number: 'P', name: 'Pace Car', pace: true },
      { d: { first: 'the PACE', last: 'carrier', number: 3 }, number: 'P', name: 'the PACE carrier', pace: true },
      { d: { first: 'Pace', last: 'Truck', number: 3 }, number: 3, name: 'Pace Truck', pace: false },
      { d: { first: 'Ann', last: '', number: -1, carFile: '24_ann.car' }, number: 24, name: 'Ann', pace: false },
      { d: { first: '', last: 'Bo', number: -1, carFile: 'bo.car' }, number: 9, name: 'Bo', pace: false },
      { d: { first: '', last: '', number: 0 }, number: 0, name: 'Car 9', pace: false },
      { d: null, number: 9, name: 'Car 9', pace: false }
    ];
    for (const c of cases) {
      const drivers = c.d ? [{ id: 9, carFile: '', ...c.d }] : [];
      const rp = R.parse(withField([(out) => carStateRecord(out, [{ id: 9, s: 1, lat: 0, yaw: 0 }]), () => {}], { drivers }));
      const car = rp.cars.find((x) => x.id === 9);
      assert.deepEqual([car.number, car.name, car.pace], [c.number, c.name, c.pace], JSON.stringify(c.d));
    }
  });

  test('driver list and lap tables: short entries, later entries and foreign chunks', () => {
    const drls = concat([
      chunk('DRNT', driverEntry({ id: 9, first: 'Short', number: 1 }, undefined, 171)),
      chunk('DRNT', driverEntry({ id: 9, first: 'First', number: 1 }, undefined, 172)),
      chunk('XXXX', new Uint8Array(3)),
      chunk('DRNT', driverEntry({ id: 9, first: 'Later', number: 2 }))
    ]);
    const lptb = concat([
      chunk('LPRO', lapTable(9, [1, 2, 3])),
      chunk('LPRO', lapTable(9, [7, 8]).subarray(0, 6)),
      chunk('LPRO', lapTable(4, [5, 6])),
      chunk('LPRO', lapTable(4, [10, 20, 30, 40]).subarray(0, 14)),
      chunk('LPRO', new Uint8Array(3))
    ]);
    const rp = parseLists(drls, lptb);
    assert.deepEqual(rp.drivers.map((d) => d.first), ['First', 'Later']);
    assert.deepEqual(rp.laps, { 9: [], 4: [10, 20] });
    const car = rp.cars.find((c) => c.id === 9);
    assert.equal(car.name, 'Later');
    assert.equal(car.number, 2);
    assert.equal(car.green, null);
  });

  test('texts: Windows-1252, trimmed, ended by a zero or by their own chunk', () => {
    const hd = new Writer();
    hd.fill(16, () => 0.5);
    hd.bytes(Uint8Array.from([0x20, 0x80, 0x41, 0xe9, 0x20, 0x00, 0x42]));
    const wk = Uint8Array.from([0x41, 0x42, 0x43]); // a WKNF of three bytes
    const rp = parseLists(concat([]), concat([]), [chunk('RPHD', hd.done()), chunk('WKNF', wk)]);
    assert.equal(rp.host, '€Aé');
    assert.equal(rp.trackName, 'ABC');
    assert.equal(rp.mod, '');
  });

  test('a record is read only inside its frame, a frame only inside the stream', () => {
    // The car-state record claims three states but its frame holds one.
    const f0 = (out) => {
      carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(0) })));
      out.u16(3); out.u16(4 + 48);
      const st = new Writer();
      carStateRecord(st, [{ id: 9, s: 77, lat: 0, yaw: 0 }]);
      out.bytes(st.done().subarray(4));
    };
    const f1 = (out) => {
      carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(1) })));
      carStateRecord(out, [{ id: 12, s: 99, lat: 0, yaw: 0 }]);
    };
    const rp = parseFrames(framesOf([f0, f1]));
    assert.deepEqual(rp.cars.map((c) => c.id), [1, 2, 9, 12]);
    assert.equal(rp.cars[2].s[9], 77);
    // A contact record running past its frame's end is cut and skipped.
    const g0 = (out) => { carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(0) }))); out.u16(8); out.u16(8); out.u16(5); };
    const g1 = (out) => { carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(1) }))); };
    const rp2 = parseFrames(framesOf([g0, g1]));
    assert.deepEqual(rp2.contacts, []);
    assert.equal(rp2.frames, 10);
  });

  test('a frame whose size runs past the stream or the file fails the parse', () => {
    // The last frame's size promises 2000 bytes; the stream holds fewer.
    const w = new Writer();
    w.bytes(fieldFrames());
    frame(w, 0, 0, (out) => carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(0) }))));
    const start = w.n;
    frame(w, 1, 0, (out) => carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(1) }))));
    w.dv.setUint16(start, 2000, true);
    const stream = w.done();
    const drls = chunk('DRLS', concat(Array.from({ length: 16 }, (_, id) => chunk('DRNT', driverEntry({ id, first: 'X' })))));
    // Followed by more chunks inside the file: the frame would run into them.
    assert.throws(() => R.parse(chunk('RPLY', concat([chunk('RPTP', stream), drls]))),
      { message: 'This replay is damaged: a frame runs past the end of the recorded frames' });
    // A download that ended inside the frame: the file holds less than the frame's size.
    for (const sizes of ['as written', 'promising the whole frame']) {
      const promised = sizes === 'as written' ? stream.length : start + 2000;
      const file = chunk('RPLY', chunk('RPTP', stream, undefined, { size: promised }), undefined, { size: promised + 12 });
      assert.throws(() => R.parse(file), { message: 'This replay file is cut off: it ends inside a frame' }, sizes);
    }
  });

  test('a frame smaller than its header is damage', () => {
    const w = new Writer();
    frame(w, 0, 0, (out) => carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(0) }))));
    for (const size of [1, 7]) {
      const b = new Writer();
      b.bytes(w.done());
      b.u16(size); b.u16(0); b.u32(0);
      assert.throws(() => parseFrames(b.done()), { message: /damaged/ }, String(size));
    }
  });

  test('frames times cars is capped', () => {
    const frames = 700000; // 64 cars over these many frames pass the cap
    const w = new Writer(frames * 8 + 2048);
    frame(w, 0, 0, (out) => carStateRecord(out, Array.from({ length: 64 }, (_, id) => ({ id, s: id, lat: 0, yaw: 0 }))));
    for (let f = 1; f < frames; f++) { w.u16(8); w.u16(8); w.u32(f); }
    assert.throws(() => parseFrames(w.done()), { message: /too long/ });
  });
});

describe('truncation inside each structure', () => {
  const { bytes } = generateRace({ seed: 3, cars: 4, laps: 2, incidents: false, truthFrames: false });
  // Offsets of the structures in the file, from its own layout.
  const dv = new DataView(bytes.buffer, bytes.byteOffset);
  const tagAt = (o) => String.fromCharCode(bytes[o + 3], bytes[o + 2], bytes[o + 1], bytes[o]);
  const top = new Map();
  for (let o = 12; o + 12 <= bytes.length;) {
    const size = dv.getUint32(o + 8, true);
    top.set(tagAt(o), { at: o, data: o + 12, size });
    o += 12 + Math.ceil(size / 4) * 4;
  }
  const rptp = top.get('RPTP');
  const frame1 = rptp.data + dv.getUint16(rptp.data, true);
  const cuts = [
    ['inside the RPLY header', 10],
    ['inside the header of the first chunk', 16],
    ['inside RPHD data', top.get('RPHD').data + 20],
    ['inside WKNF data', top.get('WKNF').data + 40],
    ['inside a DRNT', top.get('DRLS').data + 12 + 100],
    ['inside a chunk header in DRLS', top.get('DRLS').data + 4],
    ['inside an LPRO', top.get('LPTB').data + 14],
    ['inside a frame header', rptp.data + 3],
    ['inside a record header', rptp.data + 10],
    ['inside a car state', rptp.data + 40],
    ['inside a later frame', frame1 + 30],
    ['inside the last frames', rptp.data + rptp.size - 5]
  ];
  for (const [name, at] of cuts) {
    test(name, () => {
      assert.throws(() => R.parse(bytes.subarray(0, at)), (e) => e instanceof Error && /cut off|Not an NR2003/.test(e.message));
    });
  }
  test('the whole file reads', () => { assert.ok(R.parse(bytes).frames > 0); });
});

// Helpers that read lists or frames next to a working frame stream.
function parseLists(drls, lptb, extra = []) {
  const frames = framesOf(Array.from({ length: 40 }, (_, f) => (out) =>
    carStateRecord(out, [...field.map((c) => ({ id: c.id, ...c.at(f) })), { id: 9, s: 1, lat: 0, yaw: 0 }])));
  return R.parse(chunk('RPLY', concat([...extra, chunk('DRLS', drls), chunk('LPTB', lptb), chunk('RPTP', frames)])));
}
// Eight frames of the field first, then `stream`.
function fieldFrames(n = 8) {
  return framesOf(Array.from({ length: n }, (_, f) => (out) => carStateRecord(out, field.map((c) => ({ id: c.id, ...c.at(f) })))));
}
function parseFrames(stream) {
  return R.parse(chunk('RPLY', chunk('RPTP', concat([fieldFrames(), stream]))));
}
