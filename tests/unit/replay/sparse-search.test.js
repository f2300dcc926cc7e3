// The session-start search on replays whose cars report a state only at some
// frames, so that the file stays small while its frames and lap events grow:
// its work must follow the replay's size (frames, car states and lap events)
// times its logarithm whatever the shape, and where the plain search can be
// run it must agree with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadReader, parseCounted } from './load.js';
import { agreesWithPlain as agrees, lapEventCount } from './reference.js';
import { standingField, nowAndThen, evenTimes, sparseReplay, randomField } from '../../fixtures/replay/sparse.js';
import { steadyLoop } from '../../fixtures/replay/standing.js';
import { rng } from '../../fixtures/replay/pack.js';

const R = loadReader();

function searched({ bytes, states }) {
  const { rp, work } = parseCounted(R, bytes);
  const events = lapEventCount(rp);
  return { rp, work, size: rp.frames + states + events };
}

// k = 1, 2: the second doubles frames and lap events.  `linear`: the work
// of the shape grows as its data; the others may cost more per event while
// that stays under the bound (a car's lap times against its changes of
// distance, or transforms, whichever is less).
const shapes = [
  ['a full field that stands, lap times at random', (k) => standingField({ cars: 63, stand: 20000 * k, laps: 200 * k }), 'linear'],
  ['a full field that stands, one shared list of lap times 90 ms apart', (k) => standingField({ cars: 63, stand: 25000 * k, shared: evenTimes(250 * k, 90) }), 'linear'],
  ['a few cars that stand, many lap times each', (k) => standingField({ cars: 8, stand: 30000 * k, laps: 1500 * k, seed: 3 }), 'linear'],
  ['cars that stand, one lap time a frame shared', (k) => standingField({ cars: 10, stand: 12000 * k, shared: evenTimes(12000 * k, 28) }), 'linear'],
  ['cars that stand, lap times piled up at one moment', (k) => standingField({ cars: 30, stand: 20000 * k, shared: new Array(500 * k).fill(3000) }), 'linear'],
  ['cars that report now and then', (k) => nowAndThen({ cars: 40, frames: 30000 * k, every: 1000, laps: 300 * k })],
  ['cars that report now and then often', (k) => nowAndThen({ cars: 63, frames: 20000 * k, every: 60, laps: 300 * k, seed: 5 })],
  ['now and then beside cars that drive the whole time', (k) => nowAndThen({ cars: 20, frames: 20000 * k, every: 200, laps: 200 * k, driving: 4, counter0: 5000, seed: 7 })]
];

test('work follows frames, car states and lap events for every shape', () => {
  for (const [what, make, linear] of shapes) {
    const small = searched(make(1)), large = searched(make(2));
    for (const s of [small, large]) {
      assert.ok(s.work.steps > 0, what + ': the search counted its work');
      const bound = 8 * s.size * Math.log2(s.size);
      assert.ok(s.work.steps <= bound, `${what}: ${s.work.steps} steps for size ${s.size} (bound ${Math.round(bound)})`);
    }
    if (!linear) continue;
    const growth = large.work.steps / small.work.steps, sizeGrowth = large.size / small.size;
    assert.ok(growth <= 1.5 * sizeGrowth, `${what}: work grew ${growth.toFixed(2)}x for data ${sizeGrowth.toFixed(2)}x`);
  }
});

test('sparse shapes give what the plain search gives', () => {
  const cases = [
    ['a field that stands, lap times at random', standingField({ cars: 20, stand: 8000, laps: 120 })],
    ['a field that stands, one shared list', standingField({ cars: 8, stand: 8000, shared: evenTimes(50, 90) })],
    ['cars that report now and then', nowAndThen({ cars: 15, frames: 10000, every: 150, laps: 100, seed: 2 })],
    ['a full field that reports now and then', nowAndThen({ cars: 63, frames: 20000, every: 100, laps: 300, seed: 5 })],
    ['now and then beside cars that drive', nowAndThen({ cars: 6, frames: 12000, every: 200, laps: 60, driving: 4, counter0: 9000, seed: 4 })],
    ['cars that drive, found by their lap times', nowAndThen({ cars: 2, frames: 12000, every: 500, laps: 20, driving: 6, counter0: 9000, seed: 6 })]
  ];
  const parsed = cases.map(([what, file]) => {
    const { rp } = searched(file);
    agrees(rp, what);
    return rp;
  });
  // The cars that drive bunch at the line: a session start is found.
  assert.ok(parsed[5].sessionFit > 0.95);
});

test('fields of every kind drawn at random give what the plain search gives', () => {
  // A field where no car reaches racing speed has no track: the parse
  // fails after the search, and the field is passed over.
  let compared = 0;
  for (let seed = 2001; seed <= 2120; seed++) {
    let rp;
    try {
      rp = searched(randomField(seed)).rp;
    } catch (e) {
      assert.equal(e.message, 'No car positions in this replay');
      continue;
    }
    agrees(rp, 'field ' + seed);
    compared++;
  }
  assert.ok(compared >= 40, compared + ' fields compared');
});

test('a lap table out of order gives what the plain search gives', () => {
  const rand = rng(9);
  const cars = Array.from({ length: 12 }, (_, c) => ({
    id: c,
    states: [[0, c * 7000], [40 + c, c * 7000 + 90000], [3000 + 50 * c, 150000]],
    times: [100, ...Array.from({ length: 80 }, () => Math.floor(rand() * 250000))]
  }));
  agrees(searched(sparseReplay({ frames: 9000, cars })).rp, 'times in no order');
});

test('of candidates that see the very same distances, the earliest is taken', () => {
  // A car at a steady speed passes the same spots every few frames: many
  // candidates score exactly alike, too many to score one by one.
  for (const [frames, lapMm, speed, share] of [[40000, 30000, 2500, 0.3], [20000, 36000, 3000, 0.6]]) {
    const from = Math.round(frames * (0.5 - share / 2)), to = Math.round(frames * (0.5 + share / 2));
    const { rp } = searched({ bytes: steadyLoop({ frames, lapMm, speed, from, to }), states: frames });
    assert.ok(rp.sessionFit > 0.95);
    agrees(rp, `a steady loop of ${lapMm} mm at ${speed} mm a frame`);
  }
});
