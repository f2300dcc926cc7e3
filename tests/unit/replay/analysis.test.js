import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadReader } from './load.js';
import { referenceSessionStart } from './reference.js';
import { generateRace } from '../../fixtures/replay/race.js';
import { scriptedReplay, fieldCar, headingYaw, CIRCLE_MM } from '../../fixtures/replay/simple.js';

const R = loadReader();

function withSessionStartReset(rp) {
  return { ...rp, sessionStart: 0 };
}

describe('the generated race', () => {
  const { bytes, truth } = generateRace({ seed: 7 });
  const rp = R.parse(bytes);
  const byId = new Map(rp.cars.map((c) => [c.id, c]));
  const label = (id) => `#${byId.get(id).number} ${byId.get(id).name}`;

  test('lap length and distance covered', () => {
    let maxS = 0;
    for (const c of truth.cars.values()) for (let f = 0; f < truth.frames; f++) if (c.valid[f] && c.s[f] > maxS) maxS = c.s[f];
    assert.equal(rp.lapLength, maxS + 500);
    // Only the frames' states count: the lap is the oval's, not the largest distance ever written.
    assert.ok(rp.lapLength > truth.trackLengthMm && rp.lapLength <= truth.trackLengthMm + 500, String(rp.lapLength));
    const car = byId.get(1);
    const last = rp.frames - 1;
    assert.equal(car.prog[last], Math.floor((car.prog[last]) / rp.lapLength) * rp.lapLength + car.s[last]);
    // Distance covered grows with the laps: the leader covered more than raceLaps laps.
    assert.ok(car.prog[last] > truth.raceLaps * rp.lapLength);
  });

  test('session start found at the counter of session time 0', () => {
    assert.equal(rp.sessionStart, truth.sessionStart);
    assert.ok(rp.sessionFit > 0.95);
    const ref = referenceSessionStart(withSessionStartReset(rp));
    assert.equal(rp.sessionStart, ref.start);
    assert.equal(rp.sessionFit, ref.fit);
    assert.equal(rp.ms(truth.preFrames), 0);
    assert.equal(R.frameAtMs(rp, 0), truth.preFrames);
    assert.equal(R.frameAtMs(rp, -1e6), -1);
    assert.equal(R.frameAtMs(rp, 1e9), -1);
    assert.equal(R.frameAtMs(rp, 1000 / 36 * 10.5), truth.preFrames + 11);
  });

  test('track shape close to the oval, closed, with its start/finish line', () => {
    const tr = rp.track;
    assert.equal(tr.N, Math.max(64, Math.round(rp.lapLength / 4000)));
    assert.equal(tr.step, rp.lapLength / tr.N);
    assert.ok(Math.abs(tr.turn - 2 * Math.PI) < 1e-9);
    for (let b = 0; b < tr.N; b++) {
      const at = truth.track.at(b * tr.step / 1000);
      assert.ok(Math.hypot(at.x - tr.X[b], at.y - tr.Y[b]) < 2, `bin ${b}`);
    }
    assert.ok(Math.abs(tr.sf - truth.sfS * 1000) < 2000);
    for (let b = 0; b < tr.N; b++) {
      assert.ok(tr.edgeL[b] > 4 && tr.edgeL[b] <= 40 && tr.edgeR[b] < -4 && tr.edgeR[b] >= -40, `edges at ${b}`);
    }
    const p = R.trackPoint(tr, 10 * 1000 * 1000 + 100000, 2000); // 100 m on the straight, 2 m left, ten laps on
    const q = R.trackPoint(tr, (10 * 1000 * 1000 + 100000) % (tr.N * tr.step), 2000);
    assert.ok(Math.abs(p.x - q.x) < 1e-6 && Math.abs(p.y - q.y) < 1e-6);
    assert.ok(Math.abs(R.trackPoint(tr, 100000, 2000).y - 2) < 0.5);
  });

  test('incidents: what happened, to whom, in frame order', () => {
    const sc = truth.scenario, f = truth.fOf;
    const got = rp.incidents.map((i) => ({ kind: i.kind, cars: i.cars, v: i.v, f: i.f, text: i.text }));
    const frames = got.map((i) => i.f);
    assert.deepEqual(frames, [...frames].sort((a, b) => a - b));
    const find = (kind, id) => got.filter((i) => i.kind === kind && i.cars[0] === id);
    assert.deepEqual(find('contact', 1), [{ kind: 'contact', cars: [1, 2], v: 30, f: f(sc.side), text: `${label(1)} and ${label(2)} made side contact` }]);
    assert.deepEqual(find('contact', 3), [{ kind: 'contact', cars: [3, 4], v: 55, f: f(sc.rear), text: `${label(3)} hit ${label(4)} from behind (hard)` }]);
    assert.deepEqual(find('wall', 5), [{ kind: 'wall', cars: [5], v: 73, f: f(sc.wall), text: `${label(5)} hit the wall hard` }]);
    // Scrapes 2 s apart merge (the frame moves to the stronger one); 4 s later a new one.
    assert.deepEqual(find('wall', 6).map((i) => [i.f, i.v, i.text]), [
      [f(sc.scrape) + 72, 3, `${label(6)} scraped the wall`], [f(sc.scrape) + 216, 2, `${label(6)} scraped the wall`]
    ]);
    assert.deepEqual(find('hit', 7), [{ kind: 'hit', cars: [7], v: 60, f: f(sc.hit), text: `${label(7)} took a hard hit` }]);
    const spin = find('spin', 8);
    assert.equal(spin.length, 1);
    assert.ok(Math.abs(spin[0].v - 30) <= 1, String(spin[0].v));
    assert.equal(spin[0].text, `${label(8)} got ${spin[0].v}° sideways, saved it`);
    assert.ok(spin[0].f > f(sc.spin) && spin[0].f < f(sc.spin) + 72);
    const out = find('out', 9);
    assert.equal(out.length, 1);
    const stopped = f(sc.out) + 4 * 36;
    assert.ok(Math.abs(out[0].f - stopped) <= 6, `${out[0].f} vs ${stopped}`);
    const lapsBefore = truth.laps.get(9).slice(1).filter((ms) => ms * 36 / 1000 + truth.preFrames <= out[0].f).length;
    assert.equal(out[0].v, lapsBefore + 1);
    assert.equal(out[0].text, `${label(9)} out on lap ${lapsBefore + 1}`);
    // After the car is out its scrape of 3 goes, the hit of 12 stays.
    assert.deepEqual(find('wall', 9).map((i) => i.v), [12]);
    const caution = got.filter((i) => i.kind === 'caution');
    assert.equal(caution.length, 1);
    assert.deepEqual(caution[0].cars, [0]);
    assert.equal(caution[0].text, 'Caution: the pace car is out');
    assert.ok(Math.abs(caution[0].f - f(truth.Tc)) <= 40);
    assert.equal(got.length, 10);
    // Nobody finished all laps is out; the lapped car was still moving at the end.
    assert.equal(got.filter((i) => i.kind === 'out').length, 1);
  });
});

describe('session start', () => {
  test('matches the candidate-by-candidate search on several races', () => {
    for (const seed of [11, 12]) {
      const rp = R.parse(generateRace({ seed, cars: 6, laps: 4, incidents: false, truthFrames: false }).bytes);
      const ref = referenceSessionStart(withSessionStartReset(rp));
      assert.equal(rp.sessionStart, ref.start, `seed ${seed}`);
      assert.equal(rp.sessionFit, ref.fit, `seed ${seed}`);
    }
  });

  test('one bogus lap time neither moves the result nor takes long', () => {
    // Ten cars, one of them slower: lap events bunch at one offset only.
    const { bytes, truth } = generateRace({ seed: 5, cars: 10, laps: 4, incidents: false, truthFrames: false });
    const rp0 = R.parse(bytes);
    assert.ok(Math.abs(rp0.sessionStart - truth.sessionStart) <= 2);
    // Two hours off: the plain search still finishes, and both agree.
    const rp1 = R.parse(bytes);
    rp1.cars[2].lapTimes.push(rp1.cars[2].lapTimes.at(-1) + 7200000);
    rp1.sessionStart = 0;
    const ref = referenceSessionStart(rp1);
    const again = reparseWithLaps(bytes, 3, (t) => [...t, t.at(-1) + 7200000]);
    assert.equal(again.sessionStart, ref.start);
    assert.equal(again.sessionFit, ref.fit);
    // The largest time a lap table can hold.
    const t0 = Date.now();
    const huge = reparseWithLaps(bytes, 3, (t) => [...t, 0xffffffff]);
    assert.ok(Date.now() - t0 < 5000);
    assert.equal(huge.sessionStart, rp0.sessionStart);
    assert.equal(huge.sessionFit, rp0.sessionFit);
  });

  test('fewer than three lap events: nothing searched', () => {
    const field = [fieldCar(1), fieldCar(2, { phase: 500000 })];
    const file = scriptedReplay({ frames: 200, cars: field, laps: [[1, [0, 1000, 2000]], [2, [0, 500]]], counter0: 5000 });
    const rp = R.parse(file);
    assert.equal(rp.sessionStart, 0);
    assert.equal(rp.sessionFit, undefined);
    assert.equal(rp.ms(0), 5000 * 1000 / 36);
  });
});

// Rewrites one car's lap table in a generated file: the LPRO chunks are
// found through the file's own layout.
function reparseWithLaps(bytes, id, edit) {
  const rp = R.parse(bytes);
  const laps = Object.entries(rp.laps).map(([k, v]) => [Number(k), Number(k) === id ? edit(v) : v]);
  return R.parse(rebuildLaps(bytes, laps));
}
import { chunk, concat, lapTable } from '../../fixtures/replay/pack.js';
function rebuildLaps(bytes, laps) {
  const dv = new DataView(bytes.buffer, bytes.byteOffset);
  const parts = [];
  for (let o = 12; o + 12 <= bytes.length;) {
    const size = dv.getUint32(o + 8, true);
    const tag = String.fromCharCode(bytes[o + 3], bytes[o + 2], bytes[o + 1], bytes[o]);
    const next = o + 12 + Math.ceil(size / 4) * 4;
    if (tag === 'LPTB') parts.push(chunk('LPTB', concat(laps.map(([i, t]) => chunk('LPRO', lapTable(i, t))))));
    else parts.push(bytes.subarray(o, next));
    o = next;
  }
  return chunk('RPLY', concat(parts));
}

describe('track model edge cases', () => {
  test('bin counts', () => {
    for (const [L, N, step] of [[150000, 64, 150000 / 64], [2500000, 625, 4000]]) {
      const s = (f) => (f === 0 ? L - 500 : (f * 1500) % (L - 500));
      const car = { id: 1, at: (f) => ({ s: s(f), lat: 0, yaw: headingYaw(s(f), L - 500) }) };
      const rp = R.parse(scriptedReplay({ frames: Math.ceil(L / 1500) + 20, cars: [car] }));
      assert.equal(rp.lapLength, L);
      assert.equal(rp.track.N, N);
      assert.equal(rp.track.step, step);
    }
  });

  test('distance covered: a wrap gains a lap, a reset backwards does not', () => {
    const path = [900000, 990000, 5000, 10000, 4000, 3000];
    const car = { id: 3, at: (f) => (f < path.length ? { s: path[f], lat: 0, yaw: 0 } : null) };
    const rp = R.parse(scriptedReplay({ frames: 400, cars: [fieldCar(1), car] }));
    const L = rp.lapLength;
    const c = rp.cars.find((x) => x.id === 3);
    assert.deepEqual([...c.prog].slice(0, path.length), [900000, 990000, L + 5000, L + 10000, L + 4000, L + 3000]);
  });

  test('no car at racing speed: no car positions', () => {
    const slow = { id: 1, at: (f) => ({ s: f * 1000, lat: 0, yaw: 0 }) };
    assert.throws(() => R.parse(scriptedReplay({ frames: 50, cars: [slow] })), { message: 'No car positions in this replay' });
  });

  test('too few lateral samples: no edges, and contacts count as wall contacts', () => {
    const car = { id: 1, at: (f) => ({ s: f * 1500, lat: 0, yaw: 0 }) };
    const rp = R.parse(scriptedReplay({ frames: 60, cars: [car], contacts: [{ f: 30, id: 1, v: 40 }] }));
    assert.equal(rp.track.edgeL, null);
    assert.equal(rp.track.edgeR, null);
    assert.deepEqual(rp.incidents.map((i) => i.kind), ['wall']);
  });
});

describe('incident rules', () => {
  // A circle lapped by twelve field cars (edges about +-7.5 m); the test cars
  // creep along (too slow to shape the track) where each case puts them, at
  // frames where no field car is near.
  const frames = 6000;
  const field = Array.from({ length: 12 }, (_, k) => fieldCar(10 + k, { phase: k * 83000, speed: 1400 + 25 * k }));
  const creeper = (id, s0, lat, yaw) => ({ id, at: (f) => ({ s: s0 + f * 100, lat, yaw: yaw ?? headingYaw(s0 + f * 100) }) });
  const run = (cars, more = {}) => R.parse(scriptedReplay({ frames, cars: [...field, ...cars], ...more }));
  const base = run([]);
  const edgeAt = (s) => {
    const b = Math.floor(s / base.track.step);
    return { L: base.track.edgeL[b], R: base.track.edgeR[b] };
  };
  // The first frame from `from` on where no field car is within 15 m of a
  // creeper started at s0, for this frame and each of `also` frames later.
  const clear = (s0, from, also = []) => {
    for (let f = from; f < frames - 300; f++) {
      const ok = [0, ...also].every((d) => field.every((c) => {
        let along = (c.at(f + d).s - (s0 + (f + d) * 100)) / 1000;
        along -= Math.round(along / 1000) * 1000;
        return Math.abs(along) > 15;
      }));
      if (ok) return f;
    }
    throw new Error('no clear frame');
  };

  test('a lone contact near the edge is a wall hit; mid-track it is a hit or nothing', () => {
    const s0 = 400000, f = clear(s0, 1500), at = s0 + f * 100;
    const e = edgeAt(at);
    const cases = [
      { lat: e.L - 1, v: 20, want: [['wall', 'hit the wall']] },
      { lat: e.L - 1, v: 5, want: [['wall', 'scraped the wall']] },
      { lat: e.L - 3, v: 40, want: [] },
      { lat: e.L - 3, v: 50, want: [['hit', 'took a hard hit']] }
    ];
    for (const c of cases) {
      const rp = run([creeper(1, s0, Math.round(c.lat * 1000))], { contacts: [{ f, id: 1, v: c.v }] });
      assert.ok(c.lat < e.L - 2.5 === (c.want.length === 0 || c.want[0][0] === 'hit'));
      assert.deepEqual(rp.incidents.map((i) => [i.kind, i.text.slice('#1 D 1 '.length)]), c.want, JSON.stringify(c));
    }
  });

  test('wall contacts 2 s apart merge, 4 s apart do not', () => {
    const s0 = 100000;
    for (const [gap, n] of [[72, 1], [144, 2]]) {
      const f = clear(s0, 1000, [gap]);
      const lat = Math.round((edgeAt(s0 + f * 100).R + 1) * 1000);
      const rp = run([creeper(1, s0, lat)], { contacts: [{ f, id: 1, v: 20 }, { f: f + gap, id: 1, v: 30 }] });
      assert.deepEqual(rp.incidents.map((i) => i.kind), Array(n).fill('wall'), String(gap));
      if (n === 1) assert.deepEqual([rp.incidents[0].f, rp.incidents[0].v], [f + 72, 30]);
    }
  });

  test('rear contact at 4 m lists the car behind first, 3 m is side contact', () => {
    for (const [gapM, text] of [[4, '#1 D 1 hit #2 D 2 from behind'], [3, '#1 D 1 and #2 D 2 made side contact'], [-4, '#2 D 2 hit #1 D 1 from behind']]) {
      const f = clear(300000, 900);
      const rp = run([creeper(1, 300000, 0), creeper(2, 300000 + gapM * 1000, 500)], { contacts: [{ f, id: 1, v: 30 }] });
      assert.deepEqual(rp.incidents.map((i) => i.text), [text], String(gapM));
    }
  });

  test('a partner with its own contact record is preferred', () => {
    // Car 3 is nearer, car 2 also logged the hit.
    const f = clear(300000, 900, [2]);
    const rp = run([creeper(1, 300000, 0), creeper(2, 300000, 2400), creeper(3, 301000, 0)],
      { contacts: [{ f, id: 1, v: 30 }, { f: f + 2, id: 2, v: 30 }] });
    assert.deepEqual(rp.incidents.map((i) => i.cars), [[1, 2]]);
  });

  test('spins: sideways and saved, spun and stopped', () => {
    // A car on the circle at 50 mph (22.35 m/s = 621 mm a frame) that turns
    // 30 degrees off the track's heading, straightens up and speeds up.
    const mm = (mph) => mph / 2.236936 * 1000 / 36;
    const mk = (id, fn) => {
      let p = 0;
      const pos = [];
      for (let f = 0; f < frames; f++) { const o = fn(f); p += o.v; pos.push({ s: Math.round(p % CIRCLE_MM), off: o.off }); }
      return { id, at: (f) => ({ s: pos[f].s, lat: 0, yaw: (headingYaw(pos[f].s) + Math.round(pos[f].off * 1024 / 360) + 1024) % 1024 }) };
    };
    const saved = mk(1, (f) => ({ v: f < 1000 ? mm(50) : mm(80), off: f >= 900 && f < 990 ? 30 : 0 }));
    const stopped = mk(2, (f) => ({ v: f < 1500 ? mm(70) : f < 1560 ? mm(70) * (1560 - f) / 60 : 0, off: f >= 1500 ? Math.min(180, (f - 1500) * 6) : 0 }));
    // Sideways and then on at 30 mph; sideways and stopped; a full turn and on at 30 mph.
    const sideways = (f) => (f >= 900 && f < 990 ? 30 : 0);
    const going = mk(3, (f) => ({ v: f < 1000 ? mm(50) : mm(30), off: sideways(f) }));
    const halted = mk(4, (f) => ({ v: f < 990 ? mm(50) : 0, off: sideways(f) }));
    const around = mk(5, (f) => ({ v: f < 1530 ? mm(70) : mm(30), off: f >= 1500 && f < 1560 ? (f - 1500) * 6 : 0 }));
    const rp = run([saved, stopped, going, halted, around]);
    const spins = rp.incidents.filter((i) => i.kind === 'spin');
    const deg = spins.map((i) => i.v);
    assert.deepEqual(spins.map((i) => [i.cars[0], i.text]), [
      [1, `#1 D 1 got ${deg[0]}° sideways, saved it`], [3, `#3 D 3 got ${deg[1]}° sideways`],
      [4, `#4 D 4 got ${deg[2]}° sideways and stopped`], [2, '#2 D 2 spun'], [5, '#5 D 5 spun and kept going']
    ]);
    for (const k of [0, 1, 2]) assert.ok(Math.abs(deg[k] - 30) <= 1, String(deg));
    assert.ok(deg[3] >= 179 && deg[4] >= 179, String(deg));
    for (const k of [0, 1, 2]) assert.ok(spins[k].f >= 900 && spins[k].f < 912, String(spins[k].f));
  });

  test('cars out: done mark and rest, lap after the last completed one; finishers never', () => {
    const mm = 1500;
    const mover = (id, stopAt) => ({ id, at: (f) => { const s = Math.min(f, stopAt) * mm; return { s: s % CIRCLE_MM, lat: 0, yaw: headingYaw(s % CIRCLE_MM) }; } });
    // 36 frames = 1000 ms; session start stays 0 (too few lap events), counter0 = 0.
    const lapsOf = (n) => [0, ...Array.from({ length: n }, (_, k) => (k + 1) * 20000)];
    // Car 1 completed one of two laps and is done; car 2 finished both.
    const rp = run([mover(1, 2000), mover(2, 2000)], {
      counter0: 0,
      status: [{ f: 10, id: 1, flags: 0x1f }, { f: 1856, id: 1, flags: 0x1001f }, { f: 10, id: 2, flags: 0x1f }, { f: 1856, id: 2, flags: 0x1001f }],
      laps: [[1, lapsOf(1)], [2, lapsOf(2)]]
    });
    const outs = rp.incidents.filter((i) => i.kind === 'out');
    assert.equal(rp.raceLaps, 2);
    assert.equal(rp.sessionStart, 0);
    assert.deepEqual(outs.map((i) => i.cars[0]), [1]);
    // Done at 1856, at rest (speed 3 mph or less) soon after frame 2000.
    assert.ok(outs[0].f >= 2000 && outs[0].f <= 2012, String(outs[0].f));
    assert.equal(outs[0].text, '#1 D 1 out on lap 2');
  });

  test('cautions: the pace car running 4.9 s gives none, 6 s gives one', () => {
    for (const [secs, n] of [[4.9, 0], [6, 1]]) {
      const runFrames = Math.round(secs * 36);
      const pace = { id: 0, at: (f) => { const k = Math.max(0, Math.min(f, 2000 + runFrames) - 2000); return { s: 10000 + k * 700, lat: 0, yaw: 0 }; } };
      const drivers = [{ id: 0, first: 'Pace', last: 'Car', number: 0, carFile: '' }, ...field.map((c) => ({ id: c.id, first: 'F', last: String(c.id), number: c.id }))];
      const rp = run([pace], { drivers, laps: [[10, [100]]], counter0: 0 });
      const c = rp.incidents.filter((i) => i.kind === 'caution');
      assert.equal(c.length, n, String(secs));
      if (n) assert.ok(c[0].f >= 2000 && c[0].f <= 2012);
    }
  });
});
