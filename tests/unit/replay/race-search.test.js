// The session-start search on ordinary races: every car reported every frame,
// with cautions, pit stops and cars that drop out.  Its work must follow
// frames plus lap events (not their product) at any length, and it must find
// what the plain search finds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadReader, parseCounted } from './load.js';
import { agreesWithPlain as agrees, lapEventCount } from './reference.js';
import { generateRace } from '../../fixtures/replay/race.js';
import { lappingField } from '../../fixtures/replay/lapping.js';

const R = loadReader();
// A short track: laps of about 15 s.
const SHORT = { straight: 150, radius: 285 / Math.PI };
// Work per frame and lap event that the search may not pass on a race.
const PER_ITEM = 16;

function searched(opts) {
  const { rp, work } = parseCounted(R, generateRace({ truthFrames: false, ...opts }).bytes);
  const events = lapEventCount(rp);
  return { rp, work, size: rp.frames + events };
}

test('on a short-track race, work follows frames plus lap events at 20 and 40 minutes', () => {
  const short = searched({ seed: 1, cars: 43, laps: 80, ...SHORT });
  const long = searched({ seed: 1, cars: 43, laps: 160, ...SHORT });
  for (const [what, s] of [['20 minutes', short], ['40 minutes', long]]) {
    assert.ok(s.work.steps > 0, what + ': the search counted its work');
    assert.ok(s.work.steps <= PER_ITEM * s.size, `${what}: ${s.work.steps} steps for ${s.size} frames and lap events`);
    assert.ok(s.rp.sessionFit > 0.95, what);
    agrees(s.rp, what);
  }
  const growth = long.work.steps / short.work.steps;
  assert.ok(growth <= 2.2, `work grew ${growth.toFixed(2)}x for twice the race`);
});

test('races of every kind give what the plain search gives, within the same work', () => {
  const races = [
    // Cars 1 to 9 lap nose to tail at one pace: a wrong start moves them all alike.
    ['three cars lapping alike', { seed: 11, cars: 3, laps: 100, incidents: false, ...SHORT }],
    ['six cars lapping alike, with pit stops', { seed: 4, cars: 6, laps: 40, incidents: false, pitStops: true }],
    ['a caution, a car that drops out, a lapped car and pit stops', { seed: 3, cars: 20, laps: 30, pitStops: true, ...SHORT }],
    ['a full field on a long track', { seed: 8, cars: 43, laps: 8, straight: 2000, radius: 2000 / Math.PI }],
    ['a few laps', { seed: 9, cars: 43, laps: 4, ...SHORT }],
    ['the default race', { seed: 7 }]
  ];
  for (const [what, opts] of races) {
    const s = searched(opts);
    assert.ok(s.work.steps <= PER_ITEM * s.size, `${what}: ${s.work.steps} steps for ${s.size} frames and lap events`);
    agrees(s.rp, what);
  }
});

test('parse takes the bytes and onProgress: anything more changes nothing', () => {
  const { bytes } = generateRace({ seed: 1, cars: 43, laps: 80, truthFrames: false, ...SHORT });
  const plain = ({ ms, ...rest }) => rest;
  const base = R.parse(bytes);
  for (const extra of [5, {}, Object.freeze({ steps: 3 }), [], { steps: 1e9, transforms: -1 }]) {
    const rp = R.parse(bytes, null, extra);
    assert.equal(rp.sessionStart, base.sessionStart, JSON.stringify(extra));
    assert.equal(rp.sessionFit, base.sessionFit, JSON.stringify(extra));
    assert.deepEqual(plain(rp), plain(base));
  }
  // Nor does whatever sits where the count of the work is copied to.
  for (const sink of [5, 'x', Object.freeze({}), { steps: 1e9 }]) {
    globalThis.NR2003ReplayWork = sink;
    try {
      const rp = R.parse(bytes);
      assert.equal(rp.sessionStart, base.sessionStart);
      assert.equal(rp.sessionFit, base.sessionFit);
    } finally {
      delete globalThis.NR2003ReplayWork;
    }
  }
});

test('fields that lap alike, drawn at random, give what the plain search gives', () => {
  // Cars at one pace pass the line together at many offsets: scores lie
  // close together, some exactly equal, and the earliest of the best counts.
  for (let seed = 1; seed <= 80; seed++) agrees(R.parse(lappingField(seed)), 'field ' + seed);
});
