import assert from 'node:assert/strict';

// The session-start search written out candidate by candidate, as slow as it
// is plain; the reader must find the same counter value and score.
export function referenceSessionStart(rp) {
  const ev = [];
  for (const car of rp.cars) for (let j = 1; j < car.lapTimes.length; j++) ev.push({ car, t: car.lapTimes[j] * 36 / 1000 });
  if (ev.length < 3) return { start: 0, fit: undefined };
  const need = Math.max(3, ev.length / 2);
  const c0 = rp.counter[0];
  const score = (cs) => {
    let x = 0, y = 0, k = 0;
    for (const e of ev) {
      const i = Math.floor(e.t + cs - c0 + 0.5);
      if (i < 0 || i >= rp.frames || !e.car.valid[i]) continue;
      const a = e.car.s[i] * 2 * Math.PI / rp.lapLength;
      x += Math.cos(a); y += Math.sin(a); k++;
    }
    return k >= need ? Math.sqrt(x * x + y * y) / k : 0;
  };
  const ts = ev.map((e) => e.t);
  const lo = Math.floor(c0 - Math.max(...ts)), hi = Math.ceil(rp.counter[rp.frames - 1] - Math.min(...ts));
  let best = -1, bestCs = lo;
  for (let cs = lo; cs <= hi; cs += 8) { const s = score(cs); if (s > best) { best = s; bestCs = cs; } }
  for (let cs = bestCs - 8; cs <= bestCs + 8; cs++) { const s = score(cs); if (s > best) { best = s; bestCs = cs; } }
  return { start: best > 0.95 ? bestCs : 0, fit: best };
}

// The lap events the search places: every lap time of every car but its first.
export function lapEventCount(rp) {
  return rp.cars.reduce((a, c) => a + Math.max(0, c.lapTimes.length - 1), 0);
}

// The reader's session start and fit must be the plain search's, to the bit.
export function agreesWithPlain(rp, what) {
  const ref = referenceSessionStart({ ...rp, sessionStart: 0 });
  assert.equal(rp.sessionStart, ref.start, what);
  assert.equal(rp.sessionFit, ref.fit, what);
}
