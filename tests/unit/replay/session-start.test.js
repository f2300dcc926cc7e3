// The session-start search on replays whose candidates all score about
// alike: its work must grow with the replay's size, not with lap events
// times frames, and where the plain search can be run it must agree with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadReader, parseCounted } from './load.js';
import { agreesWithPlain as agrees, lapEventCount } from './reference.js';
import { piledUp, onePerFrame, shortLoop } from '../../fixtures/replay/standing.js';

const R = loadReader();

function searched(bytes) {
  const { rp, work } = parseCounted(R, bytes);
  const events = lapEventCount(rp);
  return { rp, work, size: rp.frames + events };
}

test('work grows with the size of the replay when every candidate scores alike', () => {
  // The second size doubles frames and lap events; lap events times frames
  // would make the work four times as much.  Sums by transforms add a
  // logarithm and a power of two of room.
  const shapes = [
    ['lap times piled up at one moment', (k) => piledUp({ stand: 15000 * k, events: 30000 * k }), 1.25],
    ['one lap time a frame', (k) => onePerFrame({ stand: 15000 * k }), 1.6]
  ];
  for (const [what, make, slack] of shapes) {
    const small = searched(make(1)), large = searched(make(2));
    for (const s of [small, large]) {
      assert.ok(s.work.steps > 0, what + ': the search counted its work');
      const bound = 8 * s.size * Math.log2(s.size);
      assert.ok(s.work.steps <= bound, `${what}: ${s.work.steps} steps for ${s.size} frames and events`);
    }
    const growth = large.work.steps / small.work.steps, sizeGrowth = large.size / small.size;
    assert.ok(growth <= slack * sizeGrowth, `${what}: work grew ${growth.toFixed(2)}x for data ${sizeGrowth.toFixed(2)}x`);
  }
});

test('lap times piled up at one moment give what the plain search gives', () => {
  // Too many alike candidates to score one by one: they are scored once per
  // set of distances their lap events land on.
  const { rp } = searched(piledUp({ stand: 4000, events: 8000 }));
  assert.ok(rp.sessionFit > 0.95);
  agrees(rp);
});

test('a car that lapped a short loop thousands of times: the sums by transforms find what the plain search finds', () => {
  const { rp, work } = searched(shortLoop({ frames: 60000, lapMm: 30000 }));
  assert.ok(work.transforms >= 1, 'the candidates were summed by transforms');
  assert.ok(rp.cars[0].lapTimes.length > 5000);
  agrees(rp);
});
